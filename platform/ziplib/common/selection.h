// SPDX-License-Identifier: GPL-3.0-or-later
// Which entries of a zip a run takes: the exact items of the command record (a kind and bytes) or
// a quoted item list, matched against the entries in time linear in entries plus items. Names
// and folders are looked up in hash tables; only items holding a wildcard are tried against every
// entry (one pass each). Every item remembers whether it took an entry, so that those that took
// none are reported by name. Shared by extraction, test and deletion.
#pragma once

#include "platform/ziplib/common/zipformat.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace hb::ziplib {

// One exact item: its kind (HB_ITEM_NAME, HB_ITEM_FILES, HB_ITEM_TREE) and its text, byte for
// byte. The text is a view into the record's list (or the caller's storage).
struct ExactItem
{
    char kind = 'N';
    std::string_view text;
    bool operator==(const ExactItem &) const = default;
};

// Reads the record's list of exact items ("Na.txt\0Fdocs/\0\0"); the items view the list. False,
// with *why set, for a string of an unknown kind or a name item without a name; an empty list is
// no error.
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

    // Exact items, as the header of the libraries describes them (the folder of a files or tree
    // item may lack its ending "/"). The items and their texts must outlive the selection.
    explicit EntrySelection(const std::vector<ExactItem> &items);
    explicit EntrySelection(std::vector<ExactItem> &&) = delete;
    // A quoted list (blank separated, double quotes group blanks; an empty list is "*.*").
    EntrySelection(std::string_view quotedList, QuotedRules rules, bool recurse);
    EntrySelection(const EntrySelection &) = delete;
    EntrySelection &operator=(const EntrySelection &) = delete;

    // Whether the entry is taken; every item that takes it is marked. An entry whose stored name
    // is not UTF-8 (shown in CP437) is also named by an exact item of its stored bytes.
    bool selects(const CentralEntry &entry) { return selects(entry, nullptr); }
    // selects() for every entry, in order: the indices of the entries taken.
    std::vector<size_t> select(const std::vector<CentralEntry> &entries);

    // One text per item that took no entry, in the order of the items. Items that take every
    // entry or the whole top level ("*.*", a files or tree item of "") count only when
    // wholeArchiveItemsCount is set (an empty zip is no miss for them when extracting).
    std::vector<std::string> misses(bool wholeArchiveItemsCount) const;

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    struct Item
    {
        std::string_view text; // as given (the quoted item, or the exact text)
        char kind = 0;         // 0 for a quoted item
        bool wholeArchive = false;
    };
    // Keys (views) to a value: for exact items the index of the key's item (an item given twice
    // is one item), for a quoted list the index of the first link, links chaining the items that
    // share a key ("A.txt" and "a.txt" when letters are compared without regard to case).
    // Open addressing in one flat array: a hundred thousand names are looked up several times
    // faster than through a node-based map.
    class Table
    {
    public:
        void reserve(size_t keys);
        bool empty() const { return m_keys.empty(); }
        // The head of the key, added with the value given when missing; *added tells which.
        uint32_t &emplace(std::string_view key, uint32_t value, bool *added);
        const uint32_t *find(std::string_view key) const { return find(key, hashOf(key)); }
        const uint32_t *find(std::string_view key, uint64_t hash) const;
        static uint64_t hashOf(std::string_view key);
        // Lookups of many names are bound by memory: while one name is matched, the processor
        // fetches what the lookups of the names some places ahead will read, in three steps (the
        // slot, then the key's view, then the key's bytes), each reading what the one before
        // fetched.
        enum class Step { Slot, KeyView, KeyBytes };
        void prefetch(uint64_t hash, Step step) const;

    private:
        std::vector<uint64_t> m_slots; // tag (high half) and key index + 1; 0 is free
        std::vector<std::string_view> m_keys;
        std::vector<uint32_t> m_heads;
        uint64_t m_mask = 0;
    };
    struct Link
    {
        uint32_t item;
        uint32_t next;
    };

    // Adds the item under key; false when the key already holds an item of that very text.
    bool add(Table &table, std::string_view key, uint32_t item, std::string_view text);
    std::string_view keep(std::string text);
    void addQuoted(std::string_view item);
    // nameHash: the hash of the entry's name, when the caller has it.
    bool selects(const CentralEntry &entry, const uint64_t *nameHash);
    bool selectsName(std::string_view name, const uint64_t *nameHash = nullptr);
    bool hitAll(const Table &table, std::string_view key, const uint64_t *hash = nullptr);

    const std::vector<ExactItem> *m_exact = nullptr; // the exact items, or null
    std::vector<Item> m_items;                       // the quoted list's items
    std::vector<uint8_t> m_hits; // per item: whether it took an entry (or repeats one)
    std::vector<Link> m_links;
    std::vector<std::string> m_quoted; // the quoted list's items
    std::deque<std::string> m_keys;    // keys that are not item texts (folded, with "/" added)
    QuotedRules m_rules = QuotedRules::Reading;
    bool m_quotedList = false;
    bool m_recurse = false;
    bool m_foldCase = false;
    Table m_names;          // the entry of that name (quoted reading: of that name or folder)
    Table m_files;          // entries directly in that folder ("" the top level)
    Table m_trees;          // entries at or beneath that folder
    Table m_recursiveNames; // quoted reading with recursion: folder + name, the folder an ancestor
    std::vector<uint32_t> m_wildcards; // items tried against every entry
    Table m_wildcardTexts;             // their texts, once each
};

} // namespace hb::ziplib
