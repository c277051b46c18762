// SPDX-License-Identifier: GPL-3.0-or-later
// runEngineJob with a stand-in engine that records what it was given: the list file's place, mode
// and content, the command line, and the exit code it was told to give.
#include "common/enginerun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace hb::common;

namespace {

// A file that cannot be opened reads as "<missing>", so comparisons against expected content fail
// visibly rather than matching an empty value.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Fails on an open error or a short write. With executable, the permissions become owner read,
// write and execute only.
bool writeAll(const QString &path, const QByteArray &data, bool executable = false)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        return false;
    f.close();
    return !executable || f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Each test gets a fresh temporary folder holding the "own" folder for list files and the engine
// script. The script writes its records next to itself, so recorded() finds them there.
class EngineRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The script prints each argument in brackets on its own line. Its second argument is the
        // list file: it records that file's octal mode with stat and copies its content while the
        // file still exists. With no "code" file it exits 0.
        ASSERT_TRUE(QDir().mkpath(own()));
        // Records its arguments, the list's mode and content, then ends as "code" says: a number,
        // or "kill" to die by SIGKILL.
        ASSERT_TRUE(writeAll(engine(), QByteArray(R"sh(#!/bin/sh
out="$(dirname "$0")"
printf '[%s]\n' "$@" > "$out/args.txt"
stat -c %a "$2" > "$out/mode.txt"
cat "$2" > "$out/list.txt"
code=$(cat "$out/code" 2>/dev/null)
[ "$code" = kill ] && kill -9 $$
exit ${code:-0}
)sh"),
                             true));
        // Message boxes are captured instead of shown and get a default answer. TearDown restores
        // the previous handler so later tests see the platform's own.
        m_previousBox =
            hb::platform::setMessageBoxHandler([this](const hb::platform::MessageBoxRequest &r) {
                m_boxes.push_back(r);
                return hb::platform::MessageBoxAnswer{};
            });
    }
    void TearDown() override { hb::platform::setMessageBoxHandler(m_previousBox); }

    QString own() const { return m_dir.filePath(QStringLiteral("own")); }
    QString engine() const { return m_dir.filePath(QStringLiteral("engine")); }
    QString recorded(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    // args.txt exists only if the script started.
    bool engineRan() const { return QFile::exists(recorded("args.txt")); }
    QStringList filesInOwnFolder() const
    {
        // Hidden and system entries are listed too, so a leftover list file of any kind shows up.
        return QDir(own()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    // The run every test starts from: this script as the engine, the given settings path, the own
    // folder and the caption the boxes carry.
    EngineRun run(const QString &settings = QStringLiteral("/s/settings.hbs")) const
    {
        return EngineRun{engine(), settings, own(), {}, QStringLiteral("Orvanta Zip"), {}};
    }

    QTemporaryDir m_dir;
    std::vector<hb::platform::MessageBoxRequest> m_boxes;
    hb::platform::MessageBoxHandler m_previousBox;
};

// A target zip, one entry in the first section, an empty second section and one file in the third.
const CompressJob kCompress{"/o/a.zip", {"/t"}, {}, {"/f.txt"}};

} // namespace

TEST_F(EngineRunTest, TheEngineGetsAPrivateListThatIsGoneAfterwards)
{
    struct Case
    {
        const char *code;
        int exitCode;
        bool succeeded;
    };
    // Each pass rewrites the "code" file, and the script overwrites its records on every run. Exit
    // 0 counts as success; 1 and 2 do not, yet the status is still Ended.
    for (const Case c : {Case{"0", 0, true}, Case{"2", 2, false}, Case{"1", 1, false}}) {
        ASSERT_TRUE(writeAll(recorded("code"), c.code));
        const EngineOutcome outcome = runEngineJob(run(), kCompress);
        EXPECT_EQ(outcome.status, EngineOutcome::Status::Ended);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_EQ(outcome.succeeded(), c.succeeded);
        // "hbs" + hexadecimal digits + ".tmp", in the caller's own folder, mode 0600.
        EXPECT_TRUE(outcome.listFile.startsWith(own() + QStringLiteral("/hbs")));
        EXPECT_TRUE(outcome.listFile.endsWith(QStringLiteral(".tmp")));
        EXPECT_EQ(readAll(recorded("mode.txt")), QByteArray("600\n"));
        EXPECT_EQ(readAll(recorded("args.txt")),
                  "[kavel]\n[" + outcome.listFile.toUtf8() + "]\n[/s/settings.hbs]\n");
        // The list is gone afterwards, but the script copied it during the run, so its bytes can
        // still be compared with writeList's output.
        EXPECT_EQ(readAll(recorded("list.txt")), writeList(kCompress).bytes);
        EXPECT_TRUE(filesInOwnFolder().isEmpty())
            << filesInOwnFolder().join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(EngineRunTest, ATestJobPassesNoSettingsFile)
{
    // An empty settings path leaves the engine with two arguments instead of three.
    const EngineOutcome outcome = runEngineJob(run(QString()), TestJob{{"/z/1.zip"}});
    EXPECT_TRUE(outcome.succeeded());
    EXPECT_EQ(readAll(recorded("args.txt")), "[kavel]\n[" + outcome.listFile.toUtf8() + "]\n");
    EXPECT_EQ(readAll(recorded("list.txt")), QByteArray("/z/1.zip\r\n"));
}

TEST_F(EngineRunTest, AnEngineKilledBySignalHasNotSucceeded)
{
    // kill -9 $$ kills the script's own shell, so the outcome has started but carries SIGKILL
    // instead of an exit code.
    ASSERT_TRUE(writeAll(recorded("code"), "kill"));
    const EngineOutcome outcome = runEngineJob(run(), kCompress);
    EXPECT_TRUE(outcome.started());
    EXPECT_EQ(outcome.signal, SIGKILL);
    EXPECT_FALSE(outcome.succeeded());
    EXPECT_TRUE(filesInOwnFolder().isEmpty());
}

TEST_F(EngineRunTest, AnEngineThatCannotStartLeavesNoListBehind)
{
    // A path that does not exist and an empty program name both end NotStarted with ENOENT, and
    // the list made for the run is removed.
    for (const QString &program : {m_dir.filePath(QStringLiteral("missing")), QString()}) {
        EngineRun r = run();
        r.program = program;
        const EngineOutcome outcome = runEngineJob(r, kCompress);
        EXPECT_EQ(outcome.status, EngineOutcome::Status::NotStarted);
        EXPECT_EQ(outcome.error, ENOENT);
        EXPECT_FALSE(outcome.succeeded());
        EXPECT_TRUE(filesInOwnFolder().isEmpty());
    }
}

TEST_F(EngineRunTest, AListThatCannotBeMadeOrWrittenStartsNoEngine)
{
    EngineRun r = run();
    // With no list folder, the list cannot be created: the error is ENOENT and the engine never
    // runs.
    r.listFolder = m_dir.filePath(QStringLiteral("missing"));
    EngineOutcome outcome = runEngineJob(r, kCompress);
    EXPECT_EQ(outcome.status, EngineOutcome::Status::ListNotWritten);
    EXPECT_EQ(outcome.error, ENOENT);
    EXPECT_FALSE(engineRan());

    // A list larger than the process may write (as on a full disk): the write fails part-way.
    CompressJob large = kCompress;
    // 200 long paths make the list far larger than the 64-byte file-size limit set below.
    for (int i = 0; i < 200; ++i)
        large.files << QByteArray("/some/rather/long/path/") + QByteArray::number(i);
    struct rlimit previous;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG instead of killing the test
    // process. The limit and handler are restored straight after the run, before any check.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    outcome = runEngineJob(run(), large);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(outcome.status, EngineOutcome::Status::ListNotWritten);
    EXPECT_EQ(outcome.error, EFBIG);
    EXPECT_FALSE(engineRan());
    EXPECT_TRUE(filesInOwnFolder().isEmpty());
}

TEST_F(EngineRunTest, NamesLeftOutAreNamedInOneBoxBeforeTheEngineRuns)
{
    // The newline, the tab and the lone "$" make three names that cannot be written. They are
    // dropped from the list, while each section keeps its "$" end line and /f.txt stays.
    const CompressJob job{"/o/a.zip", {"/t/new\nline"}, {"/d/tab\there"}, {"/f.txt", "$"}};
    const EngineOutcome outcome = runEngineJob(run(), job);
    EXPECT_TRUE(outcome.succeeded());
    EXPECT_EQ(readAll(recorded("list.txt")), QByteArray("/o/a.zip\r\n$\r\n$\r\n/f.txt\r\n$\r\n"));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].caption, QStringLiteral("Orvanta Zip"));
    EXPECT_EQ(m_boxes[0].icon, hb::platform::MsgIcon::Warning);
    // The one warning box ends with the readable names, one per line and in job order, with
    // control characters spelled as escapes.
    EXPECT_TRUE(m_boxes[0].text.endsWith(QStringLiteral("/t/new\\nline\n/d/tab\\there\n$")))
        << m_boxes[0].text.toStdString();
    EXPECT_EQ(outcome.leftOut.size(), 3);
}

TEST_F(EngineRunTest, NothingLeftToDoStartsNoEngine)
{
    std::vector<hb::platform::MessageBoxRequest> ownBoxes;
    EngineRun r = run();
    r.showBox = [&](const hb::platform::MessageBoxRequest &box) { ownBoxes.push_back(box); };
    // The only source cannot be written, so nothing is left to do. The box goes through r.showBox,
    // and the captured platform handler stays empty.
    EngineOutcome outcome = runEngineJob(r, CompressJob{"/o/a.zip", {}, {}, {"/x\ny"}});
    EXPECT_EQ(outcome.status, EngineOutcome::Status::NothingToDo);
    EXPECT_EQ(ownBoxes.size(), 1u); // through the caller's box function, not the platform's
    EXPECT_TRUE(m_boxes.empty());

    // An empty expand job leaves nothing out, so no box is shown, no engine starts and no list
    // file stays behind.
    outcome = runEngineJob(r, ExtractJob{ExtractLayout::Expand, {}});
    EXPECT_EQ(outcome.status, EngineOutcome::Status::NothingToDo);
    EXPECT_EQ(ownBoxes.size(), 1u); // nothing was left out: no box
    EXPECT_FALSE(engineRan());
    EXPECT_TRUE(filesInOwnFolder().isEmpty());
}

// reportEngineOutcome returns the exit code for an outcome and shows at most one box, built from
// the EngineWords texts.
TEST(EngineReport, OneBoxSaysWhatWentWrongAndTheExitCodeFollows)
{
    using Status = EngineOutcome::Status;
    struct Case
    {
        const char *name;
        EngineOutcome outcome;
        int exitCode;
        QString text; // the one box; empty: none
        QString caption;
    };
    // Builds an outcome with defaults: exit -1, no signal, no error and nothing left out. The list
    // folder "/inst/" is what the "no list" message quotes.
    const auto outcome = [](Status status, int exitCode = -1, int signal = 0, int error = 0,
                            QStringList leftOut = {}) {
        EngineOutcome o;
        o.status = status;
        o.exitCode = exitCode;
        o.signal = signal;
        o.error = error;
        o.leftOut = leftOut;
        o.listFolder = QStringLiteral("/inst/");
        return o;
    };
    const QString zip = QStringLiteral("Orvanta Zip");
    // A signal gives exit code 1 with the signal number in the text. NotStarted takes its text and
    // "ZIP Error" caption from the words. ENOSPC adds the system's error text. "all left out"
    // returns 1 with no box from this call.
    const Case cases[] = {
        {"done", outcome(Status::Ended, 0), 0, {}, {}},
        {"failures", outcome(Status::Ended, 2), 2,
         QStringLiteral("Compressing into \"/o/a.zip\" did not succeed: the compression engine "
                        "reported a failure (exit code 2)."),
         zip},
        {"refused", outcome(Status::Ended, 1), 1,
         QStringLiteral("Compressing into \"/o/a.zip\" did not succeed: the compression engine "
                        "reported a failure (exit code 1)."),
         zip},
        {"killed", outcome(Status::Ended, -1, SIGKILL), 1,
         QStringLiteral("Compressing into \"/o/a.zip\" did not succeed: the compression engine "
                        "was stopped (signal 9)."),
         zip},
        {"missing", outcome(Status::NotStarted, -1, 0, ENOENT), 1,
         QStringLiteral("Orvanta Zip Module missing. Please re-install Harbel."),
         QStringLiteral("ZIP Error")},
        {"no list", outcome(Status::ListNotWritten, -1, 0, ENOSPC), 1,
         QStringLiteral("Cannot write a list file for the compression engine in \"/inst/\". "
                        "No space left on device."),
         zip},
        {"nothing at all", outcome(Status::NothingToDo), 0, {}, {}},
        {"all left out",
         outcome(Status::NothingToDo, -1, 0, 0, {QStringLiteral("a\\nb")}),
         1,
         {},
         {}},
    };
    // The missing-module text, its caption, the phrase naming the action, and the engine's name,
    // as they appear in the expected texts above.
    const EngineWords words{QStringLiteral("Orvanta Zip Module missing. Please re-install Harbel."),
                            QStringLiteral("ZIP Error"),
                            QStringLiteral("Compressing into \"/o/a.zip\""),
                            QStringLiteral("compression engine")};
    for (const Case &c : cases) {
        std::vector<hb::platform::MessageBoxRequest> boxes;
        EngineRun run;
        run.caption = zip;
        run.showBox = [&](const hb::platform::MessageBoxRequest &box) { boxes.push_back(box); };
        EXPECT_EQ(reportEngineOutcome(run, c.outcome, words), c.exitCode) << c.name;
        // An empty expected text means no box may be shown; otherwise exactly one, whose text and
        // caption are checked.
        ASSERT_EQ(boxes.size(), c.text.isEmpty() ? 0u : 1u) << c.name;
        if (!boxes.empty()) {
            EXPECT_EQ(boxes[0].text, c.text) << c.name;
            EXPECT_EQ(boxes[0].caption, c.caption) << c.name;
        }
    }
}
