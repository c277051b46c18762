// SPDX-License-Identifier: GPL-3.0-or-later
// A zip without the owner's write bit is read-only: every writer refuses it with HB_ZE_CREAT and a
// message naming it, and changes nothing. The mode bits decide, so root is refused as well.
#include "tests/platform/ziplib/zipwrite.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

using namespace hb::ziptest;
namespace fs = std::filesystem;

namespace {

// Every writing operation on a zip with mode 0444 must return HB_ZE_CREAT with exactly one error
// message naming the zip, and leave its bytes, its mode and its folder unchanged.
TEST(ReadOnlyZip, EveryWriterRefusesAndNothingChanges)
{
    const std::string dir = makeTempFolder();
    writeFile(dir + "/src/a.txt", "a");
    writeFile(dir + "/src/b.txt", "b");
    writeFile(dir + "/new/c.txt", "c");
    const std::string zip = dir + "/ro.zip";
    {
        Zip z;
        z.setZip(zip);
        z.setItems("\"" + dir + "/src/*.*\"");
        z.c.wZipSubOptions = HB_ZSO_RELATIVEPATH;
        ASSERT_EQ(z.run(HB_OP_ADD), 0) << z.allText();
    }
    // 0444 clears the owner's write bit, which the writers check.
    ASSERT_EQ(chmod(zip.c_str(), 0444), 0);
    const std::string before = readFile(zip);
    struct Case
    {
        const char *title;
        int operation;
        unsigned options;
        const char *items;
    };
    // Kept in a named string because the table stores pointers into its buffer.
    const std::string add = "\"" + dir + "/new/c.txt\"";
    const Case cases[] = {
        {"delete", HB_OP_DELETE, 0, "\"a.txt\""},
        {"add", HB_OP_ADD, 0, add.c_str()},
        {"add, growing", HB_OP_ADD, HB_OPT_GROW_EXISTING, add.c_str()},
        {"add to an existing zip", HB_OP_ADD_EXISTING, 0, add.c_str()},
        {"bring up to date", HB_OP_UPDATE, 0, add.c_str()},
        {"comment", HB_OP_ADD_EXISTING, HB_OPT_ADD_COMMENT, ""},
        {"comment, growing", HB_OP_ADD_EXISTING, HB_OPT_ADD_COMMENT | HB_OPT_GROW_EXISTING, ""},
        {"First-Aid", HB_OP_ADD_EXISTING, HB_OPT_FIX, ""},
        {"Surgery", HB_OP_ADD_EXISTING, HB_OPT_FIX_HARDER, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        Zip z;
        z.setZip(zip);
        z.setItems(c.items);
        // Set for every case so the comment operations have text to write.
        z.setComment("a new comment");
        z.c.Options = c.options;
        EXPECT_EQ(z.run(c.operation), HB_ZE_CREAT) << z.allText();
        ASSERT_EQ(z.errors().size(), 1u) << z.allText();
        EXPECT_EQ(z.errors()[0].number, HB_MSG_ERROR);
        EXPECT_NE(z.errors()[0].text.find(zip + " is read-only"), std::string::npos) << z.allText();
        EXPECT_EQ(readFile(zip), before);
        struct stat st
        {
        };
        stat(zip.c_str(), &st);
        // Only the low 12 mode bits are compared, so a writer that changed permissions would fail
        // here.
        EXPECT_EQ(st.st_mode & 07777, 0444u);
    }
    // Only regular files count, so the src and new folders are skipped; a second file would mean a
    // temporary copy was left behind.
    size_t files = 0;
    for (const auto &e : fs::directory_iterator(dir))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1u); // the zip, nothing beside it
    chmod(zip.c_str(), 0644);
    removeTree(dir);
}

} // namespace
