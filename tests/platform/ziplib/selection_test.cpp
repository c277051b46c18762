// SPDX-License-Identifier: GPL-3.0-or-later
// Entry selection: exact items by kind, and quoted lists through hash tables taking exactly what
// the item-by-item rules take.
#include "platform/ziplib/common/selection.h"

#include "platform/ziplib/common/names.h"
#include "platform/ziplib/include/hbziplib.h"

#include <gtest/gtest.h>

using namespace hb::ziplib;

namespace {

// Only the two name fields are set; every other field keeps the default of CentralEntry, and name
// is whatever decodeEntryName makes of the raw bytes.
CentralEntry entry(const std::string &raw)
{
    CentralEntry e;
    e.rawName = raw;
    e.name = decodeEntryName(raw, 0, {});
    return e;
}

// The names cover case variants, folders with and without a trailing slash, nested paths, names
// that are themselves wildcards or brackets, a quote and space inside a name, and "name." beside
// "name".
const std::vector<std::string> kNames = {
    "a.txt",     "A.TXT", "a",  "d/", "d",   "d/a.txt",     "d/sub/",   "d/sub/a.txt", "D/B.txt",
    "e/f/a.txt", "*",     "b?", "bx", "[a]", "x\" \"a.txt", "d/sub/x/", "name.",       "name",
};

} // namespace

// The hash tables take exactly what itemSelects (extraction, test) and deleteItemMatches (delete)
// take one item and one entry at a time, item by item and for all items at once.
TEST(EntrySelection, QuotedListsTakeWhatTheItemRulesTake)
{
    // "missing" matches no name in kNames, so the whole-list selection below always has at least
    // one miss.
    const std::vector<std::string> items = {"a.txt",     "A.txt", "d/",      "d",      "d/a.txt",
                                            "sub/a.txt", "d/sub", "a",       "*.txt",  "d/*.*",
                                            "*.*",       "*",     "b?",      "[a]",    "name.*",
                                            "D/*",       "e/",    "missing", "d/sub/", "d*/a.txt"};
    std::string all;
    for (const std::string &item : items)
        all += "\"" + item + "\" ";
    // Both recursion settings are checked because itemSelects takes recurse, while
    // deleteItemMatches ignores it.
    for (bool recurse : {false, true}) {
        for (const std::string &list : std::vector<std::string>(items.begin(), items.end())) {
            for (auto rules :
                 {EntrySelection::QuotedRules::Reading, EntrySelection::QuotedRules::Deleting}) {
                // Quoting the item makes a one-item quoted list; Reading must agree with
                // itemSelects and Deleting with deleteItemMatches.
                EntrySelection s("\"" + list + "\"", rules, recurse);
                // Records whether the single item took any name: a one-item list that takes
                // nothing must report exactly one miss, one that takes something none.
                bool any = false;
                for (const std::string &name : kNames) {
                    const bool expected = rules == EntrySelection::QuotedRules::Reading
                                              ? itemSelects(list, name, recurse)
                                              : deleteItemMatches(list, name);
                    EXPECT_EQ(s.selects(entry(name)), expected)
                        << list << " / " << name << " recurse " << recurse << " rules "
                        << int(rules);
                    any = any || expected;
                }
                EXPECT_EQ(s.misses(true).size(), any ? 0u : 1u) << list;
            }
        }
        EntrySelection s(all, EntrySelection::QuotedRules::Reading, recurse);
        // The expected misses in item order and wording, one per item that no name in kNames
        // satisfies.
        std::vector<std::string> misses;
        for (const std::string &item : items) {
            bool taken = false;
            for (const std::string &name : kNames)
                taken = taken || itemSelects(item, name, recurse);
            if (!taken)
                misses.push_back("no entry matches " + item);
        }
        // A name is expected when any one item takes it, so the whole list must act as the union
        // of its items.
        for (const std::string &name : kNames) {
            bool expected = false;
            for (const std::string &item : items)
                expected = expected || itemSelects(item, name, recurse);
            EXPECT_EQ(s.selects(entry(name)), expected) << name;
        }
        EXPECT_EQ(s.misses(true), misses);
        // Guards that the miss path was exercised at all.
        EXPECT_FALSE(misses.empty());
    }
}

TEST(EntrySelection, ExactItemsByKind)
{
    const std::string latin1 = "caf\xE9.txt"; // not UTF-8: shown as CP437
    // The UTF-8 text of the same bytes read as CP437; the case that names it expects the raw name,
    // so an N item matches the shown form as well as the raw bytes.
    const std::string shown = cp437ToUtf8(latin1);
    std::vector<std::string> names = kNames;
    // Appended last, so it comes last in every expected list below.
    names.push_back(latin1);
    const struct
    {
        // Items given to EntrySelection in this order.
        std::vector<ExactItem> items;
        // Names expected to be taken, in the order of names, since taken is filled by walking
        // names.
        std::vector<std::string> taken;
    } cases[] = {
        {{{'N', "*"}}, {"*"}},
        {{{'N', "x\" \"a.txt"}}, {"x\" \"a.txt"}},
        {{{'N', "a.txt"}}, {"a.txt"}},
        {{{'N', "[a]"}}, {"[a]"}},
        {{{'N', "b?"}}, {"b?"}},
        {{{'N', "d/"}}, {"d/"}},
        {{{'N', "d"}}, {"d"}},
        {{{'N', latin1}}, {latin1}},
        {{{'N', shown}}, {latin1}},
        {{{'F', "d/"}}, {"d/a.txt"}},
        {{{'F', "d/sub/"}}, {"d/sub/a.txt"}},
        {{{'T', "d/sub/"}}, {"d/sub/", "d/sub/a.txt", "d/sub/x/"}},
        {{{'T', "d/"}}, {"d/", "d/a.txt", "d/sub/", "d/sub/a.txt", "d/sub/x/"}},
        {{{'F', ""}},
         {"a.txt", "A.TXT", "a", "d", "*", "b?", "bx", "[a]", "x\" \"a.txt", "name.", "name",
          latin1}},
        {{{'T', ""}}, names},
        {{{'N', "a.txt"}, {'N', "a.txt"}, {'F', "e/f/"}}, {"a.txt", "e/f/a.txt"}},
    };
    // N takes one name literally, wildcards included; F takes only files directly in the folder,
    // not the folder entry or anything deeper; T takes the folder entry and everything under it;
    // an empty text means the top level, and a repeated item takes its name once.
    for (const auto &c : cases) {
        EntrySelection s(c.items);
        std::vector<std::string> taken;
        for (const std::string &name : names)
            if (s.selects(entry(name)))
                taken.push_back(name);
        // The message shows only the first item of a case.
        EXPECT_EQ(taken, c.taken) << c.items[0].kind << c.items[0].text;
        // Every item in every case takes something, the duplicate "a.txt" included, so none is a
        // miss.
        EXPECT_TRUE(s.misses(true).empty()) << c.items[0].kind << c.items[0].text;
    }
}

TEST(EntrySelection, EveryItemThatTakesNothingIsNamed)
{
    // Expected: "a.txt" is taken; "nothing" is reported once though given twice; "d/sub/x" gains a
    // trailing slash in its message and misses because d/sub/x/ holds no files; "zz/" has nothing
    // under it.
    const std::vector<ExactItem> items = {
        {'N', "a.txt"}, {'N', "nothing"}, {'F', "d/sub/x"}, {'T', "zz/"}, {'N', "nothing"}};
    EntrySelection s(items);
    // Misses come from what earlier selects calls took, so every entry is offered first; the
    // return values are not needed.
    for (const std::string &name : kNames)
        s.selects(entry(name));
    EXPECT_EQ(s.misses(true), (std::vector<std::string>{"not in the zip file: nothing",
                                                        "no files in the folder d/sub/x/",
                                                        "nothing in the folder zz/"}));
    // On an empty zip, items that take every entry or the top level are no miss.
    const std::vector<ExactItem> whole = {{'T', ""}, {'F', ""}, {'N', "a"}};
    // No entry is ever offered: misses(false) drops the two empty-text items, misses(true) keeps
    // all three.
    EntrySelection empty(whole);
    EXPECT_EQ(empty.misses(false), (std::vector<std::string>{"not in the zip file: a"}));
    EXPECT_EQ(empty.misses(true).size(), 3u);
}

TEST(EntrySelection, ReadingTheRecordsList)
{
    std::vector<ExactItem> items;
    std::string why;
    // Each record is a kind letter, its text and a NUL; the literal's own terminating NUL after
    // the last record gives the empty record that ends the list.
    const char list[] = "Na b\"\0Fdocs\0T\0Fx/\0";
    ASSERT_TRUE(readExactItems(list, &items, &why)) << why;
    // Text is kept exactly: the space and quote stay, "docs" gets no slash, and T may have no
    // text.
    EXPECT_EQ(items,
              (std::vector<ExactItem>{{'N', "a b\""}, {'F', "docs"}, {'T', ""}, {'F', "x/"}}));
    // A list that ends at once gives no items, and items, full from the read above, is emptied
    // rather than appended to.
    EXPECT_TRUE(readExactItems("\0", &items, &why));
    EXPECT_TRUE(items.empty());
    // An unknown kind letter fails, and why quotes the record.
    EXPECT_FALSE(readExactItems("Xa\0", &items, &why));
    EXPECT_NE(why.find("Xa"), std::string::npos);
    // An N record with no text fails, unlike the T record above.
    EXPECT_FALSE(readExactItems("N\0", &items, &why));
}
