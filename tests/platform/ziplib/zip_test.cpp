// SPDX-License-Identifier: GPL-3.0-or-later
// The writer, libhbzip32.so: what each operation and option writes, judged by the peers
// (unzip -t, 7zz t, Python's zipfile, bsdtar) and by extracting to the same bytes; and that a
// cancel or a failure never leaves a broken archive.
#include "tests/platform/ziplib/zipwrite.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

using namespace hb::ziptest;
namespace fs = std::filesystem;

namespace {

// The sample tree plus what only a writer meets: a symbolic link and a dot file.
std::string writerTree()
{
    // Drives the writer through Zip objects. A test names the archive and the items, sets fields
    // in c, and calls run with an operation; it then judges the archive by its stored names, by
    // peersAccept returning an empty string, by extracting with unzip and comparing trees, or by
    // walking members with Unzip (HB_OP_COUNT, then HB_OP_NEXT_MEMBER once per member). writerTree
    // and bulkTree build their trees once per process and cache the folder in a function static.
    // Tests that expect a cancel or a failure read the archive bytes first and require the same
    // bytes afterwards.
    static std::string root;
    if (!root.empty())
        return root;
    root = makeTempFolder() + "/wtree";
    // The copy follows the sample tree as it is; the link and the dot file are added only to this
    // copy.
    fs::copy(sampleTree(), root, fs::copy_options::recursive);
    // The target is relative and is the 10 bytes readme.txt, the size a stored link entry is later
    // checked against.
    fs::create_symlink("readme.txt", root + "/link-to-readme");
    writeFile(root + "/.dotfile", "hidden\n");
    return root;
}

bool contains(const std::vector<std::string> &v, const std::string &s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

// LC_ALL=C.UTF-8 lets unzip create the UTF-8 names unchanged. The exit status and output are
// dropped, so a failed extraction shows up only as a mismatch in the later comparison.
std::string extractWithUnzip(const std::string &zip, const std::string &password = {})
{
    const std::string out = makeTempFolder();
    sh("LC_ALL=C.UTF-8 unzip -qq " +
       (password.empty() ? std::string() : "-P " + quote(password) + " ") + quote(zip) + " -d " +
       quote(out) + " >/dev/null 2>&1");
    return out;
}

struct InteropCase
{
    std::string title;
    unsigned compFactor = 5;
    std::string password;
    std::string suffixes;
    unsigned options = HB_OPT_RECURSE;
    unsigned sub = HB_ZSO_RELATIVEPATH;
    bool sameTree = true; // extracting gives the tree back (without its dot file)
};

// Positional builder whose defaults match the struct's, so each table row below names only what
// differs.
InteropCase interop(const std::string &title, unsigned compFactor = 5,
                    const std::string &password = {}, const std::string &suffixes = {},
                    unsigned options = HB_OPT_RECURSE, unsigned sub = HB_ZSO_RELATIVEPATH,
                    bool sameTree = true)
{
    InteropCase c;
    c.title = title;
    c.compFactor = compFactor;
    c.password = password;
    c.suffixes = suffixes;
    c.options = options;
    c.sub = sub;
    c.sameTree = sameTree;
    return c;
}

class ZipInterop : public ::testing::TestWithParam<InteropCase>
{
};

TEST_P(ZipInterop, PeersAcceptAndTreeComesBack)
{
    const InteropCase &tc = GetParam();
    const std::string tree = writerTree();
    const std::string zip = makeTempFolder() + "/out.zip";
    Zip z;
    z.setZip(zip);
    z.setItems("\"" + tree + "/*.*\"");
    z.c.CompFactor = tc.compFactor;
    z.c.Options = tc.options;
    z.c.wZipSubOptions = tc.sub;
    if (!tc.password.empty())
        z.setPassword(tc.password);
    if (!tc.suffixes.empty())
        z.setSuffixes(tc.suffixes);
    ASSERT_EQ(z.run(HB_OP_ADD), 0) << z.allText();
    EXPECT_TRUE(z.errors().empty()) << z.allText();
    EXPECT_EQ(peersAccept(zip, tc.password), "");
    if (tc.sameTree) {
        const std::string out = extractWithUnzip(zip, tc.password);
        const std::string expected = makeTempFolder() + "/wtree";
        // copy_symlinks keeps link-to-readme a link in the expected tree, as the archive stores
        // it.
        fs::copy(tree, expected, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        // The dot file is not archived without HB_OPT_INCLUDE_SYS_HIDDEN, so it is left out of the
        // expected tree.
        fs::remove(expected + "/.dotfile");
        EXPECT_EQ(compareTrees(expected, out), "");
    }
}

// Each title becomes the test's name. The last three cases change the stored names, so sameTree is
// false and only the peers judge them. One password holds a space and non-ASCII bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, ZipInterop,
    ::testing::Values(interop("level5"), interop("level1", 1), interop("level9", 9),
                      interop("stored", 0), interop("suffixes", 5, "", ".TXT;.bin"),
                      interop("encrypted", 5, "pa ss\xC3\xA9"),
                      interop("encrypted_stored", 0, "secret"),
                      interop("no_folder_names", 5, "", "",
                              HB_OPT_RECURSE | HB_OPT_NO_DIRECTORY_NAMES, HB_ZSO_RELATIVEPATH,
                              false),
                      interop("full_paths", 5, "", "", HB_OPT_RECURSE, 0, false),
                      interop("dos_names", 5, "", "", HB_OPT_RECURSE,
                              HB_ZSO_RELATIVEPATH | HB_ZSO_MANGLELONGNAMES, false)),
    [](const auto &info) { return info.param.title; });

// Unlike the large tests, options default to 0 (no recursion) and the format is not quiet, so the
// writer's messages are kept.
Zip zipOf(const std::string &zip, const std::string &items, unsigned options = 0,
          unsigned sub = HB_ZSO_RELATIVEPATH)
{
    Zip z;
    z.setZip(zip);
    z.setItems(items);
    z.c.Options = options;
    z.c.wZipSubOptions = sub;
    return z;
}

TEST(ZipNames, StoredNamesFollowTheOptions)
{
    const std::string tree = writerTree();
    const std::string dir = makeTempFolder();
    struct Case
    {
        unsigned options, sub;
        std::vector<std::string> present, absent;
    };
    // With sub set to 0, stored names are the full source path without its leading slash.
    const std::string full = tree.substr(1);
    const std::vector<Case> cases = {
        {HB_OPT_RECURSE,
         HB_ZSO_RELATIVEPATH,
         {"readme.txt", "data/", "data/deep/er/nested.txt", "emptyfolder/", "empty.dat",
          "caf\xC3\xA9 \xE2\x82\xAC.txt", "link-to-readme"},
         {".dotfile", "wtree/readme.txt"}},
        {0, HB_ZSO_RELATIVEPATH, {"readme.txt", "empty.dat"}, {"data/text.txt", "data/"}},
        {HB_OPT_RECURSE | HB_OPT_INCLUDE_SYS_HIDDEN, HB_ZSO_RELATIVEPATH, {".dotfile"}, {}},
        {HB_OPT_RECURSE,
         0,
         {full + "/readme.txt", full + "/data/deep/er/nested.txt"},
         {"readme.txt"}},
        {HB_OPT_RECURSE | HB_OPT_NO_DIRECTORY_NAMES,
         HB_ZSO_RELATIVEPATH,
         {"nested.txt", "text.txt", "readme.txt"},
         {"data/", "data/text.txt"}},
        {HB_OPT_RECURSE,
         HB_ZSO_RELATIVEPATH | HB_ZSO_MANGLELONGNAMES,
         {"README.TXT", "DATA/DEEP/ER/NESTED.TXT", "EMPTYF~1/", "LINK-T~1"},
         {"readme.txt"}},
    };
    int n = 0;
    for (const Case &c : cases) {
        // n is raised before any failure message, so messages number the cases from 1.
        const std::string zip = dir + "/n" + std::to_string(n++) + ".zip";
        Zip z = zipOf(zip, "\"" + tree + "/*.*\"", c.options, c.sub);
        ASSERT_EQ(z.run(HB_OP_ADD), 0) << z.allText();
        const std::vector<std::string> names = zipNames(zip);
        for (const std::string &p : c.present)
            EXPECT_TRUE(contains(names, p)) << "case " << n << " lacks " << p;
        for (const std::string &a : c.absent)
            EXPECT_FALSE(contains(names, a)) << "case " << n << " has " << a;
    }
}

TEST(ZipNames, LinksAreStoredAsLinksAndUtf8NamesFlagged)
{
    const std::string zip = makeTempFolder() + "/l.zip";
    Zip z = zipOf(zip, "\"" + writerTree() + "/*.*\"", HB_OPT_RECURSE);
    ASSERT_EQ(z.run(HB_OP_ADD), 0);
    Unzip u;
    u.setZip(zip);
    ASSERT_EQ(u.run(HB_OP_COUNT), 0);
    bool sawLink = false, sawUtf8 = false;
    for (int64_t i = 0; i < u.c.count; ++i) {
        ASSERT_EQ(u.run(HB_OP_NEXT_MEMBER), 0);
        const std::string name = u.c.memberName;
        // Two bytes read low byte first from fixed offsets in memberInfo. The mode is compared
        // against the POSIX file-type bits, where 0120000 is a symbolic link.
        const unsigned mode = u.c.memberInfo[300] | u.c.memberInfo[301] << 8;
        const unsigned flags = u.c.memberInfo[12] | u.c.memberInfo[13] << 8;
        if (name == "link-to-readme") {
            sawLink = true;
            EXPECT_EQ(mode & 0170000, 0120000u);
            EXPECT_EQ(u.c.memberSize, 10u); // "readme.txt"
        }
        if (name == "caf\xC3\xA9 \xE2\x82\xAC.txt") {
            sawUtf8 = true;
            // 0x0800 is the zip general-purpose flag for UTF-8 names; the plain ASCII name below
            // must not carry it.
            EXPECT_TRUE(flags & 0x0800);
        }
        if (name == "readme.txt") {
            EXPECT_FALSE(flags & 0x0800);
        }
    }
    EXPECT_TRUE(sawLink);
    EXPECT_TRUE(sawUtf8);
}

TEST(ZipNames, InvalidUtf8NameStoredAsBytesWithoutFlag)
{
    const std::string dir = makeTempFolder();
    // A lone 0xE9 byte is not valid UTF-8, so the name cannot be flagged as UTF-8.
    writeFile(dir + "/src/caf\xE9.txt", "latin-1 name\n");
    const std::string zip = dir + "/b.zip";
    Zip z = zipOf(zip, "\"" + dir + "/src/*.*\"");
    ASSERT_EQ(z.run(HB_OP_ADD), 0) << z.allText();
    const std::string bytes = readFile(zip);
    // The name is found as raw bytes in the file, so it was stored unchanged.
    EXPECT_NE(bytes.find("caf\xE9.txt"), std::string::npos);
    EXPECT_EQ(peersAccept(zip), "");
}

TEST(ZipNames, SameNameTwiceWithoutFoldersKeepsTheFirst)
{
    const std::string dir = makeTempFolder();
    writeFile(dir + "/src/a/same.txt", "first\n");
    writeFile(dir + "/src/b/same.txt", "second\n");
    const std::string zip = dir + "/s.zip";
    Zip z = zipOf(zip, "\"" + dir + "/src/*.*\"", HB_OPT_RECURSE | HB_OPT_NO_DIRECTORY_NAMES);
    ASSERT_EQ(z.run(HB_OP_ADD), 0);
    EXPECT_EQ(zipNames(zip), std::vector<std::string>{"same.txt"});
    // The skipped second file is named in the writer's messages.
    EXPECT_NE(z.allText().find("src/b/same.txt"), std::string::npos) << z.allText();
    const std::string out = extractWithUnzip(zip);
    EXPECT_EQ(readFile(out + "/same.txt"), "first\n");
}

TEST(ZipOperations, AddReplacesSameNameAndKeepsTheRest)
{
    const std::string dir = makeTempFolder();
    writeFile(dir + "/src/a.txt", "one\n");
    writeFile(dir + "/src/b.txt", "two\n");
    const std::string zip = dir + "/o.zip";
    Zip z = zipOf(zip, "\"" + dir + "/src/*.*\"");
    ASSERT_EQ(z.run(HB_OP_ADD), 0);
    writeFile(dir + "/other/a.txt", "replaced\n");
    writeFile(dir + "/other/c.txt", "three\n");
    // Two explicit files without recursion: a.txt replaces the stored entry of the same name,
    // c.txt is new, and b.txt is kept.
    Zip z2 = zipOf(zip, "\"" + dir + "/other/a.txt\" \"" + dir + "/other/c.txt\"");
    ASSERT_EQ(z2.run(HB_OP_ADD_EXISTING), 0) << z2.allText();
    std::vector<std::string> names = zipNames(zip);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    const std::string out = extractWithUnzip(zip);
    EXPECT_EQ(readFile(out + "/a.txt"), "replaced\n");
    EXPECT_EQ(readFile(out + "/b.txt"), "two\n");
    EXPECT_EQ(peersAccept(zip), "");
}

TEST(ZipOperations, ErrorCodesTable)
{
    const std::string dir = makeTempFolder();
    writeFile(dir + "/src/a.txt", "one\n");
    const std::string zip = dir + "/e.zip";
    Zip base = zipOf(zip, "\"" + dir + "/src/*.*\"");
    ASSERT_EQ(base.run(HB_OP_ADD), 0);
    // 100 x bytes with a .zip name, for the not-a-zip case.
    writeFile(dir + "/notzip.zip", std::string(100, 'x'));
    struct Case
    {
        std::string title;
        int op;
        std::string zip, items;
        unsigned options = 0, mv = 0;
        int expected;
        bool messages = true;
    };
    // Only the empty delete list is expected to run with no error message at all; the other no-op
    // cases still report one.
    const std::vector<Case> cases = {
        {"add to missing zip", HB_OP_ADD_EXISTING, dir + "/missing.zip",
         "\"" + dir + "/src/a.txt\"", 0, 0, HB_ZE_NAME},
        {"freshen missing zip", HB_OP_UPDATE, dir + "/missing.zip", "\"" + dir + "/src/a.txt\"", 0,
         0, HB_ZE_NAME},
        {"delete empty list", HB_OP_DELETE, zip, "", 0, 0, HB_ZE_NONE, false},
        {"delete no match", HB_OP_DELETE, zip, "\"nothing.txt\"", 0, 0, HB_ZE_NONE},
        {"add nothing found", HB_OP_ADD, zip, "\"" + dir + "/none/*.*\"", 0, 0, HB_ZE_NONE},
        {"add empty list", HB_OP_ADD, zip, "", 0, 0, HB_ZE_NONE},
        {"not a zip", HB_OP_ADD, dir + "/notzip.zip", "\"" + dir + "/src/a.txt\"", 0, 0,
         HB_ZE_FORM},
        {"no zip name", HB_OP_ADD, "", "\"" + dir + "/src/a.txt\"", 0, 0, HB_ZE_PARMS},
    };
    const std::string before = readFile(zip);
    for (const Case &c : cases) {
        Zip z = zipOf(c.zip, c.items, c.options);
        z.c.wMultiVolControl = c.mv;
        EXPECT_EQ(z.run(c.op), c.expected) << c.title << "\n" << z.allText();
        EXPECT_EQ(!z.errors().empty(), c.messages) << c.title << "\n" << z.allText();
        for (const Message &m : z.errors())
            EXPECT_EQ(m.text.rfind("ZIPCORE: ", 0), 0u) << m.text;
    }
    // None of these runs may touch the good archive or create the missing one.
    EXPECT_EQ(readFile(zip), before);
    EXPECT_FALSE(fs::exists(dir + "/missing.zip"));
    Zip bad = zipOf(zip, "\"x\"");
    // Raw operation numbers 0 and 5 are refused as parameter errors.
    EXPECT_EQ(bad.run(0), HB_ZE_PARMS);
    EXPECT_EQ(bad.run(5), HB_ZE_PARMS);
}

TEST(ZipOperations, DeleteMatchesExactNamesAndWildcards)
{
    const std::string dir = makeTempFolder();
    writeFile(dir + "/src/a.txt", "a");
    writeFile(dir + "/src/A.TXT", "A");
    writeFile(dir + "/src/b.dat", "b");
    writeFile(dir + "/src/sub/c.txt", "c");
    writeFile(dir + "/src/sub/d.txt", "d");
    const std::string zip = dir + "/d.zip";
    Zip z = zipOf(zip, "\"" + dir + "/src/*.*\"", HB_OPT_RECURSE);
    ASSERT_EQ(z.run(HB_OP_ADD), 0);
    const std::string before = readFile(zip);
    Zip cancelled = zipOf(zip, "\"a.txt\"");
    // Cancels at the first progress report, before anything is written.
    cancelled.cancelMajor = [](int) { return true; };
    EXPECT_EQ(cancelled.run(HB_OP_DELETE), HB_ZE_ABORT);
    EXPECT_EQ(readFile(zip), before);
    Zip del = zipOf(zip, "\"a.txt\" \"sub/*.txt\"");
    del.c.Options = HB_OPT_GROW_EXISTING; // a delete always writes a new file
    ASSERT_EQ(del.run(HB_OP_DELETE), 0) << del.allText();
    std::vector<std::string> names = zipNames(zip);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "b.dat", "sub/"}));
    bool sawDeleting = false;
    for (auto &m : del.minor)
        sawDeleting |= m.first == "Deleting:a.txt";
    EXPECT_TRUE(sawDeleting);
    EXPECT_EQ(peersAccept(zip), "");
}

TEST(ZipOperations, FreshenReplacesOnlyNewerFilesAndAddsNothing)
{
    const std::string dir = makeTempFolder();
    writeFile(dir + "/src/old.txt", "old");
    writeFile(dir + "/src/new.txt", "new");
    const std::string zip = dir + "/f.zip";
    Zip z = zipOf(zip, "\"" + dir + "/src/*.*\"");
    ASSERT_EQ(z.run(HB_OP_ADD), 0);
    const auto now = fs::last_write_time(dir + "/src/new.txt");
    writeFile(dir + "/src/new.txt", "newer content");
    // Ten seconds newer is replaced. old.txt below is rewritten but only 1 s newer, inside the
    // 2-second resolution of zip times, so the stored copy stays.
    fs::last_write_time(dir + "/src/new.txt", now + std::chrono::seconds(10));
    writeFile(dir + "/src/old.txt", "same age");
    fs::last_write_time(dir + "/src/old.txt", now + std::chrono::seconds(1)); // within 2 s
    // Freshening only replaces; a file not already in the archive is not added.
    writeFile(dir + "/src/added.txt", "not in the zip");
    Zip f = zipOf(zip, "\"" + dir + "/src/*.*\"");
    ASSERT_EQ(f.run(HB_OP_UPDATE), 0) << f.allText();
    const std::string out = extractWithUnzip(zip);
    EXPECT_EQ(readFile(out + "/new.txt"), "newer content");
    EXPECT_EQ(readFile(out + "/old.txt"), "old");
    EXPECT_FALSE(fs::exists(out + "/added.txt"));
}

TEST(ZipOperations, CommentIsSetAndNothingElseChanges)
{
    const std::string dir = makeTempFolder();
    writeFile(dir + "/src/a.txt", "a");
    const std::string zip = dir + "/c.zip";
    Zip z = zipOf(zip, "\"" + dir + "/src/*.*\"");
    ASSERT_EQ(z.run(HB_OP_ADD), 0);
    const std::string before = readFile(zip);
    // Empty item list: this run only sets the comment.
    Zip c = zipOf(zip, "");
    c.c.Options = HB_OPT_ADD_COMMENT;
    c.setComment("Grüße\r\nsecond line");
    ASSERT_EQ(c.run(HB_OP_ADD_EXISTING), 0) << c.allText();
    const std::string after = readFile(zip);
    // Everything but the last 22 bytes, the size of a zip end record with no comment, must stay
    // the same.
    const size_t body = before.size() - 22;
    EXPECT_EQ(after.substr(0, body), before.substr(0, body));
    Unzip u;
    u.setZip(zip);
    ASSERT_EQ(u.run(HB_OP_COMMENT_SIZE), 0);
    // COMMENT_SIZE leaves the length in count; one more byte leaves room for the terminator.
    std::vector<char> buf(size_t(u.c.count) + 1);
    u.c.lpszReturnString = buf.data();
    u.c.returnStringSize = buf.size();
    ASSERT_EQ(u.run(HB_OP_COMMENT), 0);
    EXPECT_EQ(std::string(buf.data()), "Grüße\r\nsecond line");
    // 65536 bytes is one more than the 16-bit comment length can hold, so the run reports a note
    // and leaves the archive as it was.
    c.setComment(std::string(65536, 'x'));
    EXPECT_EQ(c.run(HB_OP_ADD_EXISTING), HB_ZE_NOTE);
    EXPECT_EQ(readFile(zip), after);
}

// Twelve files of about 1 MB of text, differing only by the index appended at the end, so a run
// lasts long enough to be cancelled part way.
std::string bulkTree()
{
    static std::string root;
    if (!root.empty())
        return root;
    root = makeTempFolder() + "/bulk";
    std::string text;
    for (int i = 0; i < 60000; ++i)
        text += "bulk line " + std::to_string(i * 7919 % 100003) + "\n";
    for (int i = 0; i < 12; ++i)
        writeFile(root + "/f" + std::to_string(i) + ".txt", text + std::to_string(i));
    return root;
}

TEST(ZipSafety, CancelAndFailureLeaveTheZipAsItWas)
{
    const std::string dir = makeTempFolder();
    writeFile(dir + "/src/a.txt", "a");
    const std::string zip = dir + "/k.zip";
    Zip z = zipOf(zip, "\"" + dir + "/src/*.*\"");
    ASSERT_EQ(z.run(HB_OP_ADD), 0);
    const std::string before = readFile(zip);
    // Each case runs both with a rewritten archive and with one grown in place.
    for (unsigned options : {0u, unsigned(HB_OPT_GROW_EXISTING)}) {
        Zip c = zipOf(zip, "\"" + bulkTree() + "/*.*\"", options);
        // Cancels once progress reaches 40 percent.
        c.cancelMajor = [](int percent) { return percent >= 40; };
        EXPECT_EQ(c.run(HB_OP_ADD), HB_ZE_ABORT);
        EXPECT_EQ(readFile(zip), before) << "options " << options;
        // The minor callback cancels only with ZSO_MINORCANCEL.
        Zip m = zipOf(zip, "\"" + bulkTree() + "/*.*\"", options);
        m.cancelMinor = [](const std::string &, int) { return true; };
        m.c.wZipSubOptions |= HB_ZSO_MINORCANCEL;
        EXPECT_EQ(m.run(HB_OP_ADD), HB_ZE_ABORT);
        EXPECT_EQ(readFile(zip), before);
        // A pause gate that reports the end of the operation stops it as a cancel does.
        Zip g = zipOf(zip, "\"" + bulkTree() + "/*.*\"", options);
        g.c.onGate = [](void *) { return 0; };
        EXPECT_EQ(g.run(HB_OP_ADD), HB_ZE_ABORT);
        EXPECT_EQ(readFile(zip), before);
    }
    std::vector<std::string> left;
    for (auto &e : fs::directory_iterator(dir))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"k.zip", "src"})); // no temporary file stays
    // Writes to a new n.zip only after the folder listing is checked. Without ZSO_MINORCANCEL, the
    // minor callback's true is ignored and the run succeeds.
    Zip ignored = zipOf(dir + "/n.zip", "\"" + bulkTree() + "/*.*\"");
    ignored.cancelMinor = [](const std::string &, int) { return true; };
    EXPECT_EQ(ignored.run(HB_OP_ADD), 0);
}

TEST(ZipSafety, AnExceptionInAHelperLeavesTheZipAsItWas)
{
    // Compression helpers throw bad_alloc at their first pass of the pause gate; skipping
    // unreadable files does not skip that.
    const std::string dir = makeTempFolder();
    writeFile(dir + "/src/a.txt", "a");
    const std::string zip = dir + "/x.zip";
    Zip z = zipOf(zip, "\"" + dir + "/src/*.*\"");
    ASSERT_EQ(z.run(HB_OP_ADD), 0);
    const std::string before = readFile(zip);
    ThrowingGate gate;
    // Two options times two sub options make four runs.
    for (unsigned options : {0u, unsigned(HB_OPT_GROW_EXISTING)}) {
        for (unsigned sub : {0u, unsigned(HB_ZSO_SKIPLOCKEDFILES)}) {
            Zip t = zipOf(zip, "\"" + bulkTree() + "/*.*\"", options);
            t.c.wZipSubOptions |= sub;
            gate.install(t.c);
            EXPECT_EQ(t.run(HB_OP_ADD), HB_ZE_MEM) << options << " " << t.allText();
            EXPECT_NE(t.allText().find("out of memory"), std::string::npos) << t.allText();
            EXPECT_EQ(readFile(zip), before) << "options " << options;
        }
    }
    // Each of the four runs must have thrown at least once.
    EXPECT_GE(gate.thrown.load(), 4);
    std::vector<std::string> left;
    for (auto &e : fs::directory_iterator(dir))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"src", "x.zip"})); // no temporary file stays
}

TEST(ZipSafety, UnreadableFileFailsOrIsSkipped)
{
    const std::string dir = makeTempFolder();
    writeFile(dir + "/src/a.txt", "a");
    writeFile(dir + "/src/b.txt", "b");
    writeFile(dir + "/src/c.txt", "c");
    const std::string zip = dir + "/u.zip";
    Zip z = zipOf(zip, "\"" + dir + "/src/a.txt\"");
    ASSERT_EQ(z.run(HB_OP_ADD), 0);
    const std::string before = readFile(zip);
    // b.txt vanishes after the walk, before it is read (the first item's callback).
    auto vanish = [&](Zip &zz) {
        // Moves b.txt away on the first minor callback only, and always answers false, so the run
        // goes on. Each Zip gets its own done flag.
        zz.cancelMinor = [&, done = false](const std::string &, int) mutable {
            if (!done) {
                fs::rename(dir + "/src/b.txt", dir + "/b.away");
                done = true;
            }
            return false;
        };
    };
    Zip fail = zipOf(zip, "\"" + dir + "/src/*.*\"");
    vanish(fail);
    // Without skipping, the vanished file fails the whole run with an open error and the archive
    // stays as it was.
    EXPECT_EQ(fail.run(HB_OP_ADD), HB_ZE_OPEN) << fail.allText();
    EXPECT_EQ(readFile(zip), before);
    // b.txt is put back for the skipping run, which makes it vanish again.
    fs::rename(dir + "/b.away", dir + "/src/b.txt");
    Zip skip =
        zipOf(zip, "\"" + dir + "/src/*.*\"", 0, HB_ZSO_RELATIVEPATH | HB_ZSO_SKIPLOCKEDFILES);
    vanish(skip);
    EXPECT_EQ(skip.run(HB_OP_ADD), 0) << skip.allText();
    // The skipped file is named in the messages, and the archive ends with a.txt and c.txt only.
    EXPECT_NE(skip.allText().find("b.txt"), std::string::npos);
    std::vector<std::string> names = zipNames(zip);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "c.txt"}));
}

TEST(ZipGrowth, AppendsInPlaceAndReplaces)
{
    const std::string dir = makeTempFolder();
    writeFile(dir + "/src/a.txt", "first a");
    writeFile(dir + "/src/b.txt", "b");
    const std::string zip = dir + "/g.zip";
    Zip z = zipOf(zip, "\"" + dir + "/src/*.*\"");
    ASSERT_EQ(z.run(HB_OP_ADD), 0);
    const std::string before = readFile(zip);
    struct stat st1
    {
    };
    // The inode before the run, compared with the one after to prove the file was grown, not
    // replaced by a new one.
    stat(zip.c_str(), &st1);
    writeFile(dir + "/more/a.txt", "second a");
    writeFile(dir + "/more/c.txt", "c");
    Zip g = zipOf(zip, "\"" + dir + "/more/*.*\"", HB_OPT_GROW_EXISTING);
    ASSERT_EQ(g.run(HB_OP_ADD), 0) << g.allText();
    struct stat st2
    {
    };
    stat(zip.c_str(), &st2);
    EXPECT_EQ(st1.st_ino, st2.st_ino); // the same file, grown
    const std::string after = readFile(zip);
    // Everything in front of the old directory is untouched.
    const size_t cd = before.find("PK\x01\x02");
    EXPECT_EQ(after.substr(0, cd), before.substr(0, cd));
    EXPECT_EQ(peersAccept(zip), "");
    const std::string out = extractWithUnzip(zip);
    EXPECT_EQ(readFile(out + "/a.txt"), "second a");
    EXPECT_EQ(readFile(out + "/b.txt"), "b");
    EXPECT_EQ(readFile(out + "/c.txt"), "c");
    std::vector<std::string> names = zipNames(zip);
    // Only three names: the new a.txt is listed, and the old a.txt's bytes stay in front with no
    // directory entry pointing to them.
    EXPECT_EQ(names.size(), 3u);
}

TEST(ZipGrowth, WriteFailureRestoresTheArchive)
{
    const std::string dir = makeTempFolder();
    writeFile(dir + "/src/a.txt", "a");
    const std::string zip = dir + "/w.zip";
    Zip z = zipOf(zip, "\"" + dir + "/src/*.*\"");
    ASSERT_EQ(z.run(HB_OP_ADD), 0);
    const std::string before = readFile(zip);
    // The file may not grow past 64 KiB: the write of the random data fails half way.
    std::string noise(300000, '\0');
    // Bytes from a multiplicative hash, and CompFactor=0 below stores them, so all 300000 bytes
    // must be written, well past the 64 KiB limit.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);
    writeFile(dir + "/big/noise.bin", noise);
    // trap '' XFSZ ignores the signal the kernel sends at the size limit, so the write fails with
    // an error the program can report instead of killing it. bash's ulimit -f counts 1024-byte
    // blocks.
    const std::string cmd = "trap '' XFSZ; ulimit -f 64; " + std::string(HB_ZIPCMD) + " hbzip 4 " +
                            quote(zip) + " --lpszItemList=" + quote("\"" + dir + "/big/*.*\"") +
                            " --CompFactor=0 --GrowExistingFlag > " + quote(dir + "/log") + " 2>&1";
    EXPECT_EQ(sh("bash -c " + quote(cmd)), HB_ZE_WRITE) << readFile(dir + "/log");
    EXPECT_EQ(readFile(zip), before);
    EXPECT_EQ(peersAccept(zip), "");
}

TEST(ZipSelfExtractor, ProgramInFrontStaysAndOffsetsAreRight)
{
    if (!haveProgram("zip"))
        GTEST_SKIP() << "zip missing";
    const std::string dir = makeTempFolder();
    writeFile(dir + "/src/a.txt", "a");
    writeFile(dir + "/more/b.txt", "b");
    const std::string sfx = dir + "/setup.exe";
    // Builds the self-extractor with the system zip: 5000 bytes of a program, the archive
    // appended, and zip -A to adjust its offsets for the prefix.
    ASSERT_EQ(sh("cd " + quote(dir) +
                 " && zip -q body.zip src/a.txt && head -c 5000 /bin/true > setup.exe && "
                 "cat body.zip >> setup.exe && zip -qA setup.exe"),
              0);
    const std::string program = readFile(sfx).substr(0, 5000);
    for (unsigned options : {0u, unsigned(HB_OPT_GROW_EXISTING)}) {
        // Different contents on each pass, so the replacement of b.txt is real.
        writeFile(dir + "/more/b.txt", "b" + std::to_string(options));
        Zip z = zipOf(sfx, "\"" + dir + "/more/b.txt\"", options);
        ASSERT_EQ(z.run(HB_OP_ADD), 0) << z.allText();
        EXPECT_EQ(readFile(sfx).substr(0, 5000), program);
        std::string out;
        // unzip -t prints a warning when offsets need adjusting, so a clean log shows the offsets
        // are right.
        EXPECT_EQ(sh("unzip -tq " + quote(sfx) + " > " + quote(dir + "/t.log") + " 2>&1"), 0);
        EXPECT_EQ(readFile(dir + "/t.log").find("warning"), std::string::npos)
            << readFile(dir + "/t.log");
        EXPECT_EQ(peersAccept(sfx), "");
    }
}

TEST(ZipCallbacks, ItemTextsPercentsAndThread)
{
    const std::string zip = makeTempFolder() + "/cb.zip";
    Zip z = zipOf(zip, "\"" + bulkTree() + "/*.*\"");
    ASSERT_EQ(z.run(HB_OP_ADD), 0);
    // Callbacks come on the thread that called run.
    EXPECT_FALSE(z.callbacksOnOtherThread);
    ASSERT_FALSE(z.minor.empty());
    std::set<std::string> items;
    for (auto &m : z.minor) {
        // Minor texts start with Adding and two spaces, and their percent stays within 0..100.
        EXPECT_EQ(m.first.rfind("Adding:  ", 0), 0u) << m.first;
        EXPECT_GE(m.second, 0);
        EXPECT_LE(m.second, 100);
        items.insert(m.first);
    }
    // The set merges repeated texts for the same item, leaving one per bulk file.
    EXPECT_EQ(items.size(), 12u);
    ASSERT_FALSE(z.major.empty());
    // Major progress ends at 100, never goes back, and its text is the archive's path.
    EXPECT_EQ(z.major.back().second, 100);
    for (size_t i = 1; i < z.major.size(); ++i)
        EXPECT_GE(z.major[i].second, z.major[i - 1].second);
    EXPECT_EQ(z.major.back().first, zip);
    // Item messages (13) come without QuietFlag only.
    const auto items13 = std::count_if(z.messages.begin(), z.messages.end(),
                                       [](const Message &m) { return m.number == HB_MSG_ITEM; });
    EXPECT_EQ(items13, 12);
    Zip q = zipOf(zip + ".q.zip", "\"" + bulkTree() + "/*.*\"");
    // The quiet format suppresses all messages, not only item messages.
    q.c.ZipFormats = HB_FMT_QUIET;
    ASSERT_EQ(q.run(HB_OP_ADD), 0);
    EXPECT_TRUE(q.messages.empty());
}

TEST(ZipOptions, DeleteOriginalAfterTheArchiveIsComplete)
{
    const std::string dir = makeTempFolder();
    writeFile(dir + "/src/a.txt", "a");
    writeFile(dir + "/src/sub/b.txt", "b");
    writeFile(dir + "/src/sub/.kept", "hidden files are not taken, so they stay");
    writeFile(dir + "/src/empty/x.txt", "x");
    const std::string zip = dir + "/m.zip";
    // A cancelled run deletes nothing.
    Zip c = zipOf(zip, "\"" + dir + "/src/*.*\"", HB_OPT_RECURSE | HB_OPT_DELETE_ORIGINAL);
    // Cancels only at 100 percent, at the last report, and still nothing is deleted.
    c.cancelMajor = [](int p) { return p >= 100; };
    EXPECT_EQ(c.run(HB_OP_ADD), HB_ZE_ABORT);
    EXPECT_TRUE(fs::exists(dir + "/src/a.txt"));
    Zip z = zipOf(zip, "\"" + dir + "/src/*.*\"", HB_OPT_RECURSE | HB_OPT_DELETE_ORIGINAL);
    ASSERT_EQ(z.run(HB_OP_ADD), 0) << z.allText();
    EXPECT_FALSE(fs::exists(dir + "/src/a.txt"));
    EXPECT_FALSE(fs::exists(dir + "/src/sub/b.txt"));
    EXPECT_TRUE(fs::exists(dir + "/src/sub/.kept"));
    EXPECT_FALSE(fs::exists(dir + "/src/empty")); // emptied, so removed
    // The folder named in the item list stays even though its files are gone.
    EXPECT_TRUE(fs::exists(dir + "/src"));
    const std::string out = extractWithUnzip(zip);
    EXPECT_EQ(readFile(out + "/sub/b.txt"), "b");
}

TEST(ZipOptions, LevelsAndStoredFiles)
{
    const std::string dir = makeTempFolder();
    std::string text;
    for (int i = 0; i < 30000; ++i)
        text += "level test line " + std::to_string(i % 977) + "\n";
    writeFile(dir + "/src/t.txt", text);
    // Compressible text with a .ZIP suffix; it is expected to be stored, so the suffix list
    // matches regardless of case.
    writeFile(dir + "/src/inner.ZIP", text);
    std::string noise(100000, '\0');
    uint32_t x = 1;
    for (auto &ch : noise) {
        x = x * 1103515245u + 12345u;
        ch = char(x >> 24);
    }
    writeFile(dir + "/src/noise.bin", noise);
    size_t previous = SIZE_MAX;
    for (unsigned level : {1u, 5u, 9u}) {
        const std::string zip = dir + "/l" + std::to_string(level) + ".zip";
        Zip z = zipOf(zip, "\"" + dir + "/src/*.*\"");
        z.c.CompFactor = level;
        z.setSuffixes(".zip;.cab");
        ASSERT_EQ(z.run(HB_OP_ADD), 0);
        Unzip u;
        u.setZip(zip);
        ASSERT_EQ(u.run(HB_OP_COUNT), 0);
        size_t textSize = 0;
        for (int64_t i = 0; i < u.c.count; ++i) {
            ASSERT_EQ(u.run(HB_OP_NEXT_MEMBER), 0);
            const std::string name = u.c.memberName;
            if (name == "t.txt") {
                EXPECT_EQ(u.c.memberMethod, 8u);
                textSize = u.c.memberCompressedSize;
            } else {
                // Method 0 is stored and method 8 is deflate. noise.bin is stored because
                // deflating it gains nothing.
                EXPECT_EQ(u.c.memberMethod, 0u) << name; // a suffix to store, or no gain
            }
        }
        // The loop runs 1, 5, 9, so previous holds level 1's size when level 9 is checked; level 5
        // is not compared.
        if (level == 9) {
            EXPECT_LE(textSize, previous); // the highest level is never larger than the lowest
        }
        if (level == 1)
            previous = textSize;
    }
}

// Large files are compressed ahead of their turn (largest first) and a file whose bytes look
// compressed goes through the fast encoder: the entries still come in list order, whole, with
// the method their content asks for.
TEST(ZipOptions, LargeFilesAheadOfTheirTurnKeepListOrderAndContent)
{
    const std::string dir = makeTempFolder();
    uint32_t x = 7;
    // Every call continues the one sequence in x, so the contents depend on the order of the noise
    // calls below.
    const auto noise = [&x](size_t n) {
        std::string s(n, '\0');
        for (auto &ch : s) {
            x = x * 1103515245u + 12345u;
            ch = char(x >> 24);
        }
        return s;
    };
    std::string text;
    while (text.size() < (6u << 20))
        text += "line " + std::to_string(text.size() % 7919) + " of a large text\n";
    // Random where the encoder looks (the start and the middle), zeros elsewhere: it still shrinks.
    std::string mixed = noise(16u << 10) + std::string(200u << 10, '\0');
    // The mixed file is 216 KiB (221184 bytes); a second 16 KiB of noise replaces the bytes from
    // 110528, just before the middle at 110592.
    mixed.replace(mixed.size() / 2 - 64, 16u << 10, noise(16u << 10));
    // The letter prefixes make this vector's order the names' alphabetical order too. Sizes range
    // from empty to about 6 MiB, and three files are random bytes.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a-empty", ""},
        {"b-one", "x"},
        {"c-small.txt", "small text\n"},
        {"d-large.txt", text.substr(0, 2u << 20)},
        {"e-tiny-noise", noise(100)},
        {"f-larger.txt", text},
        {"g-noise.bin", noise(300u << 10)},
        {"h-mixed.bin", mixed},
        {"i-last.txt", "the last one\n"},
    };
    std::vector<std::string> expected;
    for (const auto &[name, content] : files) {
        writeFile(dir + "/src/" + name, content);
        expected.push_back(name);
    }
    const std::string zip = dir + "/out.zip";
    Zip z = zipOf(zip, "\"" + dir + "/src/*.*\"");
    z.c.CompFactor = 1;
    // Level 1 with up to three threads, so the large files can be compressed at the same time as
    // the small ones.
    z.c.maxThreads = 3;
    ASSERT_EQ(z.run(HB_OP_ADD), 0) << z.allText();
    EXPECT_EQ(zipNames(zip), expected);
    EXPECT_EQ(peersAccept(zip), "");
    EXPECT_EQ(compareTrees(dir + "/src", extractWithUnzip(zip)), "");
    Unzip u;
    u.setZip(zip);
    ASSERT_EQ(u.run(HB_OP_COUNT), 0);
    for (int64_t i = 0; i < u.c.count; ++i) {
        ASSERT_EQ(u.run(HB_OP_NEXT_MEMBER), 0);
        const std::string name = u.c.memberName;
        if (name == "g-noise.bin" || name == "e-tiny-noise" || name == "b-one") {
            EXPECT_EQ(u.c.memberMethod, 0u) << name; // nothing to gain: stored
        }
        if (name == "h-mixed.bin" || name == "f-larger.txt" || name == "d-large.txt") {
            EXPECT_EQ(u.c.memberMethod, 8u) << name;
            // Less than half the original size for the files expected to compress.
            EXPECT_LT(u.c.memberCompressedSize, u.c.memberSize / 2) << name;
        }
    }
}

// Files wait open for their turn to be written and the walk holds one folder open at a time: a
// tree of many small files, and a deep one, stay within what the process may open (a desktop's
// default is 1,024; here far fewer).
TEST(ZipOptions, ManyFilesWithFewDescriptors)
{
    const std::string dir = makeTempFolder();
    for (int i = 0; i < 400; ++i)
        writeFile(dir + "/src/f" + std::to_string(1000 + i) + ".txt",
                  "file " + std::to_string(i) + "\n");
    std::string deep = dir + "/src/deep";
    for (int level = 0; level < 100; ++level)
        deep += "/d";
    writeFile(deep + "/bottom.txt", "at the bottom\n");
    const std::string zip = dir + "/many.zip";
    Zip z = zipOf(zip, "\"" + dir + "/src/*.*\"", HB_OPT_RECURSE);
    z.c.CompFactor = 1;
    struct rlimit saved
    {
    };
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit few = saved;
    // Lowers only the soft limit, to 64 descriptors, far below 400 files or 100 nested folders.
    few.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
    const int rc = z.run(HB_OP_ADD);
    // Restored before any assertion, since a failing ASSERT returns from the test and would leave
    // the limit at 64.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_EQ(rc, 0) << z.allText();
    EXPECT_TRUE(z.errors().empty()) << z.allText();
    const std::vector<std::string> names = zipNames(zip);
    // 400 files, 101 folders (deep and its 100 d levels), and bottom.txt make 502.
    EXPECT_EQ(names.size(), 400u + 101u + 1u); // the files, the folders, the bottom file
    // Dropping dir and the five characters of /src/ leaves the stored relative name
    // deep/d/.../bottom.txt.
    EXPECT_NE(std::find(names.begin(), names.end(), deep.substr(dir.size() + 5) + "/bottom.txt"),
              names.end());
    EXPECT_EQ(peersAccept(zip), "");
}

} // namespace
