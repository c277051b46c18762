// SPDX-License-Identifier: GPL-3.0-or-later
// Volume sets on simulated removable media (HB_SIMULATED_MEDIA=<folder>:<bytes>): writing them
// with the next-medium and erase questions, reading them back from a folder of parts and from
// media, and what the peers make of them.
#include "tests/platform/ziplib/zipwrite.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace hb::ziptest;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMedium = 256 * 1024;

using Answers = std::vector<std::pair<int, std::string>>;

Answers many(int button, size_t n = 64)
{
    return Answers(n, {button, ""});
}

// A case's folders: sources (files of random bytes, one larger than a medium, and a folder),
// the simulated medium m with its m.out/ and m.in/ beside it.
struct Media
{
    std::string dir = fs::canonical(makeTempFolder()).string();
    std::string src = dir + "/src";
    std::string m = dir + "/m";

    explicit Media(uint64_t capacity = kMedium)
    {
        writeFile(src + "/large.bin", randomBytes(600 * 1024, 1)); // over three media
        for (unsigned i = 0; i < 6; ++i)
            writeFile(src + "/part" + std::to_string(i) + ".bin", randomBytes(70 * 1024, 10 + i));
        writeFile(src + "/text.txt", std::string(50000, 'x'));
        writeFile(src + "/folder/inner.txt", "inner\n");
        fs::create_directory(m);
        use(capacity);
    }
    ~Media()
    {
        unsetenv("HB_SIMULATED_MEDIA");
        removeTree(dir);
    }
    void use(uint64_t capacity) const
    {
        setenv("HB_SIMULATED_MEDIA", (m + ":" + std::to_string(capacity)).c_str(), 1);
    }

    Zip zip(unsigned mv, const std::string &at = {}) const
    {
        Zip z;
        z.setZip(at.empty() ? m + "/a.zip" : at);
        z.setItems("\"" + src + "/*.*\"");
        z.c.Options = HB_OPT_RECURSE;
        z.c.wZipSubOptions = HB_ZSO_RELATIVEPATH;
        z.c.wMultiVolControl = mv;
        return z;
    }

    // The media written, in order: m.out/1, m.out/2 ... and then what is in m.
    std::vector<std::string> volumes() const
    {
        std::vector<std::string> v;
        for (unsigned n = 1; fs::exists(m + ".out/" + std::to_string(n) + "/a.zip"); ++n)
            v.push_back(m + ".out/" + std::to_string(n) + "/a.zip");
        if (fs::exists(m + "/a.zip"))
            v.push_back(m + "/a.zip");
        return v;
    }

    // The volumes copied into one folder as a.z01 ... a.zip; the path of a.zip.
    std::string joinedFolder() const
    {
        const std::string j = dir + "/joined";
        fs::create_directories(j);
        const std::vector<std::string> v = volumes();
        for (size_t i = 0; i < v.size(); ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "a.z%02zu", i + 1);
            fs::copy_file(v[i], i + 1 == v.size() ? j + "/a.zip" : j + "/" + name);
        }
        return j + "/a.zip";
    }
};

std::vector<Message> questions(const Zip &z, int number)
{
    std::vector<Message> out;
    for (const Message &m : z.messages)
        if (m.number == number)
            out.push_back(m);
    return out;
}

// Extracts the zip at path with the library into dest; the result code.
int extractAll(const std::string &path, const std::string &dest, Unzip *u = nullptr)
{
    Unzip local;
    Unzip &x = u ? *u : local;
    x.setZip(path);
    x.setSpec("*.*");
    x.setDestination(dest);
    x.c.Options = HB_OPT_RECURSE;
    x.c.preserveFolders = 1;
    x.c.overwrite = HB_OVERWRITE_ALWAYS;
    return x.run(HB_OP_EXTRACT);
}

} // namespace

// The writing table: each case a flag set, the answers, what the call returns and what the
// media hold afterwards.
TEST(VolumeSet, WritingTable)
{
    struct Case
    {
        const char *title;
        uint64_t capacity;
        Answers answers;
        int rc;
        size_t volumes; // media written (0: not checked)
        size_t mediumQuestions;
        bool deleteOriginals;
        bool sourcesStay;
        bool offMedium = false; // the zip's folder is not on the medium: flags ignored
    };
    const Case cases[] = {
        {"several volumes, a file larger than a medium", kMedium, many(HB_ID_OK), HB_ZE_OK, 4, 3,
         true, false},
        {"a set that fits one medium is an ordinary zip", 8u << 20, many(HB_ID_OK), HB_ZE_OK, 1, 0,
         false, true},
        {"Cancel at the second question",
         kMedium,
         {{HB_ID_OK, ""}, {HB_ID_CANCEL, ""}},
         HB_ZE_ABORT,
         0,
         2,
         true,
         true},
        {"no answer is Cancel", kMedium, {}, HB_ZE_ABORT, 0, 1, true, true},
        {"a target that is not removable", kMedium, many(HB_ID_YES), HB_ZE_OK, 1, 0, false, true,
         true},
    };
    for (const Case &c : cases) {
        const Media media(c.capacity);
        const std::string plain = media.dir + "/plain";
        writeFile(plain + "/.kept", "kept\n");
        writeFile(plain + "/sub/kept.txt", "kept\n");
        Zip z = c.offMedium ? media.zip(HB_MV_USEMULTI | HB_MV_FORMAT, plain + "/a.zip")
                            : media.zip(HB_MV_USEMULTI | HB_MV_CDFIRST);
        if (c.deleteOriginals)
            z.c.Options |= HB_OPT_DELETE_ORIGINAL;
        z.answers = c.answers;
        const std::string before = media.dir + "/before";
        fs::copy(media.src, before, fs::copy_options::recursive);
        EXPECT_EQ(z.run(HB_OP_ADD), c.rc) << c.title << "\n" << z.allText();
        const std::vector<Message> asked = questions(z, HB_MSG_NEXT_MEDIUM);
        EXPECT_EQ(asked.size(), c.mediumQuestions) << c.title << "\n" << z.allText();
        for (size_t i = 0; i < asked.size(); ++i) {
            EXPECT_EQ(asked[i].boxType, HB_BOX_MEDIUM);
            EXPECT_EQ(asked[i].param1, int64_t(i + 2)) << c.title;
            EXPECT_EQ(asked[i].text.substr(size_t(asked[i].param2)), media.m) << c.title;
        }
        std::vector<std::string> volumes = media.volumes();
        if (c.offMedium) {
            EXPECT_TRUE(volumes.empty()) << c.title;
            EXPECT_TRUE(questions(z, HB_MSG_PREPARE_MEDIUM).empty()) << c.title;
            EXPECT_EQ(listTree(plain),
                      (std::vector<std::string>{".kept", "a.zip", "sub/", "sub/kept.txt"}));
            volumes = {plain + "/a.zip"};
        }
        if (c.volumes)
            EXPECT_EQ(volumes.size(), c.volumes) << c.title;
        EXPECT_EQ(fs::exists(media.src + "/large.bin"), c.sourcesStay) << c.title;
        if (c.rc == HB_ZE_ABORT) {
            ASSERT_FALSE(z.errors().empty()) << c.title;
            EXPECT_NE(z.errors().back().text.find("incomplete and cannot be read"),
                      std::string::npos)
                << z.allText();
            EXPECT_EQ(compareTrees(before, media.src), "") << c.title;
            continue;
        }
        // Every volume but the last at least 99 % full; the first begins with the spanning
        // signature unless the set is one ordinary zip.
        for (size_t i = 0; i + 1 < volumes.size(); ++i)
            EXPECT_GE(fs::file_size(volumes[i]) * 100, c.capacity * 99) << c.title << " " << i;
        const std::string head = readFile(volumes.front()).substr(0, 4);
        EXPECT_EQ(head, volumes.size() > 1 ? std::string("PK\7\10") : std::string("PK\3\4"))
            << c.title;
        const std::string whole = volumes.size() > 1 ? media.joinedFolder() : volumes.front();
        const std::string out = media.dir + "/out";
        EXPECT_EQ(extractAll(whole, out), HB_ZE_OK) << c.title;
        EXPECT_EQ(compareTrees(before, out), "") << c.title;
    }
}

// Sets as 7-Zip and Info-ZIP read them: 7zz t on the parts in one folder; zip -s 0 joins them
// and unzip -t passes (Info-ZIP's zip 3.0 joins an entry over at most two volumes correctly,
// also in sets of its own making, so no entry here is larger than a medium).
TEST(VolumeSet, PeersReadOurSets)
{
    for (const char *program : {"7zz", "zip", "unzip"})
        if (!haveProgram(program))
            GTEST_SKIP() << program << " is not installed";
    const Media media(512 * 1024);
    fs::remove(media.src + "/large.bin");
    writeFile(media.src + "/large.bin", randomBytes(400 * 1024, 2));
    Zip z = media.zip(HB_MV_USEMULTI);
    z.answers = many(HB_ID_OK);
    ASSERT_EQ(z.run(HB_OP_ADD), HB_ZE_OK) << z.allText();
    ASSERT_GE(media.volumes().size(), 2u);
    const std::string a = media.joinedFolder();
    const std::string j = media.dir + "/joined";
    EXPECT_EQ(sh("7zz t -bso0 -bsp0 " + quote(a)), 0);
    EXPECT_EQ(sh("zip -q -s 0 --out " + quote(j + "/w.zip") + " " + quote(a)), 0);
    EXPECT_EQ(sh("unzip -tq " + quote(j + "/w.zip") + " >/dev/null"), 0);
    EXPECT_EQ(sh("cd " + quote(j) + " && 7zz x -bso0 -bsp0 -o7 a.zip && unzip -q w.zip -d u"), 0);
    EXPECT_EQ(compareTrees(media.src, j + "/7"), "");
    EXPECT_EQ(compareTrees(media.src, j + "/u"), "");
}

// Sets written by zip -s 64k: listed, tested and extracted from their parts; a missing part is
// named.
TEST(VolumeSet, ZipSplitSetsAreRead)
{
    if (!haveProgram("zip"))
        GTEST_SKIP() << "zip is not installed";
    const Media media;
    unsetenv("HB_SIMULATED_MEDIA");
    const std::string s = media.dir + "/split";
    fs::create_directories(s);
    ASSERT_EQ(sh("cd " + quote(media.src) + " && zip -q -r -s 64k " + quote(s + "/c.zip") + " ."),
              0);
    ASSERT_TRUE(fs::exists(s + "/c.z10"));
    Unzip count;
    count.setZip(s + "/c.zip");
    ASSERT_EQ(count.run(HB_OP_COUNT), HB_ZE_OK) << count.allText();
    EXPECT_EQ(count.c.count, 10); // 9 files and the folder
    Unzip test;
    test.setZip(s + "/c.zip");
    test.setSpec("*.*");
    test.c.Options = HB_OPT_TEST | HB_OPT_RECURSE;
    EXPECT_EQ(test.run(HB_OP_EXTRACT), HB_ZE_OK) << test.allText();
    EXPECT_EQ(extractAll(s + "/c.zip", media.dir + "/out"), HB_ZE_OK);
    EXPECT_EQ(compareTrees(media.src, media.dir + "/out"), "");

    fs::rename(s + "/c.z03", s + "/elsewhere");
    Unzip missing;
    missing.setZip(s + "/c.zip");
    EXPECT_EQ(missing.run(HB_OP_COUNT), HB_ZE_OPEN);
    ASSERT_EQ(missing.errors().size(), 1u) << missing.allText();
    EXPECT_NE(missing.errors()[0].text.find(s + "/c.z03"), std::string::npos) << missing.allText();
}

// Reading from media: the last medium is in; the others are asked for one by one, and a wrong
// medium offered first is asked for again.
TEST(VolumeSet, ReadFromMediaWithAWrongMediumFirst)
{
    const Media media;
    Zip z = media.zip(HB_MV_USEMULTI);
    z.answers = many(HB_ID_OK);
    ASSERT_EQ(z.run(HB_OP_ADD), HB_ZE_OK) << z.allText();
    const std::vector<std::string> volumes = media.volumes();
    ASSERT_EQ(volumes.size(), 4u);
    // A reader's medium r holding the last volume; prepared media: a wrong one (volume 2),
    // then volumes 1 to 3.
    const std::string r = media.dir + "/r";
    writeFile(r + "/a.zip", readFile(volumes.back()));
    writeFile(r + ".in/1/a.zip", readFile(volumes[1]));
    for (size_t i = 0; i + 1 < volumes.size(); ++i)
        writeFile(r + ".in/" + std::to_string(i + 2) + "/a.zip", readFile(volumes[i]));
    setenv("HB_SIMULATED_MEDIA", (r + ":" + std::to_string(kMedium)).c_str(), 1);
    Unzip u;
    u.answers = many(HB_ID_OK);
    const std::string out = media.dir + "/out";
    EXPECT_EQ(extractAll(r + "/a.zip", out, &u), HB_ZE_OK) << u.allText();
    EXPECT_EQ(compareTrees(media.src, out), "");
    std::vector<std::string> asked;
    for (const Message &m : u.messages)
        if (m.number == HB_MSG_NEXT_MEDIUM)
            asked.push_back(m.text.substr(0, size_t(m.param2)));
    ASSERT_EQ(asked.size(), 4u) << u.allText();
    EXPECT_NE(asked[1].find("does not hold medium 1"), std::string::npos) << asked[1];
    EXPECT_NE(asked[2].find("Insert medium 2"), std::string::npos) << asked[2];

    // Cancelled: the code of a cancel, nothing extracted.
    removeTree(r + ".out");
    Unzip cancelled;
    cancelled.answers = {{HB_ID_CANCEL, ""}};
    writeFile(r + "/a.zip", readFile(volumes.back()));
    EXPECT_EQ(extractAll(r + "/a.zip", media.dir + "/none", &cancelled), HB_ZE_ABORT);
    EXPECT_FALSE(fs::exists(media.dir + "/none/text.txt"));
}

// A medium already holding a volume of this run is asked for again with the reason, and nothing
// on it is erased; the run goes on with the next medium.
TEST(VolumeSet, TheSameMediumOfferedAgainIsRefused)
{
    const Media media;
    {
        Zip first = media.zip(HB_MV_USEMULTI);
        first.answers = many(HB_ID_OK);
        ASSERT_EQ(first.run(HB_OP_ADD), HB_ZE_OK) << first.allText();
    }
    const std::string volume1 = readFile(media.m + ".out/1/a.zip");
    removeTree(media.m + ".out");
    fs::remove(media.m + "/a.zip");
    writeFile(media.m + ".in/1/a.zip", volume1); // the first medium comes back
    Zip z = media.zip(HB_MV_USEMULTI | HB_MV_WIPE | HB_MV_SUBDIR | HB_MV_SYSHIDE);
    // Yes to every erase question, OK to every medium question, in the order they come.
    z.answers = {{HB_ID_YES, ""}, {HB_ID_OK, ""}, {HB_ID_OK, ""}, {HB_ID_YES, ""}};
    for (int i = 0; i < 8; ++i) {
        z.answers.push_back({HB_ID_OK, ""});
        z.answers.push_back({HB_ID_YES, ""});
    }
    ASSERT_EQ(z.run(HB_OP_ADD), HB_ZE_OK) << z.allText();
    const std::vector<Message> asked = questions(z, HB_MSG_NEXT_MEDIUM);
    ASSERT_GE(asked.size(), 2u);
    EXPECT_NE(asked[1].text.find("already holds medium 1"), std::string::npos) << asked[1].text;
    EXPECT_EQ(asked[1].param1, 2);
    // Offered as medium 2 and refused: it went out again untouched.
    EXPECT_EQ(readFile(media.m + ".out/2/a.zip"), volume1);
    EXPECT_EQ(questions(z, HB_MSG_PREPARE_MEDIUM).size(), 4u) << z.allText();
}

// Refused before anything is written: a source on the target medium (20, named), format with
// wipe (20), a part of a set as the zip of any operation or of a repair (21).
TEST(VolumeSet, RefusedBeforeAnythingIsWritten)
{
    const Media media;
    writeFile(media.m + "/on medium.txt", "on the medium\n");
    {
        Zip z = media.zip(HB_MV_USEMULTI);
        z.setItems("\"" + media.src + "/text.txt\" \"" + media.m + "/on medium.txt\"");
        z.answers = many(HB_ID_OK);
        EXPECT_EQ(z.run(HB_OP_ADD), HB_ZE_MVPARMS) << z.allText();
        ASSERT_EQ(z.errors().size(), 1u) << z.allText();
        EXPECT_NE(z.errors()[0].text.find(media.m + "/on medium.txt"), std::string::npos);
        Zip both = media.zip(HB_MV_USEMULTI | HB_MV_WIPE | HB_MV_FORMAT);
        EXPECT_EQ(both.run(HB_OP_ADD), HB_ZE_MVPARMS) << both.allText();
        EXPECT_EQ(listTree(media.m), std::vector<std::string>{"on medium.txt"});
        EXPECT_FALSE(fs::exists(media.m + ".out"));
    }
    fs::remove(media.m + "/on medium.txt");
    Zip set = media.zip(HB_MV_USEMULTI);
    set.answers = many(HB_ID_OK);
    ASSERT_EQ(set.run(HB_OP_ADD), HB_ZE_OK) << set.allText();
    const std::string last = readFile(media.m + "/a.zip");
    const std::string first = readFile(media.m + ".out/1/a.zip");
    unsetenv("HB_SIMULATED_MEDIA");
    struct Case
    {
        const char *title;
        const std::string *part;
        int op;
        uint32_t options;
        unsigned mv;
    };
    const Case cases[] = {
        {"add to the last part", &last, HB_OP_ADD_EXISTING, 0, 0},
        {"bring the last part up to date", &last, HB_OP_UPDATE, 0, 0},
        {"delete from the last part", &last, HB_OP_DELETE, 0, 0},
        {"comment the last part", &last, HB_OP_ADD_EXISTING, HB_OPT_ADD_COMMENT, 0},
        {"grow the last part", &last, HB_OP_ADD, HB_OPT_GROW_EXISTING, 0},
        {"repair the last part", &last, HB_OP_ADD_EXISTING, HB_OPT_FIX, 0},
        {"add to the first part", &first, HB_OP_ADD, 0, 0},
        {"repair the first part", &first, HB_OP_ADD_EXISTING, HB_OPT_FIX_HARDER, 0},
        {"span over the first part", &first, HB_OP_ADD, 0, HB_MV_USEMULTI},
    };
    for (const Case &c : cases) {
        const std::string zip = media.dir + "/part.zip";
        writeFile(zip, *c.part);
        Zip z = media.zip(c.mv, zip);
        z.c.Options |= c.options;
        z.setComment("new");
        z.setItems("\"" + media.src + "/text.txt\"");
        EXPECT_EQ(z.run(c.op), HB_ZE_MVUSE) << c.title << "\n" << z.allText();
        EXPECT_EQ(readFile(zip), *c.part) << c.title;
    }
}

// The erase flags on one prepared medium holding a file, a read-only file, a dot file, a
// subfolder and a link to a folder outside: each combination erases exactly what it says, No
// erases nothing, nothing outside changes.
TEST(VolumeSet, EraseFlagTable)
{
    struct Case
    {
        const char *title;
        unsigned mv;
        int answer;
        std::vector<std::string> left; // at the medium's top, besides the zip
    };
    const std::vector<std::string> all = {".hidden",      "file.txt", "link",
                                          "readonly.txt", "sub/",     "sub/inner.txt"};
    const Case cases[] = {
        {"wipe", HB_MV_WIPE, HB_ID_YES, {".hidden", "sub/", "sub/inner.txt"}},
        {"wipe, subfolders", HB_MV_WIPE | HB_MV_SUBDIR, HB_ID_YES, {".hidden"}},
        {"wipe, hidden", HB_MV_WIPE | HB_MV_SYSHIDE, HB_ID_YES, {"sub/", "sub/inner.txt"}},
        {"wipe, subfolders, hidden", HB_MV_WIPE | HB_MV_SUBDIR | HB_MV_SYSHIDE, HB_ID_YES, {}},
        {"format", HB_MV_FORMAT, HB_ID_YES, {}},
        {"answered No", HB_MV_FORMAT, HB_ID_NO, all},
        {"without a spanning request", HB_MV_WIPE | HB_MV_SUBDIR | HB_MV_SYSHIDE, -1, all},
    };
    for (const Case &c : cases) {
        const Media media(8u << 20);
        writeFile(media.dir + "/outside/keep.txt", "outside\n");
        writeFile(media.m + "/file.txt", "file\n");
        writeFile(media.m + "/readonly.txt", "read only\n");
        chmod((media.m + "/readonly.txt").c_str(), 0444);
        writeFile(media.m + "/.hidden", "dot\n");
        writeFile(media.m + "/sub/inner.txt", "inner\n");
        fs::create_directory_symlink(media.dir + "/outside", media.m + "/link");
        Zip z = media.zip(c.answer < 0 ? c.mv : c.mv | HB_MV_USEMULTI);
        z.answers = {{c.answer, ""}};
        ASSERT_EQ(z.run(HB_OP_ADD), HB_ZE_OK) << c.title << "\n" << z.allText();
        const std::vector<Message> asked = questions(z, HB_MSG_PREPARE_MEDIUM);
        ASSERT_EQ(asked.size(), c.answer < 0 ? 0u : 1u) << c.title;
        if (!asked.empty())
            EXPECT_NE(asked[0].text.find(media.m), std::string::npos) << asked[0].text;
        std::vector<std::string> left = listTree(media.m);
        left.erase(std::remove(left.begin(), left.end(), "a.zip"), left.end());
        EXPECT_EQ(left, c.left) << c.title;
        EXPECT_EQ(listTree(media.dir + "/outside"), std::vector<std::string>{"keep.txt"});
        EXPECT_EQ(readFile(media.dir + "/outside/keep.txt"), "outside\n");
        EXPECT_EQ(entriesTestingOk(media.m + "/a.zip"), 10) << c.title;
    }
}

namespace {

// An ordinary zip of one file at the target, a.zip on the medium's folder, written while the
// folder is not a simulated medium.
void placeOrdinaryZip(const Media &media)
{
    unsetenv("HB_SIMULATED_MEDIA");
    Zip old;
    old.setZip(media.m + "/a.zip");
    old.setItems("\"" + media.dir + "/old/kept.txt\"");
    writeFile(media.dir + "/old/kept.txt", "kept\n");
    ASSERT_EQ(old.run(HB_OP_ADD), HB_ZE_OK) << old.allText();
}

} // namespace

// An ordinary zip already at the target goes into the set as the operation says: its entries
// stay beside the new ones.
TEST(VolumeSet, AnOrdinaryZipAtTheTargetGoesIntoTheSet)
{
    const Media media;
    ASSERT_NO_FATAL_FAILURE(placeOrdinaryZip(media));
    media.use(kMedium);
    Zip z = media.zip(HB_MV_USEMULTI);
    z.answers = many(HB_ID_OK);
    ASSERT_EQ(z.run(HB_OP_ADD_EXISTING), HB_ZE_OK) << z.allText();
    ASSERT_GT(media.volumes().size(), 1u);
    const std::string whole = media.joinedFolder();
    unsetenv("HB_SIMULATED_MEDIA");
    Unzip list;
    list.setZip(whole);
    ASSERT_EQ(list.run(HB_OP_COUNT), HB_ZE_OK) << list.allText();
    EXPECT_EQ(list.c.count, 11);
}

// A set that ends incomplete has already replaced the zip that was at the target: the user
// keeps a copy of it, named in a message.
TEST(VolumeSet, AnIncompleteSetKeepsTheZipThatWasAtTheTarget)
{
    const Media media;
    ASSERT_NO_FATAL_FAILURE(placeOrdinaryZip(media));
    const std::string before = readFile(media.m + "/a.zip");
    media.use(kMedium);
    Zip z = media.zip(HB_MV_USEMULTI);
    z.answers = {{HB_ID_OK, ""}, {HB_ID_CANCEL, ""}};
    ASSERT_EQ(z.run(HB_OP_ADD_EXISTING), HB_ZE_ABORT) << z.allText();
    const std::string marker = " before this operation is kept as ";
    std::string kept;
    for (const Message &m : z.errors())
        if (const size_t at = m.text.find(marker); at != std::string::npos)
            kept = m.text.substr(at + marker.size());
    ASSERT_FALSE(kept.empty()) << z.allText();
    EXPECT_EQ(readFile(kept), before);
}

// A last part whose records do not fit the set: refused with a code, nothing allocated on the
// archive's word and nothing read outside the parts.
TEST(VolumeSet, DamagedSetsAreRefused)
{
    const Media media;
    Zip z = media.zip(HB_MV_USEMULTI);
    z.answers = many(HB_ID_OK);
    ASSERT_EQ(z.run(HB_OP_ADD), HB_ZE_OK) << z.allText();
    const std::string a = media.joinedFolder();
    unsetenv("HB_SIMULATED_MEDIA");
    const std::string last = readFile(a);
    const size_t end = last.rfind(std::string("PK\5\6"));
    const size_t record = last.find(std::string("PK\1\2"));
    ASSERT_NE(end, std::string::npos);
    ASSERT_NE(record, std::string::npos);
    struct Case
    {
        const char *title;
        size_t at;
        std::string bytes;
        int rc;
    };
    const Case cases[] = {
        {"a directory larger than the set", end + 12, std::string("\xF0\xFF\xFF\xFF", 4),
         HB_ZE_FORM},
        {"more parts than there are", end + 4, std::string("\x32\x00\x32\x00", 4), HB_ZE_OPEN},
        {"an entry on a volume the set lacks", record + 34, std::string("\x28\x00", 2), HB_ZE_FORM},
    };
    for (const Case &c : cases) {
        std::string damaged = last;
        damaged.replace(c.at, c.bytes.size(), c.bytes);
        writeFile(a, damaged);
        Unzip u;
        u.setZip(a);
        EXPECT_EQ(u.run(HB_OP_COUNT), c.rc) << c.title << "\n" << u.allText();
        EXPECT_EQ(u.errors().size(), 1u) << c.title << "\n" << u.allText();
    }
}
