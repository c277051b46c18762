// SPDX-License-Identifier: GPL-3.0-or-later
// Which entries of a zip a run takes: the exact items of the command record (a kind and bytes) or
// a quoted item list, matched against the entries in time linear in entries plus items. Names
// and folders are looked up in hash tables; only items holding a wildcard are tried against every
// entry (one pass each). Every item remembers whether it took an entry, so that those that took
// none are reported by name. Shared by extraction, test and deletion.
#pragma once

#include "platform/ziplib/common/zipformat.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace hb::ziplib {

// One exact item: its kind (HB_ITEM_NAME, HB_ITEM_FILES, HB_ITEM_TREE) and its text, byte for byte.
struct ExactItem
{
    char kind = 'N';
    std::string text;
    bool operator==(const ExactItem &) const = default;
};

// Reads the record's list of exact items ("Na.txt\0Fdocs/\0\0"). The folder of a files or tree
// item gets its ending "/" when it lacks one ("" stays the top level). False, with *why set, for
// a string of an unknown kind; an empty list is no error.
bool readExactItems(const char *list, std::vector<ExactItem> *items, std::string *why);

// Whether a quoted delete item takes an entry: an entry of exactly that name (a folder entry also
// without its "/"), or, with "*" or "?" in the item, the files of that very folder whose names
// match the last component (letter case counts).
bool deleteItemMatches(std::string_view item, std::string_view entryName);

class EntrySelection
{
public:
    // The two meanings of a quoted list: extraction and test (itemSelects: letters without regard
    // to case, RecurseFlag) and deletion (deleteItemMatches).
    enum class QuotedRules { Reading, Deleting };

    // Exact items, as the header of the libraries describes them.
    explicit EntrySelection(const std::vector<ExactItem> &items);
    // A quoted list (blank separated, double quotes group blanks; an empty list is "*.*").
    EntrySelection(std::string_view quotedList, QuotedRules rules, bool recurse);

    // Whether the entry is taken; every item that takes it is marked. An entry whose stored name
    // is not UTF-8 (shown in CP437) is also named by an exact item of its stored bytes.
    bool selects(const CentralEntry &entry);

    // One text per item that took no entry, in the order of the items. Items that take every
    // entry or the whole top level ("*.*", a files or tree item of "") count only when
    // wholeArchiveItemsCount is set (an empty zip is no miss for them when extracting).
    std::vector<std::string> misses(bool wholeArchiveItemsCount) const;

    // Whether no item was given at all.
    bool empty() const { return m_items.empty(); }

private:
    struct Item
    {
        std::string text; // as given (the quoted item, or the exact text)
        char kind = 0;    // 0 for a quoted item
        bool wholeArchive = false;
        bool hit = false;
    };
    struct Hash
    {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    using Table = std::unordered_map<std::string, std::vector<uint32_t>, Hash, std::equal_to<>>;

    bool addItem(Item item, std::unordered_set<std::string> &seen);
    void addQuoted(const std::string &item, std::unordered_set<std::string> &seen);
    bool selectsName(std::string_view name);
    bool hitAll(const Table &table, std::string_view key);

    std::vector<Item> m_items;
    QuotedRules m_rules = QuotedRules::Reading;
    bool m_quoted = false;
    bool m_recurse = false;
    bool m_foldCase = false;
    Table m_names;          // the entry of that name (quoted reading: of that name or folder)
    Table m_files;          // entries directly in that folder ("" the top level)
    Table m_trees;          // entries at or beneath that folder
    Table m_recursiveNames; // quoted reading with recursion: folder + name, the folder an ancestor
    std::vector<uint32_t> m_wildcards; // items tried against every entry
};

} // namespace hb::ziplib
