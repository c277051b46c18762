// SPDX-License-Identifier: GPL-3.0-or-later
// Writers and readers of one zip in separate processes (zipcmd children): the first is held
// mid-way while it holds the zip, the second starts, and then the first is let go. One writer at
// a time, no entry lost, no reader sees a half-written zip.
#include "tests/platform/ziplib/zipcmdchild.h"
#include "tests/platform/ziplib/zipwrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

using namespace hb::ziptest;
namespace fs = std::filesystem;

namespace {

// These are the operations a child process runs on the zip. Add and AddGrow differ only in whether
// --GrowExistingFlag is passed, Delete removes d.txt, and Repair runs with --FixFlag.
enum class Kind { Add, AddGrow, Delete, Repair };

// Gives the label used in SCOPED_TRACE, or an empty string for a value outside the enum.
const char *kindName(Kind k)
{
    switch (k) {
    case Kind::Add:
        return "add";
    case Kind::AddGrow:
        return "add-grow";
    case Kind::Delete:
        return "delete";
    case Kind::Repair:
        return "repair";
    }
    return "";
}

// The entry names go into a set, so comparisons ignore their order.
std::set<std::string> namesOf(const std::string &zip)
{
    const std::vector<std::string> v = unzipNames(zip);
    return {v.begin(), v.end()};
}

class Concurrency : public ::testing::Test
{
protected:
    // Sets up a base folder of ten files, including d.txt, which every Delete removes, and a
    // 300000-byte file. Folders one and two each get a 900000-byte file, so an add takes a while,
    // and a small one. base.zip is built from the base folder before any test runs.
    void SetUp() override
    {
        m_dir = makeTempFolder();
        for (int i = 0; i < 8; ++i)
            writeFile(m_dir + "/base/b" + std::to_string(i) + ".txt",
                      "base file " + std::to_string(i) + "\n");
        writeFile(m_dir + "/base/d.txt", "to be deleted\n");
        writeFile(m_dir + "/base/big.bin", randomBytes(300000, 1));
        // The files each writer adds: one large enough to take a while, one small.
        for (const char *who : {"one", "two"}) {
            // Seeding randomBytes with who[0] makes the two big files differ.
            writeFile(m_dir + "/" + who + "/" + who + "-big.bin", randomBytes(900000, who[0]));
            writeFile(m_dir + "/" + who + "/" + who + ".txt", std::string(who) + "\n");
        }
        m_base = m_dir + "/base.zip";
        ASSERT_EQ(runZipcmd(addArgs(m_base, "base", false)), 0);
    }
    void TearDown() override { removeTree(m_dir); }

    // Builds the command line for both add kinds. The item list is a quoted wildcard over a folder
    // under m_dir, --ZSO_RELATIVEPATH is passed, and --GrowExistingFlag is appended only when grow
    // is true.
    std::vector<std::string> addArgs(const std::string &zip, const std::string &folder,
                                     bool grow) const
    {
        std::vector<std::string> a = {"hbzip",
                                      "4",
                                      zip,
                                      "--lpszItemList=\"" + m_dir + "/" + folder + "/*.*\"",
                                      "--ZSO_RELATIVEPATH",
                                      "--CompFactor=1"};
        if (grow)
            a.push_back("--GrowExistingFlag");
        return a;
    }

    // Only the add kinds use folder. Delete always targets d.txt and Repair takes no item list.
    std::vector<std::string> argsOf(Kind k, const std::string &zip, const std::string &folder)
    {
        switch (k) {
        case Kind::Add:
            return addArgs(zip, folder, false);
        case Kind::AddGrow:
            return addArgs(zip, folder, true);
        case Kind::Delete:
            return {"hbzip", "2", zip, "--lpszItemList=\"d.txt\""};
        case Kind::Repair:
            return {"hbzip", "3", zip, "--FixFlag"};
        }
        return {};
    }

    // Returns the bare file names of a folder, which serve as the expected entry names for the
    // files an add put in.
    std::set<std::string> namesIn(const std::string &folder)
    {
        std::set<std::string> s;
        for (const auto &e : fs::directory_iterator(m_dir + "/" + folder))
            s.insert(e.path().filename().string());
        return s;
    }

    std::string m_dir, m_base;
};

// For each ordered pair, a fresh copy of base.zip is used. The first child is held while it holds
// the zip, and the second child must report that it is waiting. Only after that is the first child
// released. Both must then exit with 0, and the zip must hold exactly the expected names and be
// accepted by other zip tools.
TEST_F(Concurrency, SecondWriterWaitsAndBothWritersEntriesArePresent)
{
    struct Case
    {
        Kind first, second;
    };
    const Case cases[] = {{Kind::AddGrow, Kind::AddGrow}, {Kind::Add, Kind::Delete},
                          {Kind::Delete, Kind::Add},      {Kind::Delete, Kind::AddGrow},
                          {Kind::AddGrow, Kind::Delete},  {Kind::Repair, Kind::Add},
                          {Kind::Add, Kind::Repair},      {Kind::Repair, Kind::AddGrow}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(kindName(c.first)) + " then " + kindName(c.second));
        const std::string zip = m_dir + "/z.zip";
        const std::string release = m_dir + "/release";
        // Removes the release file left by the previous case so the new first child stays held
        // instead of running straight through.
        fs::remove(release);
        fs::copy_file(m_base, zip, fs::copy_options::overwrite_existing);
        // The expected names are the base names, minus d.txt if either child deletes it, plus
        // folder one's files if the first child adds and folder two's if the second does. Repair
        // adds nothing.
        std::set<std::string> expected = namesOf(zip);
        for (Kind k : {c.first, c.second}) {
            if (k == Kind::Delete)
                expected.erase("d.txt");
        }
        if (c.first == Kind::Add || c.first == Kind::AddGrow)
            for (const std::string &n : namesIn("one"))
                expected.insert(n);
        if (c.second == Kind::Add || c.second == Kind::AddGrow)
            for (const std::string &n : namesIn("two"))
                expected.insert(n);

        // Held at its third progress report: well inside its work, holding the zip.
        std::vector<std::string> a = argsOf(c.first, zip, "one");
        // The add kinds are held at their third progress report, while delete and repair are held
        // at their first.
        a.push_back("--holdAt=" +
                    std::string(c.first == Kind::Add || c.first == Kind::AddGrow ? "3" : "1"));
        a.push_back("--releaseOn=" + release);
        ZipcmdChild first(a);
        ASSERT_TRUE(first.waitForLine("held")) << first.output();
        std::vector<std::string> b = argsOf(c.second, zip, "two");
        b.push_back("--progress");
        ZipcmdChild second(b);
        // The second child must reach this report before the release, which shows that it blocked
        // instead of writing alongside the first.
        ASSERT_TRUE(second.waitForLine("minor 0 Waiting: " + zip)) << second.output();
        // Creating the file named by --releaseOn lets the held child continue.
        writeFile(release, "");
        EXPECT_EQ(first.finish(), 0) << first.output();
        EXPECT_EQ(second.finish(), 0) << second.output();
        EXPECT_EQ(namesOf(zip), expected);
        EXPECT_EQ(peersAccept(zip), "");
    }
}

// Neither child finds the zip when it starts. The first one builds the zip, while the second
// creates it and finishes before the first is released. The zip must end up with both folders'
// files and none of base's.
TEST_F(Concurrency, TwoWritersCreatingOneZipBothLand)
{
    for (bool grow : {false, true}) {
        SCOPED_TRACE(grow ? "the later one grows" : "the later one rewrites");
        const std::string zip = m_dir + "/new.zip";
        const std::string release = m_dir + "/release";
        // Each round begins with no zip and no release file.
        fs::remove(zip);
        fs::remove(release);
        // The first builds its new zip and is held before publishing it; the second creates
        // the zip meanwhile; the first must then add to that zip, not replace it.
        std::vector<std::string> a = addArgs(zip, "one", grow);
        a.push_back("--holdAt=3");
        a.push_back("--releaseOn=" + release);
        ZipcmdChild first(a);
        ASSERT_TRUE(first.waitForLine("held")) << first.output();
        std::string out;
        ASSERT_EQ(runZipcmd(addArgs(zip, "two", false), &out), 0) << out;
        writeFile(release, "");
        EXPECT_EQ(first.finish(), 0) << first.output();
        std::set<std::string> expected = namesIn("one");
        for (const std::string &n : namesIn("two"))
            expected.insert(n);
        EXPECT_EQ(namesOf(zip), expected);
        EXPECT_EQ(peersAccept(zip), "");
    }
    // Nothing of ours is left beside the zip.
    for (const auto &e : fs::directory_iterator(m_dir))
        EXPECT_EQ(e.path().filename().string().find(".hbzip-"), std::string::npos) << e.path();
}

// Two readers start while a growing writer is held. Both must report waiting, and once released,
// both must see the grown zip, not the old one.
TEST_F(Concurrency, ReaderStartedDuringGrowthWaitsAndSeesTheNewZip)
{
    const std::string zip = m_dir + "/r.zip";
    const std::string release = m_dir + "/release";
    fs::copy_file(m_base, zip);
    std::vector<std::string> a = addArgs(zip, "one", true);
    a.push_back("--holdAt=3");
    a.push_back("--releaseOn=" + release);
    ZipcmdChild writer(a);
    ASSERT_TRUE(writer.waitForLine("held")) << writer.output();
    ZipcmdChild lister({"hbunzip", "1", zip, "--list", "--progress"});
    ZipcmdChild tester({"hbunzip", "8", zip, "--TestFlag", "--progress"});
    ASSERT_TRUE(lister.waitForLine("minor 0 Waiting: " + zip)) << lister.output();
    ASSERT_TRUE(tester.waitForLine("minor 0 Waiting: " + zip)) << tester.output();
    writeFile(release, "");
    EXPECT_EQ(writer.finish(), 0) << writer.output();
    EXPECT_EQ(lister.finish(), 0) << lister.output();
    EXPECT_EQ(tester.finish(), 0) << tester.output();
    // The lister's count must equal base.zip's entries plus folder one's files, and one-big.bin
    // must appear in its listing.
    const size_t total = namesOf(m_base).size() + namesIn("one").size();
    EXPECT_NE(lister.output().find("count " + std::to_string(total) + "\n"), std::string::npos)
        << lister.output();
    EXPECT_NE(lister.output().find("name one-big.bin\n"), std::string::npos) << lister.output();
    EXPECT_NE(tester.output().find("message 3 box 0 " + std::to_string(total) + " 0"),
              std::string::npos)
        << tester.output();
}

// A holder is held at its first report: a growing writer in one round, a testing reader in the
// other. Each attempt runs with --NoWaitFlag and must answer at once without printing "Waiting: ".
TEST_F(Concurrency, NoWaitAnswersBusyWhileTheZipIsHeld)
{
    const std::string zip = m_dir + "/n.zip";
    const std::string release = m_dir + "/release";
    fs::copy_file(m_base, zip);
    struct Attempt
    {
        std::vector<std::string> args;
        bool writes;
    };
    const Attempt attempts[] = {
        {{"hbzip", "2", zip, "--lpszItemList=\"d.txt\""}, true},
        {addArgs(zip, "two", true), true},
        {addArgs(zip, "two", false), true},
        {{"hbzip", "3", zip, "--FixFlag"}, true},
        {{"hbzip", "3", zip, "--AddCommentFlag", "--lpszComment=c"}, true},
        {{"hbunzip", "1", zip}, false},
        {{"hbunzip", "6", zip}, false},
        {{"hbunzip", "8", zip, "--TestFlag"}, false},
    };
    for (bool heldByWriter : {true, false}) {
        SCOPED_TRACE(heldByWriter ? "a writer holds the zip" : "a reader holds the zip");
        fs::remove(release);
        std::vector<std::string> holder =
            heldByWriter ? addArgs(zip, "one", true)
                         : std::vector<std::string>{"hbunzip", "8", zip, "--TestFlag"};
        holder.push_back("--holdAt=1");
        holder.push_back("--releaseOn=" + release);
        ZipcmdChild h(holder);
        ASSERT_TRUE(h.waitForLine("held")) << h.output();
        const std::string before = readFile(zip);
        for (const Attempt &t : attempts) {
            std::vector<std::string> args = t.args;
            args.push_back("--NoWaitFlag");
            std::string out;
            // Readers share the zip with a reader; everything else is busy.
            const int expected = heldByWriter || t.writes ? HB_ZE_BUSY : HB_ZE_OK;
            EXPECT_EQ(runZipcmd(args, &out), expected)
                << t.args[0] << " " << t.args[1] << ": " << out;
            EXPECT_EQ(out.find("Waiting: "), std::string::npos) << out;
        }
        EXPECT_EQ(readFile(zip), before);
        writeFile(release, "");
        // The holder must still finish cleanly after the refused attempts.
        EXPECT_EQ(h.finish(), 0) << h.output();
    }
}

} // namespace
