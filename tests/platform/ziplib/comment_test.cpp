// SPDX-License-Identifier: GPL-3.0-or-later
// A new comment alone is written in place: the zip keeps its inode and every byte in front of its
// directory, the comment reads back, and a cancel, a writer killed half way or a comment that is
// too long leaves the zip as it was (the next operation puts back the old end from the journal).
#include "tests/platform/ziplib/zipcmdchild.h"
#include "tests/platform/ziplib/zipwrite.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

using namespace hb::ziptest;
namespace fs = std::filesystem;

namespace {

bool noJournalLeft()
{
    return !fs::is_directory(growthJournalFolder()) || fs::is_empty(growthJournalFolder());
}

std::string commentOf(const std::string &zip)
{
    Unzip u;
    u.setZip(zip);
    if (u.run(HB_OP_COMMENT_SIZE) != 0)
        return "<unreadable>";
    std::vector<char> buf(size_t(u.c.count) + 1);
    u.c.lpszReturnString = buf.data();
    u.c.returnStringSize = buf.size();
    if (u.run(HB_OP_COMMENT) != 0)
        return "<unreadable>";
    return buf.data();
}

ino_t inodeOf(const std::string &path)
{
    struct stat st
    {
    };
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Where the central directory starts: the end record's offset (no Zip64 in these zips).
size_t directoryStart(const std::string &bytes)
{
    const size_t end = bytes.rfind(std::string("PK\5\6", 4));
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data() + end + 16);
    return size_t(p[0]) | size_t(p[1]) << 8 | size_t(p[2]) << 16 | size_t(p[3]) << 24;
}

struct Fixture
{
    const char *what;
    std::string bytes;
    size_t front; // bytes that must never change: everything before the directory
};

class Comment : public ::testing::Test
{
protected:
    void SetUp() override { m_dir = makeTempFolder(); }
    void TearDown() override { removeTree(m_dir); }

    std::vector<Fixture> fixtures() const
    {
        const std::string plain = buildZip({storedEntry("a.txt", "alpha\n"),
                                            deflatedEntry("d/b.txt", std::string(9000, 'b')),
                                            storedEntry("noise.bin", randomBytes(70000, 3))},
                                           "old comment");
        // A self-extractor whose offsets count from the archive (not adjusted).
        const std::string program = "\x7f"
                                    "ELF" +
                                    randomBytes(4000, 9);
        return {{"a plain zip", plain, directoryStart(plain)},
                {"a program in front", program + plain, program.size() + directoryStart(plain)},
                {"a zip without entries", buildZip({}), 0}};
    }

    std::string m_dir;
};

TEST_F(Comment, IsWrittenInPlaceAndReadsBack)
{
    const std::string comment = "Grüße\r\nsecond line";
    for (const Fixture &f : fixtures()) {
        for (unsigned grow : {0u, unsigned(HB_OPT_GROW_EXISTING)}) {
            SCOPED_TRACE(std::string(f.what) + (grow ? ", GrowExistingFlag" : ""));
            const std::string zip = m_dir + "/c.zip";
            writeFile(zip, f.bytes);
            const ino_t inode = inodeOf(zip);
            Zip c;
            c.setZip(zip);
            c.c.Options = HB_OPT_ADD_COMMENT | grow;
            c.setComment(comment);
            ASSERT_EQ(c.run(HB_OP_ADD_EXISTING), 0) << c.allText();
            const std::string after = readFile(zip);
            EXPECT_EQ(inodeOf(zip), inode);
            EXPECT_TRUE(after.compare(0, f.front, f.bytes, 0, f.front) == 0);
            EXPECT_EQ(commentOf(zip), comment);
            ASSERT_FALSE(c.major.empty());
            EXPECT_EQ(c.major.back().second, 100);
            if (f.front > 0) {
                EXPECT_EQ(peersAccept(zip), "") << f.what;
            }
            EXPECT_TRUE(noJournalLeft());
            EXPECT_EQ(fs::directory_iterator(m_dir)->path().filename(), "c.zip");
        }
    }
}

TEST_F(Comment, CancelAndRefusalLeaveTheZipAsItWas)
{
    for (const Fixture &f : fixtures()) {
        SCOPED_TRACE(f.what);
        const std::string zip = m_dir + "/c.zip";
        writeFile(zip, f.bytes);
        Zip c;
        c.setZip(zip);
        c.c.Options = HB_OPT_ADD_COMMENT;
        c.setComment(std::string(5000, 'n'));
        c.cancelMajor = [](int) { return true; };
        EXPECT_EQ(c.run(HB_OP_ADD_EXISTING), HB_ZE_ABORT);
        EXPECT_TRUE(readFile(zip) == f.bytes);

        Zip big;
        big.setZip(zip);
        big.c.Options = HB_OPT_ADD_COMMENT;
        big.setComment(std::string(65536, 'x'));
        EXPECT_EQ(big.run(HB_OP_ADD_EXISTING), HB_ZE_NOTE);
        ASSERT_EQ(big.errors().size(), 1u);
        EXPECT_NE(big.errors()[0].text.find("65,535"), std::string::npos);
        EXPECT_TRUE(readFile(zip) == f.bytes);
        EXPECT_TRUE(noJournalLeft());
    }
}

// Killed with its new end half written (at an exact byte of the zip) or written and not yet
// committed (held at its one report): the next operation of either library finds the old zip.
TEST_F(Comment, AWriterKilledHalfWayLeavesTheOldZip)
{
    const Fixture f = fixtures()[1];
    const std::string zip = m_dir + "/c.zip";
    const std::vector<std::string> write = {"hbzip", "3", zip, "--AddCommentFlag",
                                            "--lpszComment=" + std::string(3000, 'k')};
    const long long size = (long long)f.bytes.size();
    struct Death
    {
        long long limit; // RLIMIT_FSIZE, or -1 to kill at the held report
        std::vector<std::string> next;
    };
    const std::vector<Death> deaths = {
        {size + 1, {"hbunzip", "1", zip}},
        {size + 1500, {"hbzip", "3", zip, "--AddCommentFlag", "--lpszComment=later"}},
        {-1, {"hbunzip", "8", zip, "--TestFlag"}},
    };
    // The run's last progress report comes with the new end written and not yet committed.
    writeFile(zip, f.bytes);
    std::string counted;
    std::vector<std::string> counting = write;
    counting.push_back("--progress");
    ASSERT_EQ(runZipcmd(counting, &counted), 0) << counted;
    int reports = 0;
    for (size_t at = 0; (at = counted.find('\n', at)) != std::string::npos; ++at)
        reports +=
            counted.compare(at + 1, 6, "major ") == 0 || counted.compare(at + 1, 6, "minor ") == 0;
    reports += counted.compare(0, 6, "major ") == 0 || counted.compare(0, 6, "minor ") == 0;
    ASSERT_GT(reports, 0);
    for (const Death &d : deaths) {
        SCOPED_TRACE("limit " + std::to_string(d.limit) + ", then " + d.next[0]);
        writeFile(zip, f.bytes);
        if (d.limit < 0) {
            std::vector<std::string> args = write;
            args.push_back("--holdAt=" + std::to_string(reports));
            ZipcmdChild child(args);
            ASSERT_TRUE(child.waitForLine("held")) << child.output();
            EXPECT_FALSE(readFile(zip) == f.bytes); // the new end is there, not committed
            child.kill(SIGKILL);
            EXPECT_EQ(child.finish(), 128 + SIGKILL);
        } else {
            ZipcmdChild child(write, d.limit);
            EXPECT_EQ(child.finish(), 128 + SIGXFSZ) << child.output();
        }
        EXPECT_FALSE(noJournalLeft());
        std::string out;
        EXPECT_EQ(runZipcmd(d.next, &out), 0) << out;
        if (d.next[0] == "hbunzip")
            EXPECT_TRUE(readFile(zip) == f.bytes);
        else
            EXPECT_EQ(commentOf(zip), "later");
        EXPECT_TRUE(noJournalLeft());
    }
}

} // namespace
