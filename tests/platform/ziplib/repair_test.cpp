// SPDX-License-Identifier: GPL-3.0-or-later
// Repair (operation 3 with FixFlag / FixHarderFlag) on a table of damaged files, beside Info-ZIP's
// zip -F and zip -FF on the same files: each method recovers at least the entries they recover
// (counted as entries unzip -t passes). The table is printed for the record.
#include "tests/platform/ziplib/zipwrite.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

using namespace hb::ziptest;
namespace fs = std::filesystem;

namespace {

// Fills n bytes from a linear congruential generator, taking high bits of the state for each byte;
// a given seed always gives the same bytes, so the damaged files are the same on every run.
std::string noise(size_t n, uint32_t seed)
{
    std::string s(n, '\0');
    for (auto &c : s) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 23);
    }
    return s;
}

// Returns the offset of the index-th local header signature (counting from 0), or npos if there
// are fewer; each search starts 4 bytes past the last hit so it does not find the same one again.
size_t localHeader(const std::string &zip, int index)
{
    size_t pos = 0;
    for (int i = 0; i <= index; ++i) {
        pos = zip.find(std::string("PK\x03\x04", 4), i == 0 ? 0 : pos + 4);
        if (pos == std::string::npos)
            return std::string::npos;
    }
    return pos;
}

// A titled way to damage an archive: make maps the intact bytes to damaged ones.
struct Damage
{
    std::string title;
    std::function<std::string(const std::string &)> make;
};

std::vector<Damage> damages()
{
    // Offset of the first central directory record.
    auto cd = [](const std::string &z) { return z.find(std::string("PK\x01\x02", 4)); };
    return {
        {"truncated at 90%", [](const std::string &z) { return z.substr(0, z.size() * 9 / 10); }},
        {"truncated at 50%", [](const std::string &z) { return z.substr(0, z.size() / 2); }},
        {"truncated in the directory",
         [cd](const std::string &z) { return z.substr(0, cd(z) + 60); }},
        {"directory zeroed",
         [cd](const std::string &z) {
             std::string d = z;
             const size_t c = cd(z);
             // Zeroes the directory while keeping the last 22 bytes, the fixed size of the
             // end-of-central-directory record, which is the whole record when the archive has no
             // comment.
             std::fill(d.begin() + long(c), d.end() - 22, '\0');
             return d;
         }},
        {"garbage before", [](const std::string &z) { return noise(3000, 1) + z; }},
        {"garbage between",
         [](const std::string &z) {
             // Inserting noise before the fifth local header shifts every later entry, so the
             // directory's offsets no longer point at them.
             const size_t at = localHeader(z, 4);
             return z.substr(0, at) + noise(2000, 2) + z.substr(at);
         }},
        {"one local header damaged",
         [](const std::string &z) {
             std::string d = z;
             const size_t at = localHeader(z, 2);
             // Bytes 26 and 27 of a local header are its name length; 0x7FFF makes the name run
             // far past the entry.
             d[at + 26] = '\xFF';
             d[at + 27] = '\x7F';
             return d;
         }},
        {"entry data damaged",
         [](const std::string &z) {
             std::string d = z;
             // 40 bytes starting 80 past the sixth local header are overwritten with noise.
             const size_t at = localHeader(z, 5) + 80;
             d.replace(at, 40, noise(40, 3));
             return d;
         }},
    };
}

// Writes eight text files of 2000 + 500·i lines and 50000 bytes of noise in a subfolder, and
// returns the src folder.
std::string buildSource(const std::string &dir)
{
    for (int i = 0; i < 8; ++i) {
        std::string text;
        for (int l = 0; l < 2000 + i * 500; ++l)
            text += "line " + std::to_string(l * (i + 3)) + " of file " + std::to_string(i) + "\n";
        writeFile(dir + "/src/f" + std::to_string(i) + ".txt", text);
    }
    writeFile(dir + "/src/sub/noise.bin", noise(50000, 9));
    return dir + "/src";
}

int repairWithZip(const std::string &damaged, const std::string &flag, const std::string &dir)
{
    // Removed first, so an output left by an earlier damage case is never counted.
    const std::string out = dir + "/fixed" + flag + ".zip";
    fs::remove(out);
    // zip asks whether the archive is a single-disk one; the answer is yes.
    sh("printf 'y\\ny\\n' | timeout 60 zip " + flag + " " + quote(damaged) + " --out " +
       quote(out) + " >/dev/null 2>&1");
    return fs::exists(out) ? entriesTestingOk(out) : 0;
}

// Copies the damaged file to ours.zip, repairs it in place with the given flag, and counts the
// entries unzip -t passes; the return code is ignored, and z is the caller's so it can print the
// messages.
int repairWithUs(const std::string &damaged, unsigned flag, const std::string &dir, Zip *z)
{
    const std::string target = dir + "/ours.zip";
    fs::copy_file(damaged, target, fs::copy_options::overwrite_existing);
    z->setZip(target);
    z->c.Options = flag;
    z->run(HB_OP_ADD_EXISTING);
    return entriesTestingOk(target);
}

TEST(ZipRepair, RecoversAtLeastWhatInfoZipRecovers)
{
    if (!haveProgram("zip") || !haveProgram("unzip"))
        GTEST_SKIP() << "zip or unzip missing";
    const std::string dir = makeTempFolder();
    buildSource(dir);
    // Run inside dir so the entry names start with "src/".
    ASSERT_EQ(sh("cd " + quote(dir) + " && zip -qr base.zip src"), 0);
    const std::string base = readFile(dir + "/base.zip");
    // Entries the intact archive passes, printed as the table's scale.
    const int total = entriesTestingOk(dir + "/base.zip");
    std::printf("%-28s %8s %8s %10s %10s   (of %d entries)\n", "damage", "zip -F", "zip -FF",
                "First-Aid", "Surgery", total);
    for (const Damage &d : damages()) {
        const std::string damaged = dir + "/damaged.zip";
        writeFile(damaged, d.make(base));
        const int f = repairWithZip(damaged, "-F", dir);
        const int ff = repairWithZip(damaged, "-FF", dir);
        Zip fa, su;
        const int ours = repairWithUs(damaged, HB_OPT_FIX, dir, &fa);
        const int oursHard = repairWithUs(damaged, HB_OPT_FIX_HARDER, dir, &su);
        std::printf("%-28s %8d %8d %10d %10d\n", d.title.c_str(), f, ff, ours, oursHard);
        // First-Aid must match zip -F, Surgery the better of -F and -FF, and Surgery must not fall
        // below First-Aid.
        EXPECT_GE(ours, f) << d.title << "\n" << fa.allText();
        EXPECT_GE(oursHard, std::max(f, ff)) << d.title << "\n" << su.allText();
        EXPECT_GE(oursHard, ours) << d.title;
        // ours.zip holds Surgery's result, the last written, and an empty answer means the peers
        // accepted it.
        EXPECT_EQ(peersAccept(dir + "/ours.zip"), "") << d.title;
    }
}

TEST(ZipRepair, MessagesAndUntouchedOnFailure)
{
    const std::string dir = makeTempFolder();
    const std::string src = buildSource(dir);
    const std::string zip = dir + "/r.zip";
    Zip z;
    z.setZip(zip);
    z.setItems("\"" + src + "/*.*\"");
    z.c.Options = HB_OPT_RECURSE;
    z.c.wZipSubOptions = HB_ZSO_RELATIVEPATH;
    ASSERT_EQ(z.run(HB_OP_ADD), 0);
    const std::string whole = readFile(zip);
    // Cut to half its length, losing the directory and later entries.
    writeFile(zip, whole.substr(0, whole.size() / 2));
    Zip fix;
    fix.setZip(zip);
    fix.c.Options = HB_OPT_FIX;
    ASSERT_EQ(fix.run(HB_OP_ADD_EXISTING), 0);
    // Repair reports counts of what was recovered and what was lost.
    EXPECT_NE(fix.allText().find("ZIPCORE: recovered "), std::string::npos) << fix.allText();
    EXPECT_NE(fix.allText().find(", lost "), std::string::npos);
    EXPECT_EQ(peersAccept(zip), "");
    // An intact archive stays whole; a file with nothing to recover stays as it was.
    writeFile(zip, whole);
    Zip again;
    again.setZip(zip);
    again.c.Options = HB_OPT_FIX_HARDER;
    ASSERT_EQ(again.run(HB_OP_ADD_EXISTING), 0);
    EXPECT_EQ(entriesTestingOk(zip), entriesTestingOk(dir + "/r.zip"));
    EXPECT_NE(again.allText().find("lost 0"), std::string::npos) << again.allText();
    // Noise holds no archive, so the repair must fail with HB_ZE_FORM and leave the bytes as they
    // were.
    writeFile(zip, noise(5000, 4));
    const std::string junk = readFile(zip);
    EXPECT_EQ(again.run(HB_OP_ADD_EXISTING), HB_ZE_FORM);
    EXPECT_EQ(readFile(zip), junk);
    Zip missing;
    missing.setZip(dir + "/none.zip");
    missing.c.Options = HB_OPT_FIX;
    // A zip that does not exist gives HB_ZE_NAME.
    EXPECT_EQ(missing.run(HB_OP_ADD_EXISTING), HB_ZE_NAME);
}

TEST(ZipRepair, EncryptedEntriesWithDescriptorsSurvive)
{
    const std::string dir = makeTempFolder();
    const std::string src = buildSource(dir);
    const std::string zip = dir + "/enc.zip";
    Zip z;
    z.setZip(zip);
    z.setItems("\"" + src + "/*.*\"");
    z.c.Options = HB_OPT_RECURSE;
    z.c.wZipSubOptions = HB_ZSO_RELATIVEPATH;
    z.setPassword("pw");
    ASSERT_EQ(z.run(HB_OP_ADD), 0);
    const std::string whole = readFile(zip);
    writeFile(dir + "/orig.zip", whole);
    // More than eight, since the tree holds eight text files plus the noise file.
    const int entries = entriesTestingOk(dir + "/orig.zip", "pw");
    ASSERT_GT(entries, 8);
    // Garbage between entries: Surgery finds every entry through the directory's sizes.
    const size_t at = localHeader(whole, 3);
    writeFile(zip, whole.substr(0, at) + noise(1000, 5) + whole.substr(at));
    Zip fix;
    fix.setZip(zip);
    fix.c.Options = HB_OPT_FIX_HARDER;
    ASSERT_EQ(fix.run(HB_OP_ADD_EXISTING), 0) << fix.allText();
    EXPECT_EQ(entriesTestingOk(zip, "pw"), entries);
    EXPECT_EQ(peersAccept(zip, "pw"), "");
}

} // namespace

// A damaged self-extractor keeps its program in front: both methods write the program, then the
// recovered entries with offsets counted from the start of the file; garbage in front goes.
TEST(ZipRepair, ASelfExtractorKeepsItsProgram)
{
    if (sh("command -v zip >/dev/null && command -v unzip >/dev/null") != 0)
        GTEST_SKIP() << "zip or unzip missing";
    const std::string dir = makeTempFolder();
    const std::string src = buildSource(dir);
    const std::string plain = dir + "/plain.zip";
    Zip z;
    z.setZip(plain);
    z.setItems("\"" + src + "/*.*\"");
    z.c.Options = HB_OPT_RECURSE;
    z.c.wZipSubOptions = HB_ZSO_RELATIVEPATH;
    ASSERT_EQ(z.run(HB_OP_ADD), 0);
    // The bytes of /bin/true stand in front as the program; the ELF check makes sure the front
    // part is a real executable.
    const std::string program = readFile("/bin/true");
    ASSERT_EQ(program.substr(0, 4), std::string("\x7f"
                                                "ELF",
                                                4));
    const std::string sfx = dir + "/setup.bin";
    writeFile(sfx, program + readFile(plain));
    // zip -A rewrites the offsets so they count from the start of the file, past the program.
    ASSERT_EQ(sh("zip -A " + quote(sfx) + " >/dev/null 2>&1"), 0); // offsets adjusted
    const std::string whole = readFile(sfx);
    // The last central record; cutting 20 bytes into it leaves that record broken and no end
    // record.
    const size_t directory = whole.rfind(std::string("PK\x01\x02", 4));
    for (unsigned flag : {unsigned(HB_OPT_FIX), unsigned(HB_OPT_FIX_HARDER)}) {
        SCOPED_TRACE(flag == HB_OPT_FIX ? "First-Aid" : "Surgery");
        // Each flag starts from the same damaged copy, since the repair works in place.
        writeFile(sfx, whole.substr(0, directory + 20)); // the directory cut off
        Zip fix;
        fix.setZip(sfx);
        fix.c.Options = flag;
        ASSERT_EQ(fix.run(HB_OP_ADD_EXISTING), 0) << fix.allText();
        const std::string repaired = readFile(sfx);
        EXPECT_EQ(repaired.substr(0, program.size()), program);
        EXPECT_EQ(entriesTestingOk(sfx), entriesTestingOk(plain));
        // unzip exits nonzero on warnings, so a clean exit means the offsets need no adjusting.
        EXPECT_EQ(sh("unzip -tqq " + quote(sfx) + " >/dev/null 2>&1"), 0); // no offset warnings
    }
}

// Records that claim data another record already gave: three central records naming one local
// header, and a local header inside a stored entry's data. Each piece of data is recovered once,
// the other records count as lost, and the result is an archive the peers accept.
TEST(ZipRepair, DataClaimedTwiceIsRecoveredOnce)
{
    const std::string dir = makeTempFolder();
    // holder.zip stores a complete zip unchanged, so a local header appears inside holder.zip's
    // data.
    const std::string inner = buildZip({deflatedEntry("inner.txt", std::string(5000, 'i'))});
    std::vector<RawEntry> entries = {deflatedEntry("a.txt", std::string(4000, 'a')),
                                     storedEntry("b.txt", "b"), storedEntry("c.txt", "c"),
                                     storedEntry("holder.zip", inner)};
    // The central records of b.txt and c.txt point at a.txt's local header, with its CRC and size
    // copied so they agree with it.
    entries[1].shareLocalWith = 0;
    entries[1].crc = entries[0].crc;
    entries[1].size = entries[0].size;
    entries[2].shareLocalWith = 0;
    entries[2].crc = entries[0].crc;
    entries[2].size = entries[0].size;
    const std::string zip = dir + "/shared.zip";
    const std::string original = buildZip(entries);
    for (unsigned flag : {unsigned(HB_OPT_FIX), unsigned(HB_OPT_FIX_HARDER)}) {
        SCOPED_TRACE(flag == HB_OPT_FIX ? "First-Aid" : "Surgery");
        writeFile(zip, original);
        Zip fix;
        fix.setZip(zip);
        fix.c.Options = flag;
        ASSERT_EQ(fix.run(HB_OP_ADD_EXISTING), 0) << fix.allText();
        // Only a.txt and holder.zip survive; b.txt, c.txt and the inner entry count as lost.
        EXPECT_EQ(zipNames(zip), (std::vector<std::string>{"a.txt", "holder.zip"}));
        EXPECT_NE(fix.allText().find("recovered 2 entries, lost "), std::string::npos)
            << fix.allText();
        EXPECT_EQ(peersAccept(zip), "");
    }
}
