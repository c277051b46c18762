// SPDX-License-Identifier: GPL-3.0-or-later
// Emptying the temporary folder: folders in use and the way to them stay, links are removed and
// never followed, read-only folders are emptied, the folder itself stays.
#include "studio/operations/cleanup/cleanupwalk.h"
#include "studio/operations/cleanup/foldersinuse.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace hb::studio;

namespace {

// Creates the missing parent folders, then writes one byte. On failure the ASSERT returns from
// this helper only, not from the test.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// Uses lstat rather than stat, so a link counts as existing in its own right, even when its target
// is missing, and the target is never consulted.
bool exists(const QString &path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

TEST(CleanupWalk, KeepsFoldersInUseAndRemovesLinksWithoutFollowingThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString harbix = dir.path() + QStringLiteral("/Harbix-1/");
    const QString outside = dir.path() + QStringLiteral("/outside/");
    touch(outside + QStringLiteral("target.txt"));
    touch(outside + QStringLiteral("folder/inner.txt"));
    touch(harbix + QStringLiteral("View/hbsA/docs/note.txt")); // a running view
    touch(harbix + QStringLiteral("View/hbsB/old.txt"));
    touch(harbix + QStringLiteral("Install/hbsC/Disk1/SETUP.EXE"));
    // This folder is later made read-only (0500), yet the test still expects Install to be removed
    // entirely.
    touch(harbix + QStringLiteral("Install/hbsD/ro/file"));
    // Names are data: a line break and bytes that are not UTF-8.
    touch(harbix + QStringLiteral("View/hbsB/line\nbreak"));
    ASSERT_TRUE(
        QFile::link(outside + QStringLiteral("target.txt"), harbix + QStringLiteral("link.txt")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("folder"),
                            harbix + QStringLiteral("View/hbsB/dirlink")));
    // The name is built as bytes and created with mkdir, because the bytes are not UTF-8.
    const QByteArray odd = QFile::encodeName(harbix) + "View/bad\xff\xfe";
    ASSERT_EQ(::mkdir(odd.constData(), 0700), 0);
    ::chmod(QFile::encodeName(harbix + QStringLiteral("Install/hbsD/ro")).constData(), 0500);

    FoldersInUse inUse;
    // hbsA stays in use while the token lives. Resetting the token releases it for the second run.
    auto token = inUse.use(harbix + QStringLiteral("View/hbsA/"));
    QStringList reported;
    CleanupProgress progress;
    progress.report = [&](const QString &, const QString &name) { reported << name; };
    // counts.deleted and counts.skipped are checked below; the skip comes from the folder in use.
    const CleanupCounts counts = emptyTemporaryFolder(harbix, inUse, progress);

    // Keeping hbsA also keeps the folders on the way to it, View and the temporary folder itself.
    EXPECT_TRUE(exists(harbix + QStringLiteral("View/hbsA/docs/note.txt")));
    EXPECT_FALSE(exists(harbix + QStringLiteral("View/hbsB")));
    EXPECT_FALSE(exists(harbix + QStringLiteral("Install")));
    EXPECT_FALSE(exists(harbix + QStringLiteral("link.txt")));
    EXPECT_FALSE(exists(QFile::decodeName(odd)));
    // Both targets outside the folder survive, so the links were removed rather than followed.
    EXPECT_TRUE(exists(outside + QStringLiteral("target.txt")));
    EXPECT_TRUE(exists(outside + QStringLiteral("folder/inner.txt")));
    EXPECT_TRUE(reported.contains(QStringLiteral("SETUP.EXE")));
    EXPECT_GT(counts.deleted, 0);
    EXPECT_GT(counts.skipped, 0); // the folder in use

    // Once the folder is no longer in use, the next clean-up takes it; the folder itself stays.
    token.reset();
    emptyTemporaryFolder(harbix, inUse);
    EXPECT_TRUE(QDir(harbix).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                                     QDir::NoDotAndDotDot));
    EXPECT_TRUE(exists(harbix));
}

// The folder to empty is itself a link to real. Nothing is deleted, and the file behind the link
// survives.
TEST(CleanupWalk, AFolderGivenAsALinkIsNotEntered)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    touch(dir.path() + QStringLiteral("/real/keep.txt"));
    ASSERT_TRUE(
        QFile::link(dir.path() + QStringLiteral("/real"), dir.path() + QStringLiteral("/linked")));
    FoldersInUse inUse;
    const CleanupCounts counts =
        emptyTemporaryFolder(dir.path() + QStringLiteral("/linked/"), inUse);
    EXPECT_EQ(counts.deleted, 0);
    EXPECT_TRUE(exists(dir.path() + QStringLiteral("/real/keep.txt")));
}

} // namespace
