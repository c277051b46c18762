// SPDX-License-Identifier: GPL-3.0-or-later
// libhbunzip32.so through its command record: counting, member records, comments, codecs,
// Zip64, callbacks, cancel, the pause gate.
#include "tests/platform/ziplib/ziptest.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace hb::ziptest;
namespace fs = std::filesystem;

namespace {

// Little-endian read of four bytes, e.g. 88 13 00 00 gives 0x1388 = 5000.
uint32_t le32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Each test gets a fresh temporary folder, removed afterwards; zip() writes the built archive
// there and returns its path.
class UnzipTest : public ::testing::Test
{
protected:
    void SetUp() override { dir = makeTempFolder(); }
    void TearDown() override { removeTree(dir); }
    // Entries go in the given order with an optional archive comment; a second call with the same
    // name overwrites the file.
    std::string zip(const std::string &name, const std::vector<RawEntry> &entries,
                    const std::string &comment = {})
    {
        const std::string path = dir + "/" + name;
        writeFile(path, buildZip(entries, comment));
        return path;
    }
    std::string dir;
};

} // namespace

TEST_F(UnzipTest, RecordSizeAndLayoutOfMemberInformation)
{
    // The record's layout as read below: sizes at 2 and 6, method at 10, CRC at 16, date text at
    // 20, name at 38, attribute byte at 298, the Unix mode's low 16 bits at 300.
    static_assert(HB_MEMBER_INFO_SIZE == 310);
    RawEntry e = deflatedEntry("folder/name.txt", std::string(5000, 'x'));
    // High word: years since 1980 in bits 9 and up, month in bits 5 to 8, day in bits 0 to 4; low
    // word: hour, minute and seconds halved, so 30 is stored as 15.
    e.dosTime = (uint32_t((2024 - 1980) << 9 | 3 << 5 | 7) << 16) | (13 << 11 | 45 << 5 | 30 / 2);
    // The Unix mode in the high 16 bits of the external attributes; no owner write bit gives the
    // read-only attribute at 627.
    e.external = 0100444u << 16; // read-only Unix file
    RawEntry hidden = storedEntry(".hidden", "h");
    RawEntry dos = storedEntry("DOS.TXT", "d");
    dos.madeBy = 0x0014; // made on DOS
    // Read-only, hidden, system and archive bits together make 0x27, which comes back unchanged at
    // 635.
    dos.external = 0x01 | 0x02 | 0x04 | 0x20;
    Unzip u;
    u.setZip(zip("a.zip", {e, hidden, dos, folderEntry("folder/")}));
    ASSERT_EQ(u.run(HB_OP_COUNT), HB_ZE_OK);
    EXPECT_EQ(u.c.count, 4);
    ASSERT_EQ(u.run(HB_OP_NEXT_MEMBER), HB_ZE_OK);
    // Points into the command record itself, so each NEXT_MEMBER rewrites the bytes read through
    // r.
    const unsigned char *r = u.c.memberInfo;
    EXPECT_EQ(le32(r + 2), 5000u);
    EXPECT_EQ(le32(r + 6), uint32_t(e.data.size()));
    EXPECT_EQ(r[10], 8);
    EXPECT_EQ(le32(r + 16), e.crc);
    EXPECT_STREQ(reinterpret_cast<const char *>(r + 20), "03/07/24 13:45:30");
    EXPECT_STREQ(reinterpret_cast<const char *>(r + 38), "folder/name.txt");
    EXPECT_EQ(r[298], HB_ATTR_READONLY | HB_ATTR_ARCHIVE);
    EXPECT_EQ(r[299], 0);
    // 0100444 octal is 0x8124 and fits in the two bytes at 300.
    EXPECT_EQ(uint32_t(r[300] | r[301] << 8), 0100444u);
    // The 32-bit value at the attribute byte, as the self-extractor wizard reads it.
    EXPECT_EQ(le32(r + 298), uint32_t(HB_ATTR_READONLY | HB_ATTR_ARCHIVE) | (0100444u << 16));
    ASSERT_EQ(u.run(HB_OP_NEXT_MEMBER), HB_ZE_OK);
    // Hidden comes from the leading dot in the name.
    EXPECT_EQ(r[298], HB_ATTR_HIDDEN | HB_ATTR_ARCHIVE);
    ASSERT_EQ(u.run(HB_OP_NEXT_MEMBER), HB_ZE_OK);
    EXPECT_EQ(r[298], 0x27); // DOS entries keep their low byte
    ASSERT_EQ(u.run(HB_OP_NEXT_MEMBER), HB_ZE_OK);
    EXPECT_EQ(r[298], HB_ATTR_DIRECTORY);
    // Once past the last member the walk returns HB_ZE_NONE instead of repeating or wrapping.
    EXPECT_EQ(u.run(HB_OP_NEXT_MEMBER), HB_ZE_NONE);
    EXPECT_TRUE(u.errors().empty());
}

TEST_F(UnzipTest, LongNamesAreCutAtACharacterAndCarriedWhole)
{
    std::string name;
    // 100 characters make 300 bytes; 86 characters (258 bytes) is the longest whole-character
    // prefix that fits.
    while (name.size() < 300)
        name += "\xE2\x82\xAC"; // 3-byte characters: 258 fits, 259 would cut one
    RawEntry e = storedEntry(name, "x");
    // General-purpose bit 11 marks the name as UTF-8.
    e.flags = 0x0800;
    Unzip u;
    u.setZip(zip("long.zip", {e}));
    ASSERT_EQ(u.run(HB_OP_COUNT), 0);
    ASSERT_EQ(u.run(HB_OP_NEXT_MEMBER), 0);
    const std::string inRecord(reinterpret_cast<const char *>(u.c.memberInfo + 38));
    EXPECT_EQ(inRecord.size(), 258u);
    EXPECT_EQ(inRecord, name.substr(0, 258));
    // memberName carries the name whole while the record holds only the cut prefix.
    EXPECT_EQ(std::string(u.c.memberName), name);
}

// Each record keeps its own position in the same file: one is advanced twice to "b", two once to
// "a".
TEST_F(UnzipTest, TwoRecordsIterateIndependently)
{
    const std::string path = zip("two.zip", {storedEntry("a", "1"), storedEntry("b", "2")});
    Unzip one, two;
    one.setZip(path);
    two.setZip(path);
    ASSERT_EQ(one.run(HB_OP_COUNT), 0);
    ASSERT_EQ(two.run(HB_OP_COUNT), 0);
    ASSERT_EQ(one.run(HB_OP_NEXT_MEMBER), 0);
    ASSERT_EQ(one.run(HB_OP_NEXT_MEMBER), 0);
    ASSERT_EQ(two.run(HB_OP_NEXT_MEMBER), 0);
    EXPECT_STREQ(one.c.memberName, "b");
    EXPECT_STREQ(two.c.memberName, "a");
}

TEST_F(UnzipTest, CommentSizeAndText)
{
    Unzip u;
    u.setZip(zip("c.zip", {storedEntry("a", "1")}, "A comment \x82"));
    ASSERT_EQ(u.run(HB_OP_COMMENT_SIZE), 0);
    // Ten ASCII bytes plus two for the converted byte give 12; the buffer gets one more byte for
    // the terminating NUL.
    EXPECT_EQ(u.c.count, 12); // CP437 0x82 becomes two bytes of UTF-8
    std::vector<char> buffer(size_t(u.c.count) + 1);
    u.c.lpszReturnString = buffer.data();
    u.c.returnStringSize = buffer.size();
    ASSERT_EQ(u.run(HB_OP_COMMENT), 0);
    EXPECT_STREQ(buffer.data(), "A comment \xC3\xA9");
}

TEST_F(UnzipTest, MissingAndInvalidFilesMapToTheirCodes)
{
    Unzip missing;
    missing.setZip(dir + "/nothing.zip");
    EXPECT_EQ(missing.run(HB_OP_COUNT), HB_ZE_OPEN);
    ASSERT_EQ(missing.errors().size(), 1u);
    // The error text must begin with this prefix, checked by rfind at position 0.
    EXPECT_EQ(missing.errors()[0].text.rfind("ZIPCORE: file not found: ", 0), 0u);

    writeFile(dir + "/junk.zip", std::string(1000, 'j'));
    Unzip junk;
    junk.setZip(dir + "/junk.zip");
    EXPECT_EQ(junk.run(HB_OP_COUNT), HB_ZE_FORM);

    writeFile(dir + "/empty.zip", "");
    Unzip empty;
    empty.setZip(dir + "/empty.zip");
    // A zero-byte file counts as an archive with no entries, not a format error.
    EXPECT_EQ(empty.run(HB_OP_COUNT), 0);
    EXPECT_EQ(empty.c.count, 0);

    Unzip bad;
    bad.setZip(dir + "/empty.zip");
    // Operation codes 0 and 7 are refused before the file is touched.
    EXPECT_EQ(bad.run(0), HB_ZE_PARMS);
    EXPECT_EQ(bad.run(7), HB_ZE_PARMS);
    bad.c.structSize = 12; // a record of another layout is refused
    EXPECT_EQ(bad.run(HB_OP_COUNT), HB_ZE_PARMS);
}

TEST_F(UnzipTest, EveryCodecDecodesAndChecks)
{
    std::string text;
    // About 30,000 lines whose text repeats with period 977, so every codec has a large,
    // compressible input.
    for (int i = 0; i < 30000; ++i)
        text += "codec line " + std::to_string(i % 977) + "\n";
    const std::vector<RawEntry> entries = {storedEntry("s.txt", text), deflatedEntry("d.txt", text),
                                           zstdEntry("z.txt", text),   xzEntry("x.txt", text),
                                           lzmaEntry("l.txt", text),   storedEntry("empty", "")};
    const std::string path = zip("codecs.zip", entries);
    Unzip test;
    test.setZip(path);
    test.c.Options = HB_OPT_TEST;
    // A test run must pass every codec's check before extraction is compared byte for byte.
    EXPECT_EQ(test.run(HB_OP_EXTRACT), 0) << test.allText();
    Unzip out;
    out.setZip(path);
    out.setDestination(dir + "/out");
    ASSERT_EQ(out.run(HB_OP_EXTRACT), 0) << out.allText();
    for (const char *name : {"s.txt", "d.txt", "z.txt", "x.txt", "l.txt"})
        EXPECT_EQ(readFile(dir + "/out/" + name), text) << name;
    // The empty stored entry still produces a zero-length file.
    EXPECT_TRUE(fs::exists(dir + "/out/empty"));
}

// Deflate entries over 8 MiB are decoded in one call while the shared budget has room: the same
// checks hold as for streamed ones, and a damaged entry leaves nothing behind.
TEST_F(UnzipTest, LargeDeflateEntriesAreCheckedLikeSmallOnes)
{
    std::string text;
    // Grows past 12 MiB, beyond the 8 MiB the comment above names, so this entry goes through the
    // one-call path.
    for (int i = 0; text.size() < (12u << 20); ++i)
        text += "large entry line " + std::to_string(uint64_t(i) * 7919 % 100003) + "\n";
    const RawEntry good = deflatedEntry("big.txt", text);
    struct Case
    {
        const char *what;
        RawEntry entry;
        int code;
    };
    std::vector<Case> cases = {{"intact", good, 0},
                               {"wrong CRC", good, HB_ZE_TEST},
                               {"shorter than its header", good, HB_ZE_TEST},
                               {"longer than its header", good, HB_ZE_TEST}};
    cases[1].entry.crc ^= 1;
    // The header claims 1000 more bytes than the data yields; the next case claims 1000 fewer,
    // leaving data beyond what the header announces.
    cases[2].entry.size += 1000;
    cases[3].entry.size -= 1000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The small entry after the damaged one shows the run goes on past the failure.
        const std::string path = zip("large.zip", {c.entry, storedEntry("small.txt", "small")});
        Unzip test;
        test.setZip(path);
        test.c.Options = HB_OPT_TEST;
        EXPECT_EQ(test.run(HB_OP_EXTRACT), c.code) << test.allText();
        // Clears the previous case's output so a leftover big.txt cannot satisfy the checks below.
        removeTree(dir + "/out");
        Unzip out;
        out.setZip(path);
        out.setDestination(dir + "/out");
        EXPECT_EQ(out.run(HB_OP_EXTRACT), c.code) << out.allText();
        EXPECT_EQ(readFile(dir + "/out/small.txt"), "small");
        if (c.code == 0)
            EXPECT_EQ(readFile(dir + "/out/big.txt"), text);
        else
            EXPECT_FALSE(fs::exists(dir + "/out/big.txt"));
    }
}

TEST_F(UnzipTest, ManyEntriesAndZip64FromPython)
{
    // 70,000 entries: more than the 16-bit count of the classic end record.
    std::vector<RawEntry> many;
    for (int i = 0; i < 70000; ++i)
        many.push_back(storedEntry("f" + std::to_string(i), std::to_string(i)));
    Unzip u;
    u.setZip(zip("many.zip", many));
    ASSERT_EQ(u.run(HB_OP_COUNT), 0);
    EXPECT_EQ(u.c.count, 70000);
    int seen = 0;
    // Walks until NEXT_MEMBER stops returning 0, so seen counts every member exactly once.
    while (u.run(HB_OP_NEXT_MEMBER) == 0)
        ++seen;
    EXPECT_EQ(seen, 70000);
    EXPECT_STREQ(u.c.memberName, "f69999");

    const std::string py = dir + "/z64.zip";
    // Python's zipfile with force_zip64 writes Zip64 records for an entry that does not need them.
    ASSERT_EQ(sh("python3 -c \"import zipfile; z=zipfile.ZipFile('" + py +
                 "','w',zipfile.ZIP_DEFLATED); "
                 "z.open('big.txt','w',force_zip64=True).write(b'x'*100000); z.close()\""),
              0);
    Unzip z;
    z.setZip(py);
    z.c.Options = HB_OPT_TEST;
    EXPECT_EQ(z.run(HB_OP_EXTRACT), 0) << z.allText();
    // The same record that just ran a test extraction is reused to count and walk.
    ASSERT_EQ(z.run(HB_OP_COUNT), 0);
    ASSERT_EQ(z.run(HB_OP_NEXT_MEMBER), 0);
    EXPECT_EQ(z.c.memberSize, 100000u);
}

TEST_F(UnzipTest, CallbacksRunOnTheCallingThreadWithItemWords)
{
    std::vector<RawEntry> entries;
    for (int i = 0; i < 40; ++i)
        entries.push_back(deflatedEntry("f" + std::to_string(i) + ".txt",
                                        std::string(200000, char('a' + i % 26))));
    const std::string path = zip("cb.zip", entries);
    for (uint32_t opts : {uint32_t(HB_OPT_TEST), 0u}) {
        Unzip u;
        u.setZip(path);
        u.setDestination(dir + "/cb");
        u.c.Options = opts;
        // Four helper threads, yet every callback must still arrive on the thread that called run.
        u.c.maxThreads = 4;
        ASSERT_EQ(u.run(HB_OP_EXTRACT), 0) << u.allText();
        EXPECT_FALSE(u.callbacksOnOtherThread);
        ASSERT_FALSE(u.minor.empty());
        const std::string word = opts ? "Testing: " : "Extract: ";
        for (const auto &m : u.minor)
            EXPECT_EQ(m.first.substr(0, 9), word);
        ASSERT_FALSE(u.major.empty());
        // The final major callback reports 100 percent with the archive's path.
        EXPECT_EQ(u.major.back().second, 100);
        EXPECT_EQ(u.major.back().first, path);
        int items = 0;
        for (const auto &m : u.messages)
            items += m.number == HB_MSG_ITEM;
        // One item message per entry, 40 in all.
        EXPECT_EQ(items, 40);
    }
    // QuietFlag drops the informational messages only.
    Unzip quiet;
    quiet.setZip(path);
    quiet.c.Options = HB_OPT_TEST | HB_OPT_QUIET;
    ASSERT_EQ(quiet.run(HB_OP_EXTRACT), 0);
    // With the quiet option nothing is reported for a run that succeeds.
    EXPECT_TRUE(quiet.messages.empty());
}

TEST_F(UnzipTest, CancelStopsAndLeavesNoPartialFile)
{
    std::string big;
    for (int i = 0; i < 400000; ++i)
        big += "cancel line " + std::to_string(i) + "\n";
    const std::string path =
        zip("cancel.zip", {deflatedEntry("big1.txt", big), deflatedEntry("big2.txt", big),
                           deflatedEntry("big3.txt", big)});
    Unzip u;
    u.setZip(path);
    u.setDestination(dir + "/out");
    // Cancels at the first major callback past zero percent.
    u.cancelMajor = [](int percent) { return percent > 0; };
    EXPECT_EQ(u.run(HB_OP_EXTRACT), HB_ZE_ABORT);
    for (const auto &f : listTree(dir + "/out"))
        EXPECT_EQ(readFile(dir + "/out/" + f), big) << "partial file left: " << f;

    // The minor callback cancels only with USO_MINORCANCEL.
    Unzip minorIgnored;
    minorIgnored.setZip(path);
    minorIgnored.c.Options = HB_OPT_TEST;
    minorIgnored.cancelMinor = [](int) { return true; };
    // Without HB_USO_MINORCANCEL the minor callback's true is ignored and the run completes.
    EXPECT_EQ(minorIgnored.run(HB_OP_EXTRACT), 0);
    Unzip minorHonoured;
    minorHonoured.setZip(path);
    minorHonoured.c.Options = HB_OPT_TEST;
    minorHonoured.c.wUnzipSubOptions = HB_USO_MINORCANCEL;
    minorHonoured.cancelMinor = [](int) { return true; };
    EXPECT_EQ(minorHonoured.run(HB_OP_EXTRACT), HB_ZE_ABORT);
}

TEST_F(UnzipTest, HelperThreadsStopAtThePauseGate)
{
    std::string big;
    for (int i = 0; i < 200000; ++i)
        big += "gate line " + std::to_string(i) + "\n";
    const std::string path =
        zip("gate.zip", {deflatedEntry("a.txt", big), deflatedEntry("b.txt", big)});
    struct Gate
    {
        std::atomic<int> passes{0};
        std::atomic<bool> stop{false};
    } gate;
    Unzip u;
    u.setZip(path);
    u.c.Options = HB_OPT_TEST;
    u.c.pauseGate = &gate;
    u.c.onGate = [](void *g) -> int {
        auto *gg = static_cast<Gate *>(g);
        // Returns 1 to let a helper pass and 0 on the fifth pass, which ends the run with
        // HB_ZE_ABORT.
        return ++gg->passes < 5 ? 1 : 0; // the gate is cancelled after a few passes
    };
    EXPECT_EQ(u.run(HB_OP_EXTRACT), HB_ZE_ABORT);
    EXPECT_GE(gate.passes.load(), 5);
}

TEST_F(UnzipTest, HelperThreadsTakeTheCallersPriority)
{
    std::vector<RawEntry> entries;
    for (int i = 0; i < 8; ++i)
        entries.push_back(
            deflatedEntry("p" + std::to_string(i), std::string(300000, char('a' + i))));
    const std::string path = zip("prio.zip", entries);
    struct Seen
    {
        std::mutex mutex;
        std::vector<int> nice;
    } seen;
    int rc = -1;
    // A thread of its own whose nice value can be raised without touching the test's thread.
    std::thread caller([&] {
        // On Linux, PRIO_PROCESS with 0 raises the nice value of the calling thread only.
        setpriority(PRIO_PROCESS, 0, 7);
        Unzip u;
        u.setZip(path);
        u.c.Options = HB_OPT_TEST;
        u.c.maxThreads = 2;
        u.c.pauseGate = &seen;
        u.c.onGate = [](void *g) -> int {
            auto *s = static_cast<Seen *>(g);
            // getpriority may legitimately return -1, so errno is cleared first.
            errno = 0;
            const int n = getpriority(PRIO_PROCESS, 0);
            std::lock_guard lock(s->mutex);
            // The gate runs on helper threads, so each nice value seen is stored under the mutex.
            s->nice.push_back(n);
            return 1;
        };
        rc = u.run(HB_OP_EXTRACT);
    });
    // rc and seen are read only after join, so no other thread still writes them.
    caller.join();
    EXPECT_EQ(rc, 0);
    ASSERT_FALSE(seen.nice.empty());
    for (int n : seen.nice)
        EXPECT_EQ(n, 7);
}

TEST_F(UnzipTest, AnExceptionInAHelperEndsTheRunWithOutOfMemory)
{
    // Helpers throw bad_alloc at their first pass of the pause gate.
    std::vector<RawEntry> entries;
    for (int i = 0; i < 12; ++i)
        entries.push_back(deflatedEntry("f" + std::to_string(i) + ".txt",
                                        std::string(200000 + i, char('a' + i))));
    const std::string path = zip("throws.zip", entries);
    const std::string out = dir + "/out";
    ThrowingGate gate;
    // The same archive and output folder are used for an extracting run and a testing run.
    for (uint32_t opts : {0u, uint32_t(HB_OPT_TEST)}) {
        Unzip u;
        u.setZip(path);
        u.setDestination(out);
        u.c.Options = opts;
        u.c.maxThreads = 3;
        gate.install(u.c);
        EXPECT_EQ(u.run(HB_OP_EXTRACT), HB_ZE_MEM) << u.allText();
        EXPECT_NE(u.allText().find("out of memory"), std::string::npos) << u.allText();
    }
    // Across both runs at least two helpers threw.
    EXPECT_GE(gate.thrown.load(), 2);
    // What was written is whole; nothing half-written or temporary stays.
    for (const std::string &name : listTree(out)) {
        ASSERT_EQ(name.rfind("f", 0), 0u) << name;
        // Each file's index comes from its name, which gives its expected length 200000 + i and
        // its letter.
        const int i = std::stoi(name.substr(1));
        EXPECT_EQ(readFile(out + "/" + name), std::string(200000 + i, char('a' + i))) << name;
    }
    // The process goes on: the same archive extracts completely.
    Unzip again;
    again.setZip(path);
    again.setDestination(dir + "/again");
    EXPECT_EQ(again.run(HB_OP_EXTRACT), 0) << again.allText();
    // A fresh run extracts all twelve entries, so the failure left nothing behind that blocks
    // later runs.
    EXPECT_EQ(listTree(dir + "/again").size(), entries.size());
}

namespace {

struct PasswordCase
{
    std::string title;
    // Which archive the case uses; "two" needs a second password partway through.
    std::string zip; // "zc": e1..e5 under "right"; "two": e1..e3 "one", e4, e5 "two"; "aes"
    // Passed through setPassword before the run; empty means none given.
    std::string given;
    // Replies to each password question in turn.
    std::vector<std::pair<int, std::string>> answers;
    uint32_t options = 0;
    int rc = 0;
    // How many password questions must appear.
    size_t questions = 0;
    size_t extracted = 0;    // encrypted entries written
    std::string skipMessage; // the one error about skipped entries, or ""
};

} // namespace

TEST_F(UnzipTest, PasswordsServeTheWholeRunAndCancelSkipsTheRestOnce)
{
    if (!haveProgram("zip") || !haveProgram("7zz"))
        GTEST_SKIP() << "zip or 7zz missing";
    const std::string src = dir + "/src";
    for (int i = 1; i <= 5; ++i)
        writeFile(src + "/e" + std::to_string(i) + ".txt", "entry " + std::to_string(i) + "\n");
    writeFile(src + "/plain.txt", "plain\n");
    const std::string cd = "cd '" + src + "' && ";
    ASSERT_EQ(sh(cd + "zip -q -P right ../zc.zip e1.txt e2.txt e3.txt e4.txt e5.txt && "
                      "zip -q ../zc.zip plain.txt"),
              0);
    ASSERT_EQ(sh(cd + "zip -q -P one ../two.zip e1.txt e2.txt e3.txt && "
                      "zip -q -P two ../two.zip e4.txt e5.txt && zip -q ../two.zip plain.txt"),
              0);
    ASSERT_EQ(sh(cd + "7zz a -tzip -pright -mem=AES256 ../aes.zip e1.txt e2.txt e3.txt e4.txt "
                      "e5.txt >/dev/null && 7zz a -tzip ../aes.zip plain.txt >/dev/null"),
              0);
    // Builds an OK reply carrying the typed password.
    const auto ok = [](const char *password) {
        return std::make_pair(int(HB_ID_OK), std::string(password));
    };
    const std::pair<int, std::string> cancel{HB_ID_CANCEL, ""};
    // Fields in order: title, archive, given password, answers, options, return code, questions,
    // entries extracted, skip message. A cancel skips every later encrypted entry with one error;
    // after three wrong answers one entry fails, so the next question's cancel skips the remaining
    // four.
    const std::vector<PasswordCase> cases = {
        {"given right", "zc", "right", {}, 0, 0, 0, 5, ""},
        {"asked once", "zc", "", {ok("right")}, 0, 0, 1, 5, ""},
        {"cancel skips the rest",
         "zc",
         "",
         {cancel},
         0,
         HB_ZE_OPEN,
         1,
         0,
         "5 encrypted entries skipped"},
        {"wrong given, third answer right",
         "zc",
         "wrong",
         {ok("a"), ok("b"), ok("right")},
         0,
         0,
         3,
         5,
         ""},
        {"three wrong answers fail one entry",
         "zc",
         "",
         {ok("a"), ok("b"), ok("c"), cancel},
         0,
         HB_ZE_OPEN,
         4,
         0,
         "4 encrypted entries skipped"},
        {"two passwords, one question", "two", "one", {ok("two")}, 0, 0, 1, 5, ""},
        {"AES asked once", "aes", "", {ok("right")}, 0, 0, 1, 5, ""},
        {"AES cancel", "aes", "", {cancel}, 0, HB_ZE_OPEN, 1, 0, "5 encrypted entries skipped"},
        {"testing, cancel",
         "zc",
         "",
         {cancel},
         HB_OPT_TEST,
         HB_ZE_OPEN,
         1,
         0,
         "5 encrypted entries skipped"},
    };
    for (const PasswordCase &c : cases) {
        SCOPED_TRACE(c.title);
        // Each case writes to its own folder, numbered by its index in cases.
        const std::string out = dir + "/out-" + std::to_string(&c - cases.data());
        Unzip u;
        u.setZip(dir + "/" + c.zip + ".zip");
        u.setDestination(out);
        u.setPassword(c.given);
        u.answers = c.answers;
        // Quiet keeps out informational messages, yet password questions and the skip error are
        // still counted.
        u.c.Options = c.options | HB_OPT_QUIET;
        u.c.maxThreads = 3;
        EXPECT_EQ(u.run(HB_OP_EXTRACT), c.rc) << u.allText();
        size_t questions = 0, skipMessages = 0;
        for (const Message &m : u.messages) {
            questions += m.number == HB_MSG_PASSWORD;
            if (m.text.find("encrypted entr") != std::string::npos) {
                ++skipMessages;
                EXPECT_EQ(m.number, HB_MSG_ERROR);
                EXPECT_NE(m.text.find(c.skipMessage), std::string::npos) << m.text;
            }
        }
        EXPECT_EQ(questions, c.questions) << u.allText();
        // Exactly one skip error when entries were skipped, none otherwise, however many entries
        // were skipped.
        EXPECT_EQ(skipMessages, c.skipMessage.empty() ? 0u : 1u) << u.allText();
        if (c.options & HB_OPT_TEST)
            continue;
        size_t extracted = 0;
        for (int i = 1; i <= 5; ++i) {
            const std::string name = "e" + std::to_string(i) + ".txt";
            if (fs::exists(out + "/" + name)) {
                ++extracted;
                EXPECT_EQ(readFile(out + "/" + name), readFile(src + "/" + name));
            }
        }
        EXPECT_EQ(extracted, c.extracted);
        // The unencrypted entry is extracted whatever the password questions end in.
        EXPECT_EQ(readFile(out + "/plain.txt"), "plain\n"); // never touched by the question
    }
}

TEST_F(UnzipTest, AWrongPasswordThatPassesTheHeaderCheckIsAskedAgain)
{
    // One wrong password in 128 passes the check byte of a traditionally encrypted entry.
    // Python's reader finds one for this zip (it opens the entry, then fails the CRC), so the
    // case is the same on every run.
    if (!haveProgram("zip") || !haveProgram("python3"))
        GTEST_SKIP() << "zip or python3 missing";
    const std::string src = dir + "/src";
    for (int i = 1; i <= 3; ++i)
        writeFile(src + "/e" + std::to_string(i) + ".txt",
                  "entry " + std::to_string(i) + " " + std::string(200, char('a' + i)) + "\n");
    // Stored (-0) entries, so e1's data bytes can be changed at a known offset below.
    ASSERT_EQ(sh("cd '" + src + "' && zip -q -0 -P right ../zc.zip e1.txt e2.txt e3.txt"), 0);
    const std::string findSuspect =
        "python3 -c \"\nimport zipfile\nz = zipfile.ZipFile('" + dir +
        "/zc.zip')\nfor i in range(100000):\n"
        "    try:\n        z.open('e1.txt', pwd=b'w%d' % i).close()\n"
        "    except RuntimeError:\n        continue\n"
        "    print('w%d' % i)\n    break\n\" > '" +
        dir + "/suspect'";
    // Writes the first password of the form w<number> that opens e1 to the file suspect.
    ASSERT_EQ(sh(findSuspect), 0);
    std::string suspect = readFile(dir + "/suspect");
    // Strips the newline that print adds.
    while (!suspect.empty() && suspect.back() == '\n')
        suspect.pop_back();
    ASSERT_FALSE(suspect.empty());

    const auto ok = [](const std::string &password) {
        return std::make_pair(int(HB_ID_OK), password);
    };
    struct Case
    {
        std::string title;
        std::string given;
        std::vector<std::pair<int, std::string>> answers;
        bool damaged; // e1's data changed after its encryption header
        int rc;
        size_t questions;
        std::string e1Failure; // in the messages, or ""
    };
    // A password that passes only the header check leads to one more question; the same right
    // password failing twice marks the entry damaged with a CRC error instead of asking a third
    // time.
    const std::vector<Case> cases = {
        {"the record's password passes the check only", suspect, {ok("right")}, false, 0, 1, ""},
        {"a typed one passes the check only", "", {ok(suspect), ok("right")}, false, 0, 2, ""},
        {"the same password twice: the entry is damaged",
         "",
         {ok("right"), ok("right")},
         true,
         HB_ZE_TEST,
         2,
         "CRC error: e1.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        const std::string path = dir + "/case.zip";
        fs::copy_file(dir + "/zc.zip", path, fs::copy_options::overwrite_existing);
        if (c.damaged) {
            // e1 (stored) follows its local header, name, extra field and 12-byte encryption
            // header; a byte in the middle of its data changes.
            std::string changed = readFile(path);
            const auto le16 = [&](size_t at) {
                return size_t(uint8_t(changed[at])) | size_t(uint8_t(changed[at + 1])) << 8;
            };
            // e1 is the archive's first entry, so its local header starts at 0: 30 fixed bytes,
            // the name and extra lengths read at 26 and 28, 12 encryption bytes, then 100 bytes
            // into the data.
            const size_t at = 30 + le16(26) + le16(28) + 12 + 100;
            changed[at] = char(changed[at] ^ 0x5a);
            writeFile(path, changed);
        }
        const std::string out = dir + "/out-" + std::to_string(&c - cases.data());
        Unzip u;
        u.setZip(path);
        u.setDestination(out);
        u.setPassword(c.given);
        u.answers = c.answers;
        u.c.Options = HB_OPT_QUIET;
        u.c.maxThreads = 2;
        EXPECT_EQ(u.run(HB_OP_EXTRACT), c.rc) << u.allText();
        size_t questions = 0;
        for (const Message &m : u.messages)
            questions += m.number == HB_MSG_PASSWORD;
        EXPECT_EQ(questions, c.questions) << u.allText();
        if (!c.e1Failure.empty()) {
            EXPECT_NE(u.allText().find(c.e1Failure), std::string::npos) << u.allText();
        }
        // In no case is the failure reported as a wrong password.
        EXPECT_EQ(u.allText().find("wrong password"), std::string::npos) << u.allText();
        // In the damaged case e1 is not compared; e2 and e3 must still be whole.
        for (int i = c.damaged ? 2 : 1; i <= 3; ++i) {
            const std::string name = "e" + std::to_string(i) + ".txt";
            EXPECT_EQ(readFile(out + "/" + name), readFile(src + "/" + name)) << name;
        }
    }
}
