// SPDX-License-Identifier: GPL-3.0-or-later
// Tree removal: links are removed, never followed; read-only folders and files go too; a folder
// that is only a link is not entered. (Emptying with a kept file is the stub runner's, tested
// there as a process.)
#include "platform/core/treedelete.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace hb::core;

namespace {

// Each test gets a fresh folder under TMPDIR, and TearDown removes it with the function under
// test.
class TreeDelete : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/treeXXXXXX";
        // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is passed as a
        // writable buffer.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Root ends with '/', so the helpers take paths relative to it.
        root = pattern + "/";
    }
    void TearDown() override { removeTree(root); }

    // Writes a small file; a failed write is not checked here, so a wrong path only shows later
    // through exists().
    void file(const std::string &path, const char *text = "x")
    {
        std::ofstream(root + path) << text;
    }
    void folder(const std::string &path) { ASSERT_EQ(::mkdir((root + path).c_str(), 0755), 0); }
    void link(const std::string &target, const std::string &path)
    {
        ASSERT_EQ(::symlink(target.c_str(), (root + path).c_str()), 0);
    }
    // lstat looks at the link itself, so a link counts as existing even when its target is gone.
    bool exists(const std::string &path) const
    {
        struct stat st = {};
        return ::lstat((root + path).c_str(), &st) == 0;
    }

    std::string root;
};

} // namespace

TEST_F(TreeDelete, RemovesLinksNotWhatTheyPointAt)
{
    folder("outside");
    file("outside/keep.txt");
    folder("tree");
    folder("tree/sub");
    folder("tree/sub/deep");
    file("tree/sub/deep/a.txt");
    // An absolute link to a folder, an absolute link to a file, a relative link out of the tree
    // and a dangling link: each must be removed as a link while outside/keep.txt survives.
    link(root + "outside", "tree/to-folder");
    link(root + "outside/keep.txt", "tree/sub/to-file");
    link("../../outside", "tree/sub/relative");
    link("missing", "tree/dangling");

    EXPECT_TRUE(removeTree(root + "tree"));
    EXPECT_FALSE(exists("tree"));
    EXPECT_TRUE(exists("outside/keep.txt"));
}

TEST_F(TreeDelete, ReadOnlyFoldersAndFilesGoToo)
{
    folder("tree");
    folder("tree/locked");
    file("tree/locked/ro.txt");
    // The file is read-only, "locked" can be read but not written, and "closed" cannot even be
    // listed, yet the whole tree must still go.
    ASSERT_EQ(::chmod((root + "tree/locked/ro.txt").c_str(), 0444), 0);
    ASSERT_EQ(::chmod((root + "tree/locked").c_str(), 0500), 0);
    folder("tree/closed");
    file("tree/closed/x.txt");
    ASSERT_EQ(::chmod((root + "tree/closed").c_str(), 0), 0);

    EXPECT_TRUE(removeTree(root + "tree"));
    EXPECT_FALSE(exists("tree"));
}

TEST_F(TreeDelete, ATreeNamedThroughALinkLosesOnlyTheLink)
{
    folder("real");
    file("real/a.txt");
    link(root + "real", "alias");

    // Emptying through a link must leave the real folder's contents alone.
    emptyFolder(root + "alias");
    EXPECT_TRUE(exists("real/a.txt"));
    EXPECT_TRUE(removeTree(root + "alias"));
    EXPECT_FALSE(exists("alias"));
    EXPECT_TRUE(exists("real/a.txt"));
    // A path that does not exist counts as removed.
    EXPECT_TRUE(removeTree(root + "missing")); // nothing there is nothing left
}
