// SPDX-License-Identifier: GPL-3.0-or-later
// Name handling shared by both zip libraries.
#include "platform/ziplib/common/names.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace hb::ziplib;

// safeComponents returns the name's path components, or an empty vector with a reason when the
// name could leave the destination. Climbing "..", absolute paths, backslash climbs, drive
// prefixes, empty names and control bytes are refused. "." and empty components are dropped, and
// "..foo" stays because only a whole ".." component climbs.
TEST(ZipNames, SafeComponentsRefusesNamesThatLeaveTheDestination)
{
    struct Case
    {
        const char *name;
        bool safe;
        const char *joined;
    };
    const Case cases[] = {
        {"a/b/c.txt", true, "a|b|c.txt"},
        {"./a//b/./c", true, "a|b|c"},
        {"dir/", true, "dir"},
        {"../evil", false, ""},
        {"a/../../evil", false, ""},
        {"a/..", false, ""},
        {"/etc/passwd", false, ""},
        {"a\\..\\b", false, ""},
        {"C:evil.txt", false, ""},
        {"c:/windows/x", false, ""},
        {"", false, ""},
        {"./", false, ""},
        {"bad\x01name", false, ""},
        {"..foo/bar..", true, "..foo|bar.."},
    };
    for (const auto &c : cases) {
        bool folder = false;
        std::string reason;
        const auto parts = safeComponents(c.name, &folder, &reason);
        // Safety is judged only by whether any components came back.
        EXPECT_EQ(!parts.empty(), c.safe) << c.name;
        std::string joined;
        for (const auto &p : parts)
            joined += (joined.empty() ? "" : "|") + p;
        if (c.safe)
            EXPECT_EQ(joined, c.joined) << c.name;
        else
            EXPECT_FALSE(reason.empty()) << c.name;
    }
}

// The middle argument is the general-purpose flags; 0x0800 is the zip UTF-8 name bit, and the
// third argument is the extra-field data searched for a Unicode Path field.
TEST(ZipNames, DecodingHonoursFlagUnicodePathAndCp437)
{
    // "é" in CP437 is 0x82.
    EXPECT_EQ(decodeEntryName("caf\x82", 0, {}), "caf\xC3\xA9");
    // Valid UTF-8 without the flag stays UTF-8.
    EXPECT_EQ(decodeEntryName("caf\xC3\xA9", 0, {}), "caf\xC3\xA9");
    // The flag with bytes that are not UTF-8 falls back to CP437 instead of passing them on.
    EXPECT_EQ(decodeEntryName("\x82", 0x0800, {}), "\xC3\xA9");
    // Unicode Path field with a matching CRC wins; with a wrong CRC it is ignored.
    const std::string raw = "caf\x82";
    // Unicode Path field data: version byte 1, the CRC-32 of the raw name in little-endian order,
    // then the UTF-8 name.
    std::string field;
    field += char(1);
    const unsigned long c = crc32(0, reinterpret_cast<const Bytef *>(raw.data()), uInt(raw.size()));
    for (int i = 0; i < 4; ++i)
        field += char((c >> (8 * i)) & 0xFF);
    field += "Caf\xC3\xA9-unicode";
    EXPECT_EQ(decodeEntryName(raw, 0, field), "Caf\xC3\xA9-unicode");
    // Flipping the CRC's low byte makes it disagree with the raw name, so decoding falls back to
    // reading the raw bytes as CP437.
    field[1] = char(field[1] ^ 0xFF);
    EXPECT_EQ(decodeEntryName(raw, 0, field), "caf\xC3\xA9");
}

// cutUtf8 keeps at most n bytes and backs off to a character boundary. With 259 the euro sign
// would need bytes 257 to 259, ending at 260, so the cut falls to 257 bytes of 'a'.
TEST(ZipNames, CutNeverSplitsACharacter)
{
    const std::string euro = "\xE2\x82\xAC"; // 3 bytes
    std::string name(257, 'a');
    name += euro; // 260 bytes
    EXPECT_EQ(cutUtf8(name, 259), std::string(257, 'a'));
    EXPECT_EQ(cutUtf8(name, 260), name);
    EXPECT_EQ(cutUtf8("abc", 10), "abc");
}

// Matching ignores case, "*.*" also matches names without a dot, "name.*" matches "name" itself,
// and "*" cannot skip a trailing ".bak".
TEST(ZipNames, WildcardsAndItems)
{
    EXPECT_TRUE(wildcardMatch("*.*", "noext"));
    EXPECT_TRUE(wildcardMatch("*.TXT", "a.txt"));
    EXPECT_TRUE(wildcardMatch("a?c", "abc"));
    EXPECT_FALSE(wildcardMatch("*.txt", "a.txt.bak"));
    EXPECT_TRUE(wildcardMatch("name.*", "name"));

    struct Case
    {
        const char *item;
        const char *entry;
        bool recurse;
        bool selected;
    };
    // A pattern without a folder selects only top-level entries unless recursion is on. A folder
    // part matches without case and selects only entries directly inside it, unless recursion is
    // on. A bare folder name selects its contents only with recursion, and a trailing slash
    // selects direct contents without it.
    const Case cases[] = {
        {"*.*", "top.txt", false, true},
        {"*.*", "dir/inner.txt", false, false},
        {"*.*", "dir/inner.txt", true, true},
        {"dir/*.*", "dir/inner.txt", false, true},
        {"DIR/*.*", "dir/inner.txt", false, true},
        {"dir/*.*", "dir/sub/deeper.txt", false, false},
        {"dir/*.*", "dir/sub/deeper.txt", true, true},
        {"dir/*.*", "other/inner.txt", true, false},
        {"dir/inner.txt", "dir/inner.txt", false, true},
        {"dir/inner.txt", "dir/inner.txt2", false, false},
        {"dir", "dir/sub/x", true, true},
        {"dir", "dir/sub/x", false, false},
        {"dir/", "dir/x", false, true},
        {"*.*", "dir/", true, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(itemSelects(c.item, c.entry, c.recurse), c.selected)
            << c.item << " ~ " << c.entry << " recurse " << c.recurse;

    // Items split on runs of spaces, quotes keep spaces inside an item, and a blank list stands
    // for "*.*".
    const auto items = splitItemList("\"a b.txt\" c.txt  \"dir/x y/*.*\"");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], "a b.txt");
    EXPECT_EQ(items[1], "c.txt");
    EXPECT_EQ(items[2], "dir/x y/*.*");
    EXPECT_EQ(splitItemList("   "), std::vector<std::string>{"*.*"});
}

TEST(ZipNames, DosNamesAreShortUpperCaseAndDeterministic)
{
    // One namer keeps state across calls, so its answers depend on the names it has already given
    // in each folder.
    DosNamer n;
    EXPECT_EQ(n.shortName("", "readme.txt"), "README.TXT");
    // A long name keeps six legal characters plus "~1"; the extension is cut to three.
    EXPECT_EQ(n.shortName("", "a long name.html"), "ALONGN~1.HTM");
    EXPECT_EQ(n.shortName("", "a long name2.html"), "ALONGN~2.HTM");
    EXPECT_EQ(n.shortName("", "a long name.html"), "ALONGN~1.HTM"); // same name, same answer
    // Characters not allowed in short names are dropped.
    EXPECT_EQ(n.shortName("", "x+y;z.c"), "XYZ.C");
    // "README.TXT" is already taken by the short name given to "readme.txt", so it gets a numbered
    // form.
    EXPECT_EQ(n.shortName("", "README.TXT"), "README~1.TXT");   // clashes with the first
    // Names are tracked per folder, so the same short name is free again under "SUB/".
    EXPECT_EQ(n.shortName("SUB/", "readme.txt"), "README.TXT"); // another folder
}
