// SPDX-License-Identifier: GPL-3.0-or-later
// The Repair thread without windows, on a table of damaged files (a truncated zip file, one with
// its directory zeroed, a damaged self-extractor): the safe copy holds the damaged bytes, unzip -t
// passes on the result, and the end message says what happened. Also the ends that are not a
// repair (a missing target, a read-only folder, nothing to recover, a cancel while the target is
// held by another program), an existing safe copy that is kept, and the Repair command greyed
// while one runs.
#include "studio/operations/repair/repair.h"
#include "studio/operations/repair/repaircommand.h"
#include "tests/studio/core/ziptestdata.h"
#include "tests/studio/operations/opstest.h"
#include "tests/support/coreapplication.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace hb::studio;
using namespace hb::studio::test;
using hb::platform::MsgIcon;

namespace {

const QString kComplete = QStringLiteral("Repair is complete. You can now inspect the recovery.");

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() &&
           f.flush();
}

int unzipTest(const QString &zip)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("unzip"), {QStringLiteral("-tqq"), zip});
    p.waitForFinished(60000);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

std::vector<ZipItem> items()
{
    std::vector<ZipItem> out;
    for (int i = 0; i < 12; ++i)
        out.push_back({QStringLiteral("dir%1/file%2.txt").arg(i % 3).arg(i), 4000 + 300 * i});
    return out;
}

enum class Damage { Truncated, DirectoryZeroed, SelfExtractorTruncated };

// A zip file of items() damaged as asked; a self-extractor is a program's bytes followed by the
// zip, its offsets counted from the start of the file (as Python writes a zip appended to a file).
bool makeDamaged(const QString &path, Damage damage)
{
    QByteArray front;
    if (damage == Damage::SelfExtractorTruncated) {
        front = QByteArray("\x7f"
                           "ELF") +
                QByteArray(20000, 's');
        if (!writeAll(path, front))
            return false;
        QStringList args{QStringLiteral("-c"),
                         QStringLiteral("import sys, zipfile\n"
                                        "with zipfile.ZipFile(sys.argv[1], 'a') as z:\n"
                                        "  for i in range(12):\n"
                                        "    z.writestr('dir%d/file%d.txt' % (i % 3, i),\n"
                                        "               b'harbel ' * (600 + 43 * i))\n"),
                         path};
        if (QProcess::execute(QStringLiteral("python3"), args) != 0)
            return false;
    } else if (!makeZip(path, items())) {
        return false;
    }
    QByteArray bytes = readAll(path);
    const qsizetype directory = bytes.indexOf(QByteArray("PK\1\2", 4));
    if (directory < 0)
        return false;
    switch (damage) {
    case Damage::Truncated:
    case Damage::SelfExtractorTruncated:
        // Cut inside the entries: the directory and the last entries are gone.
        bytes.truncate(front.size() + (directory - front.size()) * 8 / 10);
        break;
    case Damage::DirectoryZeroed:
        bytes.replace(directory, bytes.size() - 22 - directory,
                      QByteArray(bytes.size() - 22 - directory, '\0'));
        break;
    }
    return writeAll(path, bytes);
}

class Repairing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path() + u'/';
        m_runner.hooks.finished = [this](const RepairOutcome &o) { m_outcomes.push_back(o); };
        m_runner.hooks.showProgress = [this] { m_calls << QStringLiteral("show"); };
        m_runner.hooks.hideProgress = [this] { m_calls << QStringLiteral("hide"); };
    }
    void TearDown() override
    {
        if (m_runner.lastThread())
            waitUntil([&] { return m_runner.lastThread()->hasEnded(); });
    }
    // Runs a repair to its end; the boxes it showed are in m_boxes.
    RepairOutcome repair(const RepairSettings &settings)
    {
        BoxRecorder boxes;
        m_outcomes.clear();
        m_calls.clear();
        EXPECT_TRUE(m_runner.start(settings));
        EXPECT_TRUE(waitUntil([&] { return m_runner.lastThread()->hasEnded(); }));
        QCoreApplication::processEvents();
        m_boxes = boxes.boxes();
        EXPECT_EQ(m_outcomes.size(), 1u);
        EXPECT_EQ(m_calls, (QStringList{QStringLiteral("show"), QStringLiteral("hide")}));
        return m_outcomes.empty() ? RepairOutcome() : m_outcomes.back();
    }
    QStringList folderNames() const
    {
        return QDir(m_root).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QTemporaryDir m_dir;
    QString m_root;
    RepairRunner m_runner{{QStringLiteral(HB_ROOT_DIR)}};
    std::vector<RepairOutcome> m_outcomes;
    QStringList m_calls;
    std::vector<hb::platform::MessageBoxRequest> m_boxes;
};

TEST_F(Repairing, DamagedFiles)
{
    struct Case
    {
        const char *what;
        Damage damage;
        RepairMethod method;
    } cases[] = {
        {"truncated, First-Aid", Damage::Truncated, RepairMethod::FirstAid},
        {"truncated, Surgery", Damage::Truncated, RepairMethod::Surgery},
        {"directory zeroed, First-Aid", Damage::DirectoryZeroed, RepairMethod::FirstAid},
        {"directory zeroed, Surgery", Damage::DirectoryZeroed, RepairMethod::Surgery},
        {"self-extractor truncated, First-Aid", Damage::SelfExtractorTruncated,
         RepairMethod::FirstAid},
        {"self-extractor truncated, Surgery", Damage::SelfExtractorTruncated,
         RepairMethod::Surgery},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString target = m_root + QStringLiteral("case%1.zip").arg(++n);
        ASSERT_TRUE(makeDamaged(target, c.damage));
        ASSERT_NE(unzipTest(target), 0) << "not damaged";
        const QByteArray damaged = fileHash(target);
        const RepairOutcome outcome = repair({target, c.method, true});
        EXPECT_EQ(outcome.kind, RepairOutcome::Repaired) << outcome.returnCode;
        const QString safeCopy = target + QStringLiteral(".safecopy.zip");
        EXPECT_EQ(outcome.safeCopy, safeCopy);
        EXPECT_EQ(fileHash(safeCopy), damaged);
        EXPECT_EQ(unzipTest(target), 0);
        // The library's report of what it recovered, then the end message.
        ASSERT_EQ(m_boxes.size(), 2u);
        EXPECT_EQ(m_boxes[0].caption, QStringLiteral("Orvanta Zip Repair"));
        EXPECT_TRUE(m_boxes[0].text.contains(QStringLiteral("recovered ")))
            << m_boxes[0].text.toStdString();
        EXPECT_EQ(m_boxes[1].caption, QStringLiteral("Orvanta Repair"));
        EXPECT_EQ(m_boxes[1].text, kComplete);
        EXPECT_EQ(m_boxes[1].icon, MsgIcon::Information);
        if (c.damage == Damage::SelfExtractorTruncated) {
            EXPECT_TRUE(readAll(target).startsWith("\x7f"
                                                   "ELF"))
                << "the program was lost";
        }
    }
}

// The safe copy never replaces an earlier one: a second repair numbers its copy.
TEST_F(Repairing, AnExistingSafeCopyIsKept)
{
    const QString target = m_root + QStringLiteral("x.zip");
    ASSERT_TRUE(makeDamaged(target, Damage::Truncated));
    const QByteArray first = fileHash(target);
    ASSERT_EQ(repair({target, RepairMethod::FirstAid, true}).kind, RepairOutcome::Repaired);
    ASSERT_TRUE(makeDamaged(target, Damage::DirectoryZeroed));
    const QByteArray second = fileHash(target);
    const RepairOutcome outcome = repair({target, RepairMethod::Surgery, true});
    EXPECT_EQ(outcome.kind, RepairOutcome::Repaired);
    EXPECT_EQ(outcome.safeCopy, m_root + QStringLiteral("x.zip.safecopy (2).zip"));
    EXPECT_EQ(fileHash(m_root + QStringLiteral("x.zip.safecopy.zip")), first);
    EXPECT_EQ(fileHash(outcome.safeCopy), second);
}

// Every end that is not a repair says so, never "Repair is complete", and leaves the target.
TEST_F(Repairing, EndsThatAreNotARepair)
{
    const QString missing = m_root + QStringLiteral("missing.zip");
    const QString garbage = m_root + QStringLiteral("garbage.zip");
    ASSERT_TRUE(writeAll(garbage, QByteArray(5000, 'g')));
    struct Case
    {
        const char *what;
        RepairSettings settings;
        RepairOutcome::Kind kind;
        QStringList texts; // the boxes, in order (caption: text start)
    };
    std::vector<Case> cases = {
        {"missing, with a safe copy",
         {missing, RepairMethod::FirstAid, true},
         RepairOutcome::SafeCopyFailed,
         {QStringLiteral("Orvanta Repair: Unable to make safe copy. Repair will not continue.")}},
        {"missing, without a safe copy",
         {missing, RepairMethod::FirstAid, false},
         RepairOutcome::Missing,
         {QStringLiteral("Orvanta Zip Repair: "),
          QStringLiteral("Orvanta Repair: Nothing was repaired: the zip file \"") + missing +
              QStringLiteral("\" does not exist.")}},
        {"nothing to recover",
         {garbage, RepairMethod::Surgery, false},
         RepairOutcome::NothingFound,
         {QStringLiteral("Orvanta Zip Repair: "),
          QStringLiteral("Orvanta Repair: No files could be recovered from \"") + garbage +
              QStringLiteral("\". It was left as it was.")}},
    };
    // A damaged zip file in a folder no one may write to, root included (a read-only tmpfs).
    const QString readOnly = m_root + QStringLiteral("readonly");
    QDir().mkpath(readOnly);
    const QByteArray mountPoint = QFile::encodeName(readOnly);
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=1m") == 0) {
        const QString inside = readOnly + QStringLiteral("/x.zip");
        const bool made =
            makeDamaged(inside, Damage::Truncated) &&
            ::mount(nullptr, mountPoint.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
        if (made)
            cases.push_back({"in a read-only folder",
                             {inside, RepairMethod::FirstAid, true},
                             RepairOutcome::SafeCopyFailed,
                             {QStringLiteral("Orvanta Repair: Unable to make safe copy. Repair "
                                             "will not continue.")}});
    } else {
        std::printf("skipped: a read-only folder (no tmpfs can be mounted here, not root)\n");
    }
    struct Unmount
    {
        QByteArray at;
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{mountPoint};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray before = fileHash(c.settings.target);
        const RepairOutcome outcome = repair(c.settings);
        EXPECT_EQ(outcome.kind, c.kind);
        QStringList texts;
        for (const auto &box : m_boxes)
            texts << box.caption + QStringLiteral(": ") + box.text;
        ASSERT_EQ(texts.size(), c.texts.size()) << texts.join(u'\n').toStdString();
        for (qsizetype i = 0; i < texts.size(); ++i)
            EXPECT_TRUE(texts[i].startsWith(c.texts[i])) << texts[i].toStdString();
        EXPECT_FALSE(texts.join(u'\n').contains(kComplete));
        EXPECT_EQ(fileHash(c.settings.target), before);
    }
    EXPECT_EQ(folderNames(), QStringList{QStringLiteral("garbage.zip")}) << "a safe copy was left";
}

// A target another program writes is waited for while the safe copy is made: the progress
// state says so, Repair is greyed meanwhile, and Cancel ends it before the library is called.
TEST_F(Repairing, CancelWhileTheTargetIsHeld)
{
    const QString target = m_root + QStringLiteral("held.zip");
    ASSERT_TRUE(makeDamaged(target, Damage::Truncated));
    const QByteArray before = fileHash(target);
    const int holder = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    BoxRecorder boxes;
    RepairCommand command(m_runner, {});
    ASSERT_TRUE(m_runner.start({target, RepairMethod::FirstAid, true}));
    const auto progress = m_runner.progress();
    ASSERT_TRUE(waitUntil(
        [&] { return progress->snapshot().lowerText == QStringLiteral("Waiting: ") + target; }));
    EXPECT_EQ(progress->snapshot().upperText, target);
    EXPECT_FALSE(command.enabled(Command::RepairZip, {}));
    EXPECT_FALSE(m_runner.start({target, RepairMethod::Surgery, false})) << "a second repair";
    progress->cancel = true;
    ASSERT_TRUE(waitUntil([&] { return m_runner.lastThread()->hasEnded(); }));
    ::close(holder);
    QCoreApplication::processEvents();
    EXPECT_TRUE(command.enabled(Command::RepairZip, {}));
    ASSERT_EQ(m_outcomes.size(), 1u);
    EXPECT_EQ(m_outcomes[0].kind, RepairOutcome::Cancelled);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Orvanta Repair: Repair was cancelled. "
                                                        "The zip file \"") +
                                         target + QStringLiteral("\" was left as it was.")});
    EXPECT_EQ(fileHash(target), before);
    EXPECT_EQ(folderNames(), QStringList{QStringLiteral("held.zip")});
}

} // namespace
