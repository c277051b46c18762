// SPDX-License-Identifier: GPL-3.0-or-later
// The hard-disk walk on temporary trees: the order folders are found in, zip names without
// regard to case and of any type, links never followed (a loop is walked once), other file
// systems not entered, unreadable folders passed over (as an unprivileged user: root reads every
// folder), "Stop" keeping what was found, depths and paths beyond what the system opens by path,
// and folders whose path holds a line break.
#include "studio/search/favessearch/diskwalk.h"
#include "tests/studio/search/diskwalktree.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <climits>
#include <cstring>

using namespace hb::studio;
using namespace hb::studio::test;

namespace {

std::vector<std::string> walk(const std::vector<std::string> &roots)
{
    DiskWalk w(roots);
    w.run();
    return w.foundSince(0);
}

// The tree most cases share:
//   root/a.zip, root/b/c/x.ZIP, root/b/d/, root/e/y.zip/ (a folder), root/loop -> root,
//   root/f/dangling.Zip -> nowhere, root/z/sub/deep.zip, root/z/notes.txt
struct Tree
{
    std::string root = makeTempFolder("walk");
    Tree()
    {
        makeFile(root + "/a.zip");
        makeFolder(root + "/b");
        makeFolder(root + "/b/c");
        makeFile(root + "/b/c/x.ZIP");
        makeFolder(root + "/b/d");
        makeFolder(root + "/e");
        makeFolder(root + "/e/y.zip");
        makeLink(root, root + "/loop");
        makeFolder(root + "/f");
        makeLink(root + "/missing", root + "/f/dangling.Zip");
        makeFolder(root + "/z");
        makeFolder(root + "/z/sub");
        makeFile(root + "/z/sub/deep.zip");
        makeFile(root + "/z/notes.txt");
    }
};

} // namespace

TEST(DiskWalk, FoldersAfterTheFoldersBeneathThemInNameOrder)
{
    const Tree t;
    // The link loop is not entered, so every folder comes once.
    EXPECT_EQ(walk({t.root}),
              (std::vector<std::string>{t.root + "/b/c/", t.root + "/e/", t.root + "/f/",
                                        t.root + "/z/sub/", t.root + "/"}));
    DiskWalk w({t.root + "/"});
    w.run();
    // root, b, c, d, e, y.zip, f, z, sub: the link is not a folder of the walk.
    EXPECT_EQ(w.foldersRead(), 9u);
    EXPECT_TRUE(w.finished());
}

TEST(DiskWalk, RootsInTheOrderGivenAndAMissingRootPassedOver)
{
    const Tree t;
    const std::string other = makeTempFolder("walk-other");
    makeFile(other + "/o.zip");
    const std::vector<std::string> found = walk({other, t.root + "/nothing-here", t.root + "/z"});
    EXPECT_EQ(found, (std::vector<std::string>{other + "/", t.root + "/z/sub/"}));
}

TEST(DiskWalk, StopKeepsWhatWasFoundAndTestsTheFoldersEntered)
{
    const Tree t;
    DiskWalk w({t.root});
    std::vector<std::string> entered;
    w.onEnter = [&](const std::string &folder) {
        entered.push_back(folder);
        if (folder == t.root + "/f/")
            w.stop();
    };
    w.run();
    // f was entered and is still tested on the way back; z is never entered; root is tested last.
    EXPECT_EQ(w.foundSince(0), (std::vector<std::string>{t.root + "/b/c/", t.root + "/e/",
                                                         t.root + "/f/", t.root + "/"}));
    EXPECT_EQ(entered.back(), t.root + "/f/");
    EXPECT_EQ(w.foundSince(3), std::vector<std::string>{t.root + "/"});
}

TEST(DiskWalk, AnotherFileSystemMountedInsideIsNotEntered)
{
    // /dev holds mounts of its own (pts, shm, mqueue) on most systems; no test can mount.
    struct stat dev = {}, inner = {};
    std::string innerPath;
    for (const char *candidate : {"/dev/pts", "/dev/shm", "/dev/mqueue"}) {
        if (::stat("/dev", &dev) == 0 && ::stat(candidate, &inner) == 0 &&
            dev.st_dev != inner.st_dev) {
            innerPath = std::string(candidate) + "/";
            break;
        }
    }
    if (innerPath.empty())
        GTEST_SKIP() << "no other file system is mounted inside /dev here";
    DiskWalk w({"/dev"});
    bool enteredInner = false;
    w.onEnter = [&](const std::string &folder) {
        if (folder.rfind(innerPath, 0) == 0)
            enteredInner = true;
    };
    w.run();
    EXPECT_FALSE(enteredInner) << innerPath;
    EXPECT_GT(w.foldersRead(), 1u);
}

TEST(DiskWalk, DepthAndPathLengthDoNotMatter)
{
    // 150 levels of 40-character names: deeper than the levels the walk keeps open, and a path
    // far longer than the system opens by path.
    const std::string root = makeTempFolder("walk-deep");
    const std::string name(40, 'n');
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string path = root + "/";
    std::vector<std::string> expected;
    for (int level = 1; level <= 150; ++level) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        path += name + "/";
        if (level == 70 || level == 150) {
            const int zip = ::openat(fd, "here.zip", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(zip, 0);
            ::close(zip);
            expected.insert(expected.begin(), path);
        }
        if (level == 100) {
            // A sibling at level 100 is walked after the deep branch, from a reopened level.
            ASSERT_EQ(::mkdirat(fd, "zz", 0755), 0);
            const int zip = ::openat(fd, "zz/late.zip", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(zip, 0);
            ::close(zip);
        }
    }
    ::close(fd);
    const std::string level100 = root + "/" + [&] {
        std::string p;
        for (int i = 0; i < 100; ++i)
            p += name + "/";
        return p;
    }();
    expected.insert(expected.begin() + 1, level100 + "zz/");
    ASSERT_GT(path.size(), size_t(PATH_MAX));
    EXPECT_EQ(walk({root}), expected);
}

TEST(DiskWalk, AFolderWhosePathHoldsALineBreakIsNotListed)
{
    const std::string root = makeTempFolder("walk-names");
    makeFolder(root + "/two\nlines");
    makeFile(root + "/two\nlines/a.zip");
    makeFolder(root + "/10:00 \\ *?");
    makeFile(root + "/10:00 \\ *?/b.zip");
    EXPECT_EQ(walk({root}), std::vector<std::string>{root + "/10:00 \\ *?/"});
}

TEST(DiskWalk, UnreadableFoldersArePassedOver)
{
    const std::string root = makeTempFolder("walk-locked");
    makeFolder(root + "/a");
    makeFile(root + "/a/a.zip");
    makeFolder(root + "/locked", 0755);
    makeFile(root + "/locked/in.zip");
    makeFolder(root + "/locked/deeper");
    makeFile(root + "/locked/deeper/in.zip");
    ::chmod((root + "/locked").c_str(), 0);
    makeFolder(root + "/listonly", 0755);
    makeFolder(root + "/listonly/inner");
    makeFile(root + "/listonly/inner/in.zip");
    makeFile(root + "/listonly/top.zip");
    ::chmod((root + "/listonly").c_str(), 0444); // readable, not searchable
    makeFolder(root + "/z");
    makeFile(root + "/z/z.zip");

    // Root reads every folder whatever its mode: walk as an unprivileged user.
    QStringList command{QStringLiteral(HB_WALK_PROBE), QString::fromStdString(root)};
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty() ||
            QProcess::execute(setpriv,
                              {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                               QStringLiteral("--clear-groups"), QStringLiteral("true")}) != 0)
            GTEST_SKIP() << "running as root and setpriv cannot drop to an unprivileged user";
        command = QStringList{setpriv, QStringLiteral("--reuid=65534"),
                              QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")} +
                  command;
    }
    QProcess probe;
    probe.start(command.first(), command.mid(1));
    ASSERT_TRUE(probe.waitForFinished(60000));
    ::chmod((root + "/locked").c_str(), 0755);
    ::chmod((root + "/listonly").c_str(), 0755);
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().constData();
    const QString r = QString::fromStdString(root);
    // "listonly" can be listed, so its own zip counts, but nothing beneath it can be entered.
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
              (QStringList{r + QStringLiteral("/a/"), r + QStringLiteral("/listonly/"),
                           r + QStringLiteral("/z/")}));
}
