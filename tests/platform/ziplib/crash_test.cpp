// SPDX-License-Identifier: GPL-3.0-or-later
// Writers killed half way (SIGKILL at a progress report, SIGXFSZ at an exact byte of the zip):
// the next operation of the library finds the zip as it was, First-Aid gets every old entry back
// without help, and nothing is left beside the zip.
#include "tests/platform/ziplib/zipcmdchild.h"
#include "tests/platform/ziplib/zipwrite.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

using namespace hb::ziptest;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> filesIn(const std::string &folder)
{
    std::vector<std::string> names;
    if (fs::is_directory(folder))
        for (const auto &e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool includes(const std::vector<std::string> &all, const std::vector<std::string> &part)
{
    return std::includes(all.begin(), all.end(), part.begin(), part.end());
}

constexpr const char *kPassword = "pw";

bool testsClean(const std::string &zip)
{
    return sh("unzip -tq -P " + std::string(kPassword) + " " + quote(zip) + " >/dev/null 2>&1") ==
           0;
}

class Crash : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = makeTempFolder();
        for (int i = 0; i < 12; ++i) {
            const std::string n = std::to_string(i);
            writeFile(m_dir + "/base/text" + n + ".txt",
                      std::string(size_t(2000 + 500 * i), char('a' + i)) + "\n");
            writeFile(m_dir + "/base/noise" + n + ".bin", randomBytes(20000 + 9000 * i, i + 1));
        }
        // Stored and larger than the writer's buffer together: the zip changes between reports.
        for (int i = 0; i < 3; ++i)
            writeFile(m_dir + "/more/m" + std::to_string(i) + ".bin", randomBytes(500000, 100 + i));
        writeFile(m_dir + "/more/note.txt", "note\n");
        writeFile(m_dir + "/late/late.txt", "late\n");
        // Encrypted entries too: their data cannot be decoded, so only their data descriptors
        // tell where they end once the directory is gone.
        for (int i = 0; i < 4; ++i)
            writeFile(m_dir + "/secret/s" + std::to_string(i) + ".bin",
                      randomBytes(30000 + 5000 * i, 50 + i));
        m_base = m_dir + "/base.zip";
        ASSERT_EQ(runZipcmd(addArgs(m_base, "base", false, 1)), 0);
        std::vector<std::string> secret = addArgs(m_base, "secret", false, 1);
        secret.push_back("--EncryptFlag");
        secret.push_back("--lpszEncryptCode=" + std::string(kPassword));
        ASSERT_EQ(runZipcmd(secret), 0);
        m_baseBytes = readFile(m_base);
        m_baseNames = unzipNames(m_base);
        m_work = m_dir + "/work";
        fs::create_directories(m_work);
        m_zip = m_work + "/g.zip";
    }
    void TearDown() override { removeTree(m_dir); }

    std::vector<std::string> addArgs(const std::string &zip, const std::string &folder, bool grow,
                                     int level = 0) const
    {
        std::vector<std::string> a = {"hbzip",
                                      "4",
                                      zip,
                                      "--lpszItemList=\"" + m_dir + "/" + folder + "/*.*\"",
                                      "--ZSO_RELATIVEPATH",
                                      "--CompFactor=" + std::to_string(level)};
        if (grow)
            a.push_back("--GrowExistingFlag");
        return a;
    }

    void freshZip()
    {
        fs::remove(m_zip);
        fs::copy_file(m_base, m_zip);
    }

    // After a writer died on m_zip: First-Aid on a copy (another file, which no journal names)
    // gets every old entry back, and the next operation of the library (next) finds the old zip.
    // Returns whether the writer had changed the zip before it died.
    bool checkAfterDeath(const std::vector<std::string> &next)
    {
        const bool changed = readFile(m_zip) != m_baseBytes;
        const std::string aid = m_work + "/aid.zip";
        fs::remove(aid);
        fs::copy_file(m_zip, aid);
        std::string out;
        EXPECT_EQ(runZipcmd({"hbzip", "3", aid, "--FixFlag"}, &out), 0) << out;
        EXPECT_TRUE(includes(unzipNames(aid), m_baseNames)) << out;
        EXPECT_TRUE(testsClean(aid));
        fs::remove(aid);

        EXPECT_EQ(runZipcmd(next, &out), 0) << out;
        if (next[0] == "hbunzip") {
            EXPECT_TRUE(readFile(m_zip) == m_baseBytes) << "the zip is not as it was";
        }
        EXPECT_TRUE(includes(unzipNames(m_zip), m_baseNames));
        EXPECT_TRUE(testsClean(m_zip));
        EXPECT_EQ(filesIn(m_work), std::vector<std::string>{"g.zip"});
        EXPECT_EQ(filesIn(growthJournalFolder()), std::vector<std::string>{});
        return changed;
    }

    std::string m_dir, m_base, m_baseBytes, m_work, m_zip;
    std::vector<std::string> m_baseNames;
};

TEST_F(Crash, GrowthKilledAtProgressReports)
{
    // Every third report of the run (it makes about fifty): the zip changes between them.
    int points = 0, changed = 0;
    for (int n = 1; n < 200; n += 3) {
        SCOPED_TRACE("killed at report " + std::to_string(n));
        freshZip();
        std::vector<std::string> args = addArgs(m_zip, "more", true);
        args.push_back("--holdAt=" + std::to_string(n));
        ZipcmdChild child(args);
        if (!child.waitForLine("held")) {
            EXPECT_EQ(child.finish(), 0) << child.output(); // past its last report
            break;
        }
        child.kill(SIGKILL);
        EXPECT_EQ(child.finish(), 128 + SIGKILL);
        ++points;
        // A reader is the next operation at odd points, a writer at even ones.
        if (n % 2)
            changed += checkAfterDeath({"hbunzip", "8", m_zip, "--TestFlag",
                                        "--lpszEncryptCode=" + std::string(kPassword)});
        else
            changed += checkAfterDeath(addArgs(m_zip, "late", true));
    }
    EXPECT_GE(points, 8);
    EXPECT_GE(changed, 2); // some deaths came after the zip began to change
}

TEST_F(Crash, GrowthKilledAtBytesOfTheZip)
{
    freshZip();
    ASSERT_EQ(runZipcmd(addArgs(m_zip, "more", true)), 0);
    const long long grown = (long long)fs::file_size(m_zip);
    const long long old = (long long)m_baseBytes.size();
    // Within the new entries, within the new directory, at its very end.
    std::vector<long long> limits;
    for (int i = 0; i < 12; ++i)
        limits.push_back(old + (grown - old) * i / 12 + 1 + 37 * i);
    for (long long cut : {grown - 200, grown - 30, grown - 1})
        limits.push_back(cut);
    for (size_t i = 0; i < limits.size(); ++i) {
        SCOPED_TRACE("the zip may not pass " + std::to_string(limits[i]) + " bytes");
        freshZip();
        ZipcmdChild child(addArgs(m_zip, "more", true), limits[i]);
        EXPECT_EQ(child.finish(), 128 + SIGXFSZ) << child.output();
        const bool changed =
            i % 2
                ? checkAfterDeath({"hbunzip", "1", m_zip})
                : checkAfterDeath({"hbzip", "3", m_zip, "--AddCommentFlag", "--lpszComment=after"});
        EXPECT_TRUE(changed);
    }
}

TEST_F(Crash, RewriteKilledLeavesNothingBesideTheZip)
{
    const std::vector<std::vector<std::string>> writers = {
        addArgs(m_zip, "more", false),
        {"hbzip", "2", m_zip, "--lpszItemList=\"text*.txt\""},
        {"hbzip", "3", m_zip, "--FixHarderFlag"},
    };
    for (const auto &writer : writers) {
        for (int n = 1; n < 8; ++n) {
            SCOPED_TRACE(writer[0] + " " + writer[1] + " " + writer.back() + " killed at report " +
                         std::to_string(n));
            freshZip();
            std::vector<std::string> args = writer;
            args.push_back("--holdAt=" + std::to_string(n));
            ZipcmdChild child(args);
            if (!child.waitForLine("held"))
                break;
            child.kill(SIGKILL);
            child.finish();
            EXPECT_TRUE(readFile(m_zip) == m_baseBytes);
            EXPECT_EQ(filesIn(m_work), std::vector<std::string>{"g.zip"});
        }
    }
}

TEST_F(Crash, LeftoversOfDeadWritersAreRemovedByTheNextWriter)
{
    freshZip();
    // Files of the naming a writer uses where unnamed files are not available.
    const std::string dead = m_work + "/.g.zip.hbzip-Ab12Cd";
    const std::string living = m_work + "/.g.zip.hbzip-Xy34Zw";
    const std::string otherZip = m_work + "/.h.zip.hbzip-Ab12Cd";
    const std::string notOurs = m_work + "/.g.zip.hbzip-Ab12Cd-notes";
    for (const std::string &f : {dead, living, otherZip, notOurs})
        writeFile(f, "x");
    // A living writer holds its file locked.
    const int fd = open(living.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    std::string out;
    EXPECT_EQ(runZipcmd({"hbzip", "2", m_zip, "--lpszItemList=\"text0.txt\""}, &out), 0) << out;
    close(fd);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(living));
    EXPECT_TRUE(fs::exists(otherZip));
    EXPECT_TRUE(fs::exists(notOurs));
}

TEST_F(Crash, AJournalThatDoesNotFitTheFileIsDropped)
{
    // Killed while its journal is written: the zip is not touched yet, and a journal cut short
    // is not applied.
    freshZip();
    {
        std::vector<std::string> args = addArgs(m_zip, "more", true);
        args.push_back("--holdAt=1");
        ZipcmdChild child(args);
        ASSERT_TRUE(child.waitForLine("held"));
        child.kill(SIGKILL);
        child.finish();
    }
    std::vector<std::string> journals = filesIn(growthJournalFolder());
    ASSERT_EQ(journals.size(), 1u);
    const std::string journal = growthJournalFolder() + "/" + journals[0];
    fs::resize_file(journal, fs::file_size(journal) / 2);
    std::string out;
    EXPECT_EQ(runZipcmd({"hbunzip", "1", m_zip}, &out), 0) << out;
    EXPECT_TRUE(readFile(m_zip) == m_baseBytes);
    EXPECT_EQ(filesIn(growthJournalFolder()), std::vector<std::string>{});

    // Killed half way, and then the file got other contents in place (the same inode): the
    // journal is not this content's, and the file stays as it is now.
    freshZip();
    {
        ZipcmdChild child(addArgs(m_zip, "more", true), (long long)m_baseBytes.size() + 600000);
        EXPECT_EQ(child.finish(), 128 + SIGXFSZ) << child.output();
    }
    ASSERT_EQ(filesIn(growthJournalFolder()).size(), 1u);
    struct stat before
    {
    }, after{};
    stat(m_zip.c_str(), &before);
    const std::string other = m_dir + "/other.zip";
    ASSERT_EQ(runZipcmd(addArgs(other, "late", false)), 0);
    fs::copy_file(other, m_zip, fs::copy_options::overwrite_existing);
    stat(m_zip.c_str(), &after);
    ASSERT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(runZipcmd({"hbunzip", "1", m_zip}, &out), 0) << out;
    EXPECT_TRUE(readFile(m_zip) == readFile(other));
    EXPECT_EQ(filesIn(growthJournalFolder()), std::vector<std::string>{});
}

TEST_F(Crash, GrowthWithoutAStateFolderRewritesInstead)
{
    freshZip();
    const std::string blocker = m_dir + "/not-a-folder";
    writeFile(blocker, "");
    const char *saved = std::getenv("XDG_STATE_HOME");
    const std::string restore = saved ? saved : "";
    setenv("XDG_STATE_HOME", (blocker + "/state").c_str(), 1);
    struct stat before
    {
    }, after{};
    stat(m_zip.c_str(), &before);
    std::string out;
    const int rc = runZipcmd(addArgs(m_zip, "late", true), &out);
    if (saved)
        setenv("XDG_STATE_HOME", restore.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(rc, 0) << out;
    stat(m_zip.c_str(), &after);
    EXPECT_NE(before.st_ino, after.st_ino); // a new file took the zip's place
    std::vector<std::string> expected = m_baseNames;
    expected.push_back("late.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(unzipNames(m_zip), expected);
    EXPECT_EQ(peersAccept(m_zip, kPassword), "");
}

} // namespace
