// SPDX-License-Identifier: GPL-3.0-or-later
// The Studio as a program, in a private copy of the installation: one Studio per user with the
// hand-off of a second start, the DDE open request, a find request at the first start, the
// registration written at start, and a start without write access to the registry.
#include "platform/instance.h"
#include "platform/registry.h"
#include "platform/textfile.h"
#include "tests/studio/core/ziptestdata.h"
#include "tests/support/testinstall.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace hb;
using hb::studio::test::makeZip;

void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

constexpr int kDeadlineMs = 60000;

// A running Studio, ended (killed) when the test ends.
class RunningStudio
{
public:
    RunningStudio(const test::Sandbox &sandbox, const QStringList &arguments,
                  const QStringList &wrapper = {})
    {
        QProcessEnvironment env = sandbox.environment();
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("hb.studio.app.info=true"));
        env.insert(QStringLiteral("HB_MESSAGEBOX_LOG"),
                   sandbox.root() + QStringLiteral("boxes.jsonl"));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(sandbox.home());
        const QString program = sandbox.installFolder() + QStringLiteral("hbstudio");
        if (wrapper.isEmpty())
            m_process.start(program, arguments);
        else
            m_process.start(wrapper.first(), wrapper.mid(1) + QStringList{program} + arguments);
    }
    ~RunningStudio()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    // Waits until the Studio's trace holds text; false when it ends or the deadline passes.
    bool waitFor(const QString &text)
    {
        QElapsedTimer timer;
        timer.start();
        while (!trace().contains(text)) {
            if (timer.elapsed() > kDeadlineMs || m_process.state() == QProcess::NotRunning)
                return trace().contains(text);
            m_process.waitForReadyRead(100);
        }
        return true;
    }
    QString trace()
    {
        m_err += m_process.readAllStandardError();
        return QString::fromUtf8(m_err);
    }

private:
    QProcess m_process;
    QByteArray m_err;
};

QString value(platform::Hive hive, const QString &key, const QString &name = {})
{
    const auto k = platform::RegistryKey::open(hive, key, platform::KeyAccess::Read);
    return k ? k->readStringOrEmpty(name) : QStringLiteral("<missing>");
}

class StudioProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_sandbox.isValid());
        m_zips = m_sandbox.root() + QStringLiteral("zips/");
        ASSERT_TRUE(QDir().mkpath(m_zips));
        // A fresh installation: no hand-off file yet.
        QFile::remove(handOff());
    }
    QString zip(const QString &name)
    {
        const QString path = m_zips + name;
        EXPECT_TRUE(makeZip(path, {{QStringLiteral("a.txt"), 100}}));
        return path;
    }
    QString handOff() const { return m_sandbox.installFolder() + QStringLiteral("instance.txt"); }
    test::Sandbox m_sandbox;
    QString m_zips;
};

} // namespace

TEST_F(StudioProcess, ASecondStartHandsItsPathsToTheRunningStudioAndShowsNoWindow)
{
    const QString a = zip(QStringLiteral("first one.zip")), b = zip(QStringLiteral("second.zip"));
    RunningStudio studio(m_sandbox, {});
    ASSERT_TRUE(studio.waitFor(QStringLiteral("main window shown")))
        << studio.trace().toStdString();
    // The very first hand-off of a fresh installation arrives: the file exists while a Studio runs.
    EXPECT_TRUE(QFileInfo::exists(handOff()));

    const test::ProgramRun second =
        test::runProgram(m_sandbox, m_sandbox.installFolder() + QStringLiteral("hbstudio"), {a, b},
                         {QStringLiteral("QT_LOGGING_RULES=hb.studio.app.info=true")});
    ASSERT_TRUE(second.started);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_FALSE(second.err.contains("main window shown")) << second.err.constData();
    EXPECT_FALSE(second.err.contains("registration")) << second.err.constData();

    ASSERT_TRUE(studio.waitFor(QStringLiteral("hand-off: ") + b)) << studio.trace().toStdString();
    const QString trace = studio.trace();
    const qsizetype first =
        trace.indexOf(QStringLiteral("hand-off: ") + a + QStringLiteral(" open"));
    const qsizetype next =
        trace.indexOf(QStringLiteral("hand-off: ") + b + QStringLiteral(" open"));
    EXPECT_GE(first, 0) << trace.toStdString();
    EXPECT_GT(next, first) << trace.toStdString();
    EXPECT_EQ(QFileInfo(handOff()).size(), 0);
}

TEST_F(StudioProcess, AHandedOffFifoIsRefusedAndTheStudioGoesOnServing)
{
    // A second start names a FIFO called x.zip, a zip file whose name is not UTF-8, and a plain
    // one. The running Studio must not wait for the FIFO: it says why it did not open it and goes
    // on with the others, and with a later hand-off.
    const QString fifo = m_zips + QStringLiteral("x.zip");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QByteArray oddBytes = QFile::encodeName(m_zips) + QByteArray("caf\xe9.zip");
    ASSERT_TRUE(hb::studio::test::copyToRawName(zip(QStringLiteral("source.zip")), oddBytes));
    const QString plain = zip(QStringLiteral("plain.zip"));
    RunningStudio studio(m_sandbox, {});
    ASSERT_TRUE(studio.waitFor(QStringLiteral("main window shown")))
        << studio.trace().toStdString();

    // The second start's command line carries the bytes of the odd name as they are (QProcess
    // would encode its arguments as UTF-8).
    const QByteArray program =
        QFile::encodeName(m_sandbox.installFolder() + QStringLiteral("hbstudio"));
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const QByteArray f = QFile::encodeName(fifo), p = QFile::encodeName(plain);
        char *args[] = {const_cast<char *>(program.constData()), const_cast<char *>(f.constData()),
                        const_cast<char *>(oddBytes.constData()), const_cast<char *>(p.constData()),
                        nullptr};
        const QStringList env = m_sandbox.environment().toStringList();
        std::vector<QByteArray> envBytes;
        std::vector<char *> envp;
        for (const QString &e : env)
            envBytes.push_back(e.toLocal8Bit());
        for (QByteArray &e : envBytes)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        ::execve(program.constData(), args, envp.data());
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    ASSERT_TRUE(studio.waitFor(QStringLiteral("hand-off: ") + plain + QStringLiteral(" open")))
        << studio.trace().toStdString();
    const QString trace = studio.trace();
    EXPECT_TRUE(trace.contains(QStringLiteral("hand-off: ") + fifo + QStringLiteral(" not open")))
        << trace.toStdString();
    // The odd name and the plain one are open; only the FIFO is not.
    EXPECT_EQ(trace.count(QStringLiteral("hand-off: ")), 3) << trace.toStdString();
    EXPECT_EQ(trace.count(QStringLiteral(" not open\n")), 1) << trace.toStdString();
    // The box that says why.
    const QList<QVariantMap> boxes =
        test::readMessageBoxLog(m_sandbox.root() + QStringLiteral("boxes.jsonl"));
    bool told = false;
    for (const QVariantMap &box : boxes)
        told = told || box.value(QStringLiteral("text")).toString() ==
                           QStringLiteral("Cannot read \"") + fifo +
                               QStringLiteral("\": it is not a regular file.");
    EXPECT_TRUE(told);
    // Still serving: the next hand-off is read too.
    const QString later = zip(QStringLiteral("later.zip"));
    const test::ProgramRun third = test::runProgram(
        m_sandbox, m_sandbox.installFolder() + QStringLiteral("hbstudio"), {later});
    EXPECT_EQ(third.exitCode, 0);
    EXPECT_TRUE(studio.waitFor(QStringLiteral("hand-off: ") + later + QStringLiteral(" open")))
        << studio.trace().toStdString();
    ::unlink(oddBytes.constData()); // Qt's clean-up cannot reach this name
}

TEST_F(StudioProcess, ADdeOpenOfAnOpenZipOnlySelectsIt)
{
    const QString a = zip(QStringLiteral("a.zip")), b = zip(QStringLiteral("b.zip"));
    RunningStudio studio(m_sandbox, {a});
    ASSERT_TRUE(studio.waitFor(QStringLiteral("start file: ") + a + QStringLiteral(" open")))
        << studio.trace().toStdString();
    m_sandbox.applyToThisProcess(); // the same per-user socket
    EXPECT_EQ(platform::Instance::request(QStringLiteral("DDE Document REQUEST main")),
              QStringLiteral("main"));
    EXPECT_TRUE(platform::Instance::ddeExecute(b));
    EXPECT_TRUE(platform::Instance::ddeExecute(a));
    ASSERT_TRUE(studio.waitFor(QStringLiteral("dde open: ") + a)) << studio.trace().toStdString();
    const QString trace = studio.trace();
    EXPECT_TRUE(trace.contains(QStringLiteral("dde open: ") + b + QStringLiteral(" open")));
    EXPECT_TRUE(trace.contains(QStringLiteral("dde open: ") + a + QStringLiteral(" selected")))
        << trace.toStdString();
}

TEST_F(StudioProcess, AFindAtTheFirstStartReadsTheNeighbourhoodBehindTheWaitWindow)
{
    const QString linked = zip(QStringLiteral("linked.zip"));
    // The shipped step savers do not read the favourites at start: the find request does.
    ASSERT_TRUE(platform::writeTextLines(m_sandbox.installFolder() + QStringLiteral("favedirs.thr"),
                                         {m_zips}));
    RunningStudio studio(m_sandbox, {QStringLiteral("$FIND$")});
    ASSERT_TRUE(studio.waitFor(QStringLiteral("main window shown")))
        << studio.trace().toStdString();
    const QString trace = studio.trace();
    const qsizetype shown = trace.indexOf(QStringLiteral("find wait window shown"));
    const qsizetype served = trace.indexOf(QStringLiteral("find request served"));
    EXPECT_GE(shown, 0) << trace.toStdString();
    EXPECT_GT(served, shown) << trace.toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("main window shown; open: ") + linked))
        << trace.toStdString();
}

TEST_F(StudioProcess, AStartWritesTheRegistrationWithThePathsOfItsFolder)
{
    {
        RunningStudio studio(m_sandbox, {});
        ASSERT_TRUE(studio.waitFor(QStringLiteral("main window shown")))
            << studio.trace().toStdString();
        EXPECT_TRUE(studio.trace().contains(QStringLiteral("registration: written")));
    }
    m_sandbox.applyToThisProcess();
    using platform::Hive;
    const QString F = m_sandbox.installFolder();
    const QString E = F + QStringLiteral("ExecutableEngine/");
    const QString product = QStringLiteral("SOFTWARE\\Orvanta\\Harbel 98");
    EXPECT_EQ(value(Hive::ClassesRoot, QStringLiteral(".zip")), QStringLiteral("Harbel File"));
    EXPECT_EQ(value(Hive::ClassesRoot, QStringLiteral("Harbel File\\DefaultIcon")),
              F + QStringLiteral("hbstudio.ico,0"));
    EXPECT_EQ(value(Hive::ClassesRoot, QStringLiteral("Harbel File\\Shell\\Open\\command")),
              u'"' + F + QStringLiteral("hbstudio\" \"%1\""));
    EXPECT_EQ(value(Hive::ClassesRoot, QStringLiteral("Harbel File\\Shell\\Open\\ddeexec\\Topic")),
              QStringLiteral("Document"));
    EXPECT_EQ(
        value(Hive::ClassesRoot, QStringLiteral(".zip\\ShellNew"), QStringLiteral("FileName")),
        QDir(m_sandbox.environment().value(QStringLiteral("XDG_TEMPLATES_DIR")))
            .filePath(QStringLiteral("New Harbel File.zip")))
        << "W is the user's templates folder";
    EXPECT_EQ(value(Hive::LocalMachine, product, QStringLiteral("RootDir")), F);
    struct Engine
    {
        const char *key, *name, *file;
    };
    const Engine engines[] = {
        {"Zip Engine", "Engine", "hbpacker"},
        {"Zip Engine", "Settings", "hbpacker.hbs"},
        {"Zip Engine", "Setup", "hbpackcfg"},
        {"Unzip Engine", "Engine", "hbunpacker"},
        {"Unzip Engine", "Settings", "hbunpacker.hbs"},
        {"Unzip Engine", "Setup", "hbunpackcfg"},
        {"Zip Test Engine", "Engine", "hbtester"},
        {"View Setup", "cSettings", "hbpacker_v.hbs"},
        {"View Setup", "dSettings", "hbunpacker_v.hbs"},
        {"Install Setup", "Settings", "hbunpacker_i.hbs"},
    };
    for (const Engine &e : engines)
        EXPECT_EQ(value(Hive::LocalMachine, product + u'\\' + QLatin1String(e.key),
                        QLatin1String(e.name)),
                  E + QLatin1String(e.file))
            << e.key << " " << e.name;
    // The desktop entry that makes the Studio the opener of zip files in file managers.
    QStringList entry;
    ASSERT_TRUE(
        platform::readTextLines(qEnvironmentVariable("XDG_DATA_HOME") +
                                    QStringLiteral("/applications/orvanta-hbstudio.desktop"),
                                &entry));
    EXPECT_TRUE(entry.contains(QStringLiteral("Exec=\"") + F + QStringLiteral("hbstudio\" %F")));
}

TEST_F(StudioProcess, WithoutWriteAccessToTheRegistryNothingIsWrittenAndTheStudioStarts)
{
    const QString registry = m_sandbox.root() + QStringLiteral("config/Orvanta/registry");
    ASSERT_TRUE(QDir().mkpath(registry));
    // As root, the Studio runs as an unprivileged user, who owns the sandbox but not the
    // registry folder's write bit.
    const QStringList wrapper = test::runAsUnprivileged(m_sandbox);
    ::chmod(QFile::encodeName(registry).constData(), 0555);
    RunningStudio studio(m_sandbox, {}, wrapper);
    const bool shown = studio.waitFor(QStringLiteral("main window shown"));
    ::chmod(QFile::encodeName(registry).constData(), 0755);
    if (!shown && ::geteuid() == 0 && !studio.trace().contains(QStringLiteral("registration")))
        GTEST_SKIP() << "the Studio could not run as an unprivileged user: "
                     << studio.trace().toStdString();
    ASSERT_TRUE(shown) << studio.trace().toStdString();
    EXPECT_TRUE(studio.trace().contains(QStringLiteral("no write access to the product key")));
    EXPECT_TRUE(QDir(registry).entryList({QStringLiteral("*.reg")}, QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_sandbox.root() +
                                   QStringLiteral("data/applications/orvanta-hbstudio.desktop")));
    EXPECT_FALSE(QFileInfo::exists(m_sandbox.root() + QStringLiteral("config/mimeapps.list")));
}

TEST_F(StudioProcess, TheWizardModesRunBesideARunningStudio)
{
    RunningStudio studio(m_sandbox, {});
    ASSERT_TRUE(studio.waitFor(QStringLiteral("main window shown")))
        << studio.trace().toStdString();
    // The package wizard alone is a window of its own process, under its own title; it is
    // ended by the test once shown.
    {
        RunningStudio exeMaker(m_sandbox, {QStringLiteral("$EXE$")});
        EXPECT_TRUE(exeMaker.waitFor(QStringLiteral("wizard alone shown: Harbel EXE Maker")))
            << exeMaker.trace().toStdString();
    }
    // The repair wizard is the whole program: it stays up for the user (and is ended here)
    // instead of handing its arguments over.
    const QString log = m_sandbox.root() + QStringLiteral("wizard.jsonl");
    const test::ProgramRun repair =
        test::runProgram(m_sandbox, m_sandbox.installFolder() + QStringLiteral("hbstudio"),
                         {QStringLiteral("$REPAIR$"), m_sandbox.root() + QStringLiteral("x.zip")},
                         {QStringLiteral("HB_MESSAGEBOX_LOG=") + log}, {}, 2000);
    EXPECT_TRUE(repair.started);
    EXPECT_EQ(repair.exitCode, -1) << "the repair wizard ended by itself";
    EXPECT_TRUE(test::readMessageBoxLog(log).isEmpty());
    // The running Studio is not involved.
    QThread::msleep(300);
    EXPECT_FALSE(studio.trace().contains(QStringLiteral("hand-off")));
}
