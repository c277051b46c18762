// SPDX-License-Identifier: GPL-3.0-or-later
// "Delete Temporary Files" while a viewer runs, as a user does it through studiodrive: the old
// residue and a planted symbolic link go (the link's target stays), the running view's folder
// survives, so its edit still reaches the zip afterwards.
#include "tests/studio/operations/view/viewfixture.h"

#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

using namespace hb;
using hb::studio::test::readAll;
using hb::studio::test::unzipEntry;
using hb::studio::test::ViewSandbox;

namespace {

bool exists(const QString &path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

TEST(CleanupDrive, AViewersFolderSurvivesAndAPlantedLinkIsRemovedNotFollowed)
{
    ViewSandbox v;
    v.addFakeEditor();
    v.setAlwaysUpdate(true);
    const QString zip = v.sandbox.root() + QStringLiteral("a.zip");
    ASSERT_TRUE(v.makeZip(zip, {{QStringLiteral("note.txt"), "first line\n"}}));
    const QString harbix =
        v.sandbox.tempFolder() + QStringLiteral("/Harbix-") + QString::number(::getuid()) + u'/';
    QDir().mkpath(harbix);
    ::chmod(QFile::encodeName(harbix).constData(), 0700);
    const QString residue = harbix + QStringLiteral("Install/hbsOLD/Disk1/setup.exe");
    QDir().mkpath(QFileInfo(residue).absolutePath());
    ASSERT_TRUE(platform::writeFileAtomic(residue, "old"));
    const QString target = v.sandbox.root() + QStringLiteral("precious.txt");
    ASSERT_TRUE(platform::writeFileAtomic(target, "precious"));
    ASSERT_TRUE(QFile::link(target, harbix + QStringLiteral("planted")));

    const QString boxes = v.sandbox.root() + QStringLiteral("boxes.jsonl");
    // The editor saves only once the residue is gone: the clean-up ran while it was open.
    const test::ProgramRun run = test::runProgram(
        v.sandbox, QStringLiteral(HB_STUDIODRIVE),
        {QStringLiteral("--folder"), v.sandbox.installFolder(), QStringLiteral("open ") + zip,
         QStringLiteral("activate ") + zip + QStringLiteral(" note.txt"),
         QStringLiteral("command aDeleteTemporary"), QStringLiteral("wait-tasks")},
        v.environment() + QStringList{QStringLiteral("HB_MESSAGEBOX_LOG=") + boxes,
                                      QStringLiteral("HB_TEST_WAIT_GONE=") + residue});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_FALSE(exists(residue));
    EXPECT_FALSE(exists(harbix + QStringLiteral("planted")));
    EXPECT_EQ(readAll(target), "precious");
    EXPECT_TRUE(exists(harbix));
    EXPECT_TRUE(test::readMessageBoxLog(boxes).isEmpty()) << readAll(boxes).constData();
    EXPECT_EQ(unzipEntry(zip, QStringLiteral("note.txt")), "first line\nadded line\n");
    // The view's folder is still there (only a later clean-up removes it).
    EXPECT_TRUE(exists(harbix + QStringLiteral("View")));
}

TEST(CleanupDrive, TheOptionCleansUpWhenTheStudioStarts)
{
    ViewSandbox v;
    const QString file = v.sandbox.installFolder() + QStringLiteral("savestep.txt");
    QStringList lines;
    platform::readTextLines(file, &lines);
    ASSERT_GE(lines.size(), 2);
    lines[1] = QStringLiteral("TRUE"); // "Erase temporary files everytime Harbel starts."
    ASSERT_TRUE(platform::writeTextLines(file, lines));
    const QString harbix =
        v.sandbox.tempFolder() + QStringLiteral("/Harbix-") + QString::number(::getuid()) + u'/';
    const QString residue = harbix + QStringLiteral("View/hbsOLD/old.txt");
    QDir().mkpath(QFileInfo(residue).absolutePath());
    ::chmod(QFile::encodeName(harbix).constData(), 0700);
    ASSERT_TRUE(platform::writeFileAtomic(residue, "old"));
    const test::ProgramRun run = test::runProgram(
        v.sandbox, QStringLiteral(HB_STUDIODRIVE),
        {QStringLiteral("--folder"), v.sandbox.installFolder(), QStringLiteral("wait-tasks")},
        v.environment());
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_FALSE(exists(harbix + QStringLiteral("View")));
    EXPECT_TRUE(exists(harbix));
}

} // namespace
