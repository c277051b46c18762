// SPDX-License-Identifier: GPL-3.0-or-later
// Exact items through both libraries: names that quoting or wildcards would change (a stored "*",
// quotes, brackets, "?", a line break, a backslash, an empty folder, bytes that are not UTF-8)
// are deleted, extracted and compressed as exactly themselves; items that take nothing and
// read-only files kept are reported by name.
#include "tests/platform/ziplib/zipwrite.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

using namespace hb::ziptest;

namespace {

// The stored name is this raw byte string without the UTF-8 flag, while kLatin1Shown is how the
// reader presents it.
const std::string kLatin1 = "caf\xE9.txt"; // not UTF-8: stored as bytes, shown in CP437
const std::string kLatin1Shown = "caf\xCE\x98.txt";

// The names of the fixture, as the reader shows them, in stored order.
const std::vector<std::string> kFixture = {"*",         "x\" \"a.txt",   "a.txt",       "[a]",
                                           "b?",        "line\nbreak",   "back\\slash", "empty/",
                                           "d/one.txt", "d/sub/two.txt", kLatin1Shown};

std::string fixtureZip(const std::string &dir)
{
    std::vector<RawEntry> entries;
    for (const std::string &name : kFixture) {
        // For the non-UTF-8 name the raw bytes are stored; names ending in '/' become folder
        // entries and all others get the content "data of " followed by their stored name, which
        // the extraction test reads back.
        const std::string stored = name == kLatin1Shown ? kLatin1 : name;
        entries.push_back(name.back() == '/' ? folderEntry(stored)
                                             : storedEntry(stored, "data of " + stored));
    }
    const std::string zip = dir + "/fixture.zip";
    writeFile(zip, buildZip(entries));
    return zip;
}

// The record's form of items given as "<kind><text>".
std::string exactList(const std::vector<std::string> &items)
{
    // Each item ends in a NUL and the list ends with one more, so {"Na.txt"} becomes "Na.txt\0\0";
    // items can therefore hold quotes, line breaks and any other byte except NUL.
    std::string out;
    for (const std::string &item : items)
        out += item + '\0';
    return out + '\0';
}

std::vector<std::string> entryNames(const std::string &zip)
{
    Unzip u;
    u.setZip(zip);
    std::vector<std::string> names;
    // A failed count returns a single placeholder name that no expected list contains, so the
    // comparison fails visibly.
    if (u.run(HB_OP_COUNT) != 0)
        return {"<unreadable>"};
    // Names are read one member at a time up to the counted number, stopping early at the first
    // failing step, so the result keeps the stored order.
    for (int64_t i = 0, n = u.c.count; i < n && u.run(HB_OP_NEXT_MEMBER) == 0; ++i)
        names.push_back(u.c.memberName);
    return names;
}

// The stored bytes of every entry name, as Python's zipfile reads them.
std::vector<std::string> storedNames(const std::string &zip)
{
    // Python re-encodes each name as UTF-8 when flag bit 0x800 is set and as CP437 otherwise,
    // which recovers the stored bytes; printing them as hex keeps names with line breaks on one
    // line each.
    const std::string command =
        "python3 -c \"import sys,zipfile\n"
        "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
        "  print(i.filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437').hex())\" " +
        quote(zip);
    std::vector<std::string> names;
    FILE *p = popen(command.c_str(), "r");
    char line[4096];
    while (p && std::fgets(line, sizeof line, p)) {
        std::string hex(line), bytes;
        // Every two hex digits become one byte, stopping at the newline that print adds.
        for (size_t i = 0; i + 1 < hex.size() && hex[i] != '\n'; i += 2)
            bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
        names.push_back(bytes);
    }
    if (p)
        pclose(p);
    // Sorting makes the comparison independent of the order in which entries were added or
    // replaced.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> without(std::vector<std::string> names,
                                 const std::vector<std::string> &gone)
{
    // Every name found in gone is removed while the rest keep their order, matching what
    // entryNames returns after a delete.
    std::erase_if(names, [&](const std::string &n) {
        return std::find(gone.begin(), gone.end(), n) != gone.end();
    });
    return names;
}

bool hasMessage(const std::vector<Message> &messages, int number, const std::string &text)
{
    return std::any_of(messages.begin(), messages.end(), [&](const Message &m) {
        // Message texts carry the "ZIPCORE: " prefix, so only the part after it is passed in.
        return m.number == number && m.text == "ZIPCORE: " + text;
    });
}

// One row serves both the delete and the extract test: the same items must take the same entries
// either way.
struct Case
{
    std::vector<std::string> items; // "<kind><text>"
    std::vector<std::string> taken; // entries deleted (shown names)
    std::vector<std::string> files; // what extraction leaves in the destination
    // For a refused case taken[0] is the name the warning quotes, and files stays empty because
    // nothing is written.
    const char *refused = nullptr;  // an entry extraction refuses, with a warning naming it
};

const std::vector<Case> &cases()
{
    // The rows show the kinds: N names one entry exactly, so "N*" takes only the entry "*"; F
    // takes a folder's own files, so "Fd/" takes d/one.txt but not d/sub/two.txt; T takes the
    // whole tree. Both forms of the non-UTF-8 name take the same entry.
    static const std::vector<Case> table = {
        {{"N*"}, {"*"}, {"*"}},
        {{"Nx\" \"a.txt"}, {"x\" \"a.txt"}, {"x\" \"a.txt"}},
        {{"Na.txt"}, {"a.txt"}, {"a.txt"}},
        {{"N[a]"}, {"[a]"}, {"[a]"}},
        {{"Nb?"}, {"b?"}, {"b?"}},
        {{"Nline\nbreak"}, {"line\nbreak"}, {}, "control character in name"},
        {{"Nback\\slash"}, {"back\\slash"}, {}, "backslash in name"},
        {{"Nempty/"}, {"empty/"}, {"empty/"}},
        {{"N" + kLatin1}, {kLatin1Shown}, {kLatin1Shown}},
        {{"N" + kLatin1Shown}, {kLatin1Shown}, {kLatin1Shown}},
        {{"Fd/"}, {"d/one.txt"}, {"d/", "d/one.txt"}},
        {{"Td"}, {"d/one.txt", "d/sub/two.txt"}, {"d/", "d/one.txt", "d/sub/", "d/sub/two.txt"}},
        {{"Fd/sub/", "Na.txt"},
         {"a.txt", "d/sub/two.txt"},
         {"a.txt", "d/", "d/sub/", "d/sub/two.txt"}},
    };
    return table;
}

} // namespace

TEST(ExactItems, DeletingTakesExactlyTheNamedEntries)
{
    const std::string dir = makeTempFolder();
    const std::string fixture = fixtureZip(dir);
    ASSERT_EQ(entryNames(fixture), kFixture);
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.items[0]);
        // Each case deletes from a fresh copy of the fixture, so earlier deletions never change
        // later results.
        const std::string zip = dir + "/del.zip";
        writeFile(zip, readFile(fixture));
        const std::string list = exactList(c.items);
        Zip z;
        z.setZip(zip);
        z.c.exactItems = list.c_str();
        ASSERT_EQ(z.run(HB_OP_DELETE), 0) << z.allText();
        EXPECT_TRUE(z.errors().empty()) << z.allText();
        // Whatever remains must be the fixture minus exactly the taken entries, in their stored
        // order.
        EXPECT_EQ(entryNames(zip), without(kFixture, c.taken));
    }
}

TEST(ExactItems, ExtractingTakesExactlyTheNamedEntries)
{
    const std::string dir = makeTempFolder();
    const std::string fixture = fixtureZip(dir);
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.items[0]);
        const std::string dest = dir + "/out";
        // The destination is emptied before each case so listTree sees only what this case wrote.
        removeTree(dest);
        const std::string list = exactList(c.items);
        Unzip u;
        u.setZip(fixture);
        u.setDestination(dest);
        u.c.exactItems = list.c_str();
        const int rc = u.run(HB_OP_EXTRACT);
        EXPECT_EQ(listTree(dest), c.files);
        // A refused name gives HB_ZE_FORM and a warning naming the entry, and the case ends there
        // because nothing else was asked for.
        if (c.refused) {
            EXPECT_EQ(rc, HB_ZE_FORM);
            EXPECT_TRUE(
                hasMessage(u.messages, HB_MSG_WARNING,
                           std::string("unsafe name refused (") + c.refused + "): " + c.taken[0]))
                << u.allText();
            continue;
        }
        EXPECT_EQ(rc, 0) << u.allText();
        EXPECT_TRUE(u.errors().empty()) << u.allText();
        // Only files at the top of the destination are read back, and the non-UTF-8 file is
        // written under its shown name but holds the content made from its stored bytes.
        for (const std::string &f : c.files)
            if (f.back() != '/' && f.find('/') == std::string::npos)
                EXPECT_EQ(readFile(dest + "/" + f), "data of " + (f == kLatin1Shown ? kLatin1 : f));
        // Testing takes the same entries.
        Unzip t;
        t.setZip(fixture);
        t.c.exactItems = list.c_str();
        // With the test option the same list runs without a destination and must also succeed.
        t.c.Options = HB_OPT_TEST;
        EXPECT_EQ(t.run(HB_OP_EXTRACT), 0) << t.allText();
    }
}

// Items that take nothing are named, also beside items that take entries; only a run that takes
// nothing at all is "nothing to do".
TEST(ExactItems, ItemsThatTakeNothingAreNamed)
{
    const std::string dir = makeTempFolder();
    const std::string fixture = fixtureZip(dir);
    writeFile(dir + "/src/a.txt", "a");
    // Each row gives the expected return code and the warning texts in order; HB_ZE_NONE appears
    // only where no item took anything.
    const struct
    {
        int operation;
        std::vector<std::string> items;
        int rc;
        std::vector<std::string> warnings;
    } table[] = {
        {HB_OP_EXTRACT,
         {"Na.txt", "Nnothing", "Fd/sub/x/"},
         0,
         {"not in the zip file: nothing", "no files in the folder d/sub/x/"}},
        {HB_OP_EXTRACT,
         {"Nnothing", "Tzz/"},
         HB_ZE_NONE,
         {"not in the zip file: nothing", "nothing in the folder zz/"}},
        {HB_OP_DELETE,
         {"Na.txt", "Na", "N*.*"},
         0,
         {"not in the zip file: a", "not in the zip file: *.*"}},
        {HB_OP_DELETE, {"Nd"}, HB_ZE_NONE, {"not in the zip file: d"}},
        {HB_OP_ADD,
         {"N" + dir + "/src/a.txt", "N" + dir + "/src/missing", "F" + dir + "/d"},
         0,
         {"name not matched: " + dir + "/src/missing: No such file or directory",
          "cannot read the folder " + dir + "/d/: No such file or directory"}},
    };
    for (const auto &c : table) {
        SCOPED_TRACE(c.items[0]);
        const std::string zip = dir + "/work.zip";
        writeFile(zip, readFile(fixture));
        const std::string list = exactList(c.items);
        std::vector<Message> messages;
        int rc = 0;
        if (c.operation == HB_OP_EXTRACT) {
            Unzip u;
            u.setZip(zip);
            u.setDestination(dir + "/x");
            u.c.exactItems = list.c_str();
            rc = u.run(c.operation);
            messages = u.errors();
        } else {
            Zip z;
            z.setZip(zip);
            z.c.exactItems = list.c_str();
            rc = z.run(c.operation);
            messages = z.errors();
        }
        EXPECT_EQ(rc, c.rc);
        std::vector<std::string> texts;
        for (const Message &m : messages)
            texts.push_back(m.text.substr(9));
        EXPECT_EQ(texts, c.warnings);
        for (const Message &m : messages)
            EXPECT_EQ(m.number, HB_MSG_WARNING) << m.text;
    }
}

TEST(ExactItems, ReadOnlyFileKeptIsNamed)
{
    const std::string dir = makeTempFolder();
    const std::string fixture = fixtureZip(dir);
    writeFile(dir + "/out/a.txt", "mine");
    // Mode 0444 makes the existing file read-only, and overwriteReadOnly 0 keeps it even though
    // overwrite is set to always.
    ASSERT_EQ(chmod((dir + "/out/a.txt").c_str(), 0444), 0);
    const std::string list = exactList({"Na.txt", "N[a]"});
    Unzip u;
    u.setZip(fixture);
    u.setDestination(dir + "/out");
    u.c.exactItems = list.c_str();
    u.c.overwrite = HB_OVERWRITE_ALWAYS;
    u.c.overwriteReadOnly = 0;
    u.c.Options = HB_OPT_QUIET;
    // Keeping the file is not a failure: the run returns 0, [a] is still extracted, and the one
    // warning still reaches errors() despite the quiet option.
    EXPECT_EQ(u.run(HB_OP_EXTRACT), 0) << u.allText();
    EXPECT_EQ(readFile(dir + "/out/a.txt"), "mine");
    EXPECT_EQ(readFile(dir + "/out/[a]"), "data of [a]");
    ASSERT_EQ(u.errors().size(), 1u) << u.allText();
    EXPECT_EQ(u.errors()[0].number, HB_MSG_WARNING);
    EXPECT_EQ(u.errors()[0].text,
              "ZIPCORE: read-only file kept, not replaced: " + dir + "/out/a.txt");
}

// Source files with those names are compressed as exactly themselves, by name, as a folder's
// files and as a tree; adding the same files again replaces their entries.
TEST(ExactItems, CompressingTakesLiteralPaths)
{
    const std::string dir = makeTempFolder();
    // Besides the fixture's names, a name with quotes around a word is added, and the empty folder
    // and sub/deep.txt show up only when the tree is added.
    const std::vector<std::string> names = {
        "*",           "x\" \"a.txt",        "a.txt", "[a]", "b?", "line\nbreak",
        "back\\slash", "he said \"hi\".txt", kLatin1};
    for (const std::string &n : names)
        writeFile(dir + "/src/" + n, "content of " + n);
    ASSERT_EQ(mkdir((dir + "/src/empty").c_str(), 0755), 0);
    writeFile(dir + "/src/sub/deep.txt", "deep");
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> byName;
    for (const std::string &n : names)
        byName.push_back("N" + dir + "/src/" + n);
    std::vector<std::string> tree = sorted;
    tree.insert(tree.end(), {"empty/", "sub/", "sub/deep.txt"});
    std::sort(tree.begin(), tree.end());
    const struct
    {
        const char *what;
        std::vector<std::string> items;
        std::vector<std::string> stored;
    } table[] = {
        {"names", byName, sorted},
        {"a folder's files", {"F" + dir + "/src"}, sorted},
        {"a tree", {"T" + dir + "/src/"}, tree},
    };
    for (const auto &c : table) {
        SCOPED_TRACE(c.what);
        const std::string zip = dir + "/new.zip";
        // Each row starts with no archive, so round 0 creates it and round 1 adds the same files
        // again, which must replace the entries and leave the same stored names with no
        // duplicates.
        std::remove(zip.c_str());
        const std::string list = exactList(c.items);
        for (int round = 0; round < 2; ++round) {
            Zip z;
            z.setZip(zip);
            z.c.exactItems = list.c_str();
            // The relative path option stores names relative to the source folder, which is why
            // the expected names carry no directory prefix.
            z.c.wZipSubOptions = HB_ZSO_RELATIVEPATH;
            ASSERT_EQ(z.run(HB_OP_ADD), 0) << z.allText();
            EXPECT_TRUE(z.errors().empty()) << z.allText();
            EXPECT_EQ(storedNames(zip), c.stored);
        }
        // peersAccept must return an empty string for the archive written by the last round.
        EXPECT_EQ(peersAccept(zip), "");
    }
    // Extracted again, each file has its content (the name that is not UTF-8 under its CP437
    // reading, as every flagless name is shown).
    Unzip u;
    const std::string all = exactList({"T"});
    u.setZip(dir + "/new.zip");
    u.setDestination(dir + "/back");
    u.c.exactItems = all.c_str();
    EXPECT_EQ(u.run(HB_OP_EXTRACT), HB_ZE_FORM); // the line break and the backslash are refused
    // The refused names do not stop the others from being extracted, including the name with
    // quotes.
    EXPECT_EQ(readFile(dir + "/back/he said \"hi\".txt"), "content of he said \"hi\".txt");
    EXPECT_EQ(readFile(dir + "/back/" + kLatin1Shown), "content of " + kLatin1);
}
