// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ziplib/common/selection.h"

#include "platform/ziplib/common/names.h"
#include "platform/ziplib/include/hbziplib.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace hb::ziplib {

namespace {

bool hasWildcard(std::string_view s)
{
    return s.find_first_of("*?") != std::string_view::npos;
}

std::string asciiLower(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// Case-sensitive wildcard match; "*.*" matches every name.
bool matchExact(std::string_view pattern, std::string_view name)
{
    if (pattern == "*.*" || pattern == "*")
        return true;
    // This uses the same backtracking as wildcardMatch, but compares case-sensitively and has no
    // "name.*" rule.
    size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// The folder part of a path, up to and including its last "/" ("" at the top level).
std::string_view parentOf(std::string_view path)
{
    // "a/b/c" gives "a/b/", and "c" gives "".
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

} // namespace

// The list is a run of NUL-terminated strings ended by an empty one. In each string, the first
// character is the kind and the rest is the text. A null list gives no items and true. The strings
// are counted first so the vector is reserved once. Files and tree items may have empty text.
bool readExactItems(const char *list, std::vector<ExactItem> *items, std::string *why)
{
    items->clear();
    if (!list)
        return true;
    size_t count = 0;
    for (const char *p = list; *p; p += std::strlen(p) + 1)
        ++count;
    items->reserve(count);
    for (const char *p = list; *p;) {
        const std::string_view s(p);
        p += s.size() + 1;
        const ExactItem item{s[0], s.substr(1)};
        if (item.kind != HB_ITEM_NAME && item.kind != HB_ITEM_FILES && item.kind != HB_ITEM_TREE) {
            *why = "unknown kind of exact item: " + std::string(s);
            return false;
        }
        if (item.kind == HB_ITEM_NAME && item.text.empty()) {
            *why = "an exact name item without a name";
            return false;
        }
        items->push_back(item);
    }
    return true;
}

bool deleteItemMatches(std::string_view item, std::string_view entryName)
{
    if (item.empty() || entryName.empty())
        return false;
    if (item == entryName)
        return true;
    const bool entryFolder = entryName.back() == '/';
    const std::string_view entryPath =
        entryFolder ? entryName.substr(0, entryName.size() - 1) : entryName;
    if (item == entryPath && entryFolder)
        return true;
    const std::string_view itemFolder = parentOf(item);
    if (itemFolder != parentOf(entryPath))
        return false;
    const std::string_view pattern = item.substr(itemFolder.size());
    if (!hasWildcard(pattern) || entryFolder)
        return false;
    return matchExact(pattern, entryPath.substr(itemFolder.size()));
}

void EntrySelection::Table::reserve(size_t keys)
{
    // The capacity is a power of two, at least 16 and at least twice the key count, so the mask
    // works as a modulo and the table stays at most half full. For example, 20 keys give 64 slots.
    // The slots are cleared here, but m_keys and m_heads are not.
    size_t capacity = 16;
    while (capacity < 2 * keys)
        capacity *= 2;
    m_slots.assign(capacity, 0);
    m_mask = capacity - 1;
    m_keys.reserve(keys);
    m_heads.reserve(keys);
}

// This is open addressing with linear probing. A slot packs a 32-bit tag above a 1-based index
// into m_keys and m_heads; 0 means empty. An existing key keeps its value. The returned reference
// stays valid only until the next emplace on this table. The key is a view, so its bytes must
// outlive the table.
uint32_t &EntrySelection::Table::emplace(std::string_view key, uint32_t value, bool *added)
{
    // At most half full: grow before the next key would pass that.
    if (2 * (m_keys.size() + 1) > m_slots.size()) {
        // The keys are moved out so that reserve starts empty. They are then reinserted in the
        // same order, so every index stays the same. The new capacity, four times the key count,
        // lets the nested calls skip growing.
        const std::vector<std::string_view> keys = std::move(m_keys);
        const std::vector<uint32_t> heads = std::move(m_heads);
        reserve(std::max<size_t>(16, 2 * keys.size()));
        for (size_t i = 0; i < keys.size(); ++i) {
            bool again = false;
            emplace(keys[i], heads[i], &again);
        }
    }
    const uint64_t hash = std::hash<std::string_view>()(key);
    // Bit 0 is forced on so a tag is never 0.
    const uint64_t tag = (hash >> 32) | 1;
    for (uint64_t i = hash & m_mask;; i = (i + 1) & m_mask) {
        const uint64_t slot = m_slots[i];
        if (slot == 0) {
            m_keys.push_back(key);
            m_heads.push_back(value);
            m_slots[i] = tag << 32 | m_keys.size();
            *added = true;
            return m_heads.back();
        }
        if (slot >> 32 == tag && m_keys[uint32_t(slot) - 1] == key) {
            *added = false;
            return m_heads[uint32_t(slot) - 1];
        }
    }
}

uint64_t EntrySelection::Table::hashOf(std::string_view key)
{
    // This is the same hash emplace uses, so a hash computed ahead of time can be handed to find
    // and prefetch.
    return std::hash<std::string_view>()(key);
}

const uint32_t *EntrySelection::Table::find(std::string_view key, uint64_t hash) const
{
    // A table that never took a key may have no slots to probe. Probing always ends, because the
    // half-full rule leaves an empty slot.
    if (m_keys.empty())
        return nullptr;
    const uint64_t tag = (hash >> 32) | 1;
    for (uint64_t i = hash & m_mask;; i = (i + 1) & m_mask) {
        const uint64_t slot = m_slots[i];
        if (slot == 0)
            return nullptr;
        if (slot >> 32 == tag && m_keys[uint32_t(slot) - 1] == key)
            return &m_heads[uint32_t(slot) - 1];
    }
}

void EntrySelection::Table::prefetch(uint64_t hash, Step step) const
{
    if (m_keys.empty())
        return;
    const uint64_t *slot = &m_slots[hash & m_mask];
    // The three steps are issued at falling distances: the slot first, then the key's view, then
    // the key's bytes. Each step reads only what an earlier step has likely already fetched.
    if (step == Step::Slot) {
        __builtin_prefetch(slot);
        return;
    }
    // Only the first slot is followed: most lookups end there.
    if (*slot == 0 || *slot >> 32 != ((hash >> 32) | 1))
        return;
    const std::string_view *key = &m_keys[uint32_t(*slot) - 1];
    if (step == Step::KeyView)
        __builtin_prefetch(key);
    else
        __builtin_prefetch(key->data());
}

namespace {

// How many items or entries ahead a table slot is fetched.
constexpr size_t kAhead = 32;

// An item's mark besides "took an entry" (1): the same item given before.
constexpr uint8_t kDuplicate = 2;

} // namespace

// Only a pointer to items is kept, and misses() reads it later, so items must outlive the
// selection. Each table value is the item's index itself; there are no links.
EntrySelection::EntrySelection(const std::vector<ExactItem> &items) : m_exact(&items)
{
    m_names.reserve(items.size());
    m_hits.assign(items.size(), 0);
    for (size_t i = 0; i < items.size(); ++i) {
        const ExactItem &e = items[i];
        // Only name items are prefetched, 32 ahead, because they fill the large table.
        if (i + kAhead < items.size() && items[i + kAhead].kind == HB_ITEM_NAME)
            m_names.prefetch(Table::hashOf(items[i + kAhead].text), Table::Step::Slot);
        std::string_view key = e.text;
        // Files and tree keys are made to end with "/", so "docs" becomes "docs/". An empty text
        // stays empty, meaning the top level or the whole archive.
        if (e.kind != HB_ITEM_NAME && !key.empty() && key.back() != '/')
            key = keep(std::string(key) + '/');
        Table &table = e.kind == HB_ITEM_NAME    ? m_names
                       : e.kind == HB_ITEM_FILES ? m_files
                                                 : m_trees;
        // An item given twice is one item: it is reported once when it takes nothing.
        bool added = false;
        table.emplace(key, uint32_t(i), &added);
        // A repeated item is marked kDuplicate, a nonzero hit, so misses() never reports it.
        if (!added)
            m_hits[i] = kDuplicate;
    }
}

// Recursion and letter folding apply only to reading. Deleting matches case-sensitively.
EntrySelection::EntrySelection(std::string_view quotedList, QuotedRules rules, bool recurse)
    : m_quoted(splitItemList(quotedList)), m_rules(rules), m_quotedList(true),
      m_recurse(recurse && rules == QuotedRules::Reading), m_foldCase(rules == QuotedRules::Reading)
{
    m_names.reserve(m_quoted.size());
    m_items.reserve(m_quoted.size());
    m_links.reserve(m_quoted.size());
    for (size_t i = 0; i < m_quoted.size(); ++i) {
        // Only for deleting is the raw item the key, so only then can its hash be prefetched
        // ahead.
        if (rules == QuotedRules::Deleting && i + kAhead < m_quoted.size())
            m_names.prefetch(Table::hashOf(m_quoted[i + kAhead]), Table::Step::Slot);
        addQuoted(m_quoted[i]);
    }
    // m_hits is sized after the loop, because duplicates were popped from m_items.
    m_hits.assign(m_items.size(), 0);
}

// Different items may share one key; for example, "Docs" and "docs/" both fold to "docs" when
// reading. Such items are chained through m_links, newest at the head. The function returns false
// only when an item with the same text is already in the chain.
bool EntrySelection::add(Table &table, std::string_view key, uint32_t item, std::string_view text)
{
    bool added = false;
    uint32_t &head = table.emplace(key, uint32_t(m_links.size()), &added);
    if (added) {
        m_links.push_back({item, kNone});
        return true;
    }
    for (uint32_t l = head; l != kNone; l = m_links[l].next)
        if (m_items[m_links[l].item].text == text)
            return false;
    m_links.push_back({item, head});
    head = uint32_t(m_links.size() - 1);
    return true;
}

std::string_view EntrySelection::keep(std::string text)
{
    return m_keys.emplace_back(std::move(text));
}

void EntrySelection::addQuoted(std::string_view item)
{
    // An item given twice is one item: it is reported once when it takes nothing.
    const auto index = uint32_t(m_items.size());
    // "*.*" and "*" are marked as whole-archive items.
    m_items.push_back({item, 0, item == "*.*" || item == "*"});
    // Wildcard items are deduplicated by exact text and then tested one by one against every
    // entry.
    if (hasWildcard(item)) {
        bool added = false;
        m_wildcardTexts.emplace(item, index, &added);
        if (added)
            m_wildcards.push_back(index);
        else
            m_items.pop_back();
        return;
    }
    if (m_rules == QuotedRules::Deleting) {
        if (!add(m_names, item, index, item))
            m_items.pop_back();
        return;
    }
    // The rules of itemSelects for an item without wildcards: the entry of that name (a folder
    // entry too), a folder item's entries, and with recursion the same name in any folder
    // beneath the item's folder.
    const bool folderItem = item.back() == '/';
    // The reading key is lowered and has no trailing slash. For example, "Docs/Report.txt" gives
    // "docs/report.txt".
    const std::string trimmed = asciiLower(folderItem ? item.substr(0, item.size() - 1) : item);
    const std::string_view name = keep(trimmed);
    if (!add(m_names, name, index, item)) {
        m_items.pop_back();
        return;
    }
    // The prefix key "docs/" goes to m_files for direct children only, or to m_trees for
    // everything beneath when recursing.
    if (!trimmed.empty() && (folderItem || m_recurse))
        add(m_recurse ? m_trees : m_files, keep(trimmed + "/"), index, item);
    // With recursion, the entry "x/y/a.txt" is looked up as "a.txt", "x/a.txt" and "x/y/a.txt". So
    // item "x/a.txt" takes it: the item's folder must start the entry's folder.
    if (!folderItem && m_recurse)
        add(m_recursiveNames, name, index, item);
}

bool EntrySelection::hitAll(const Table &table, std::string_view key, const uint64_t *hash)
{
    // An exact-list table holds the item index itself, while a quoted table holds a chain head.
    // The function returns whether the key is present.
    const uint32_t *head = hash ? table.find(key, *hash) : table.find(key);
    if (!head)
        return false;
    if (!m_quotedList) {
        m_hits[*head] = 1;
        return true;
    }
    for (uint32_t l = *head; l != kNone; l = m_links[l].next)
        m_hits[m_links[l].item] = 1;
    return true;
}

bool EntrySelection::selects(const CentralEntry &entry, const uint64_t *nameHash)
{
    bool hit = selectsName(entry.name, nameHash);
    // For exact lists, a raw name that is not valid UTF-8, and so was decoded as CP437, is tried
    // as well. An item giving the raw bytes then still selects the entry.
    if (!m_quotedList && entry.rawName != entry.name && !isValidUtf8(entry.rawName))
        hit = selectsName(entry.rawName) || hit;
    return hit;
}

std::vector<size_t> EntrySelection::select(const std::vector<CentralEntry> &entries)
{
    std::vector<size_t> taken;
    // The pipeline serves lookups of the entry's name as it is (not letters folded).
    if (m_names.empty() || m_foldCase) {
        for (size_t i = 0; i < entries.size(); ++i)
            if (selects(entries[i]))
                taken.push_back(i);
        return taken;
    }
    const size_t n = entries.size();
    taken.reserve(n);
    // The hashes of the names from here to kAhead places ahead, in a ring.
    uint64_t hashes[kAhead + 1];
    // The ring has kAhead + 1 places, so writing the hash for entry i + 32 never overwrites the
    // one for entry i before it is used. The slot is prefetched 32 entries ahead, the key view 16
    // ahead and the key bytes 8 ahead.
    for (size_t i = 0; i < n && i <= kAhead; ++i)
        hashes[i % (kAhead + 1)] = Table::hashOf(entries[i].name);
    for (size_t i = 0; i < n; ++i) {
        const uint64_t hash = hashes[i % (kAhead + 1)];
        if (i + kAhead < n) {
            hashes[(i + kAhead) % (kAhead + 1)] = Table::hashOf(entries[i + kAhead].name);
            m_names.prefetch(hashes[(i + kAhead) % (kAhead + 1)], Table::Step::Slot);
        }
        if (i + kAhead / 2 < n)
            m_names.prefetch(hashes[(i + kAhead / 2) % (kAhead + 1)], Table::Step::KeyView);
        if (i + kAhead / 4 < n)
            m_names.prefetch(hashes[(i + kAhead / 4) % (kAhead + 1)], Table::Step::KeyBytes);
        if (selects(entries[i], &hash))
            taken.push_back(i);
    }
    return taken;
}

bool EntrySelection::selectsName(std::string_view original, const uint64_t *nameHash)
{
    if (original.empty())
        return false;
    std::string folded;
    std::string_view name = original;
    if (m_foldCase) {
        folded = asciiLower(original);
        name = folded;
    }
    const bool isFolder = name.back() == '/';
    const std::string_view path = isFolder ? name.substr(0, name.size() - 1) : name;
    bool hit = false;
    if (!m_names.empty()) {
        // Reading keys are stored without a trailing slash, so only the path is looked up.
        if (m_quotedList && m_rules == QuotedRules::Reading) {
            hit = hitAll(m_names, path) || hit;
        } else {
            hit = hitAll(m_names, name, nameHash) || hit;
            // Deleting also tries the path without its slash, so item "docs" takes the folder
            // entry "docs/".
            if (m_quotedList && isFolder)
                hit = hitAll(m_names, path) || hit;
        }
    }
    // Files items take files only; a quoted folder item also takes the folders directly in it.
    if (!m_files.empty() && (m_quotedList || !isFolder))
        hit = hitAll(m_files, parentOf(path)) || hit;
    if (!m_trees.empty()) {
        hit = hitAll(m_trees, std::string_view()) || hit;
        // The "" key is the whole archive. "a/b/c.txt" tries "", "a/" and "a/b/". The folder entry
        // "a/b/" tries "a/b/" too, so a tree item takes its own folder entry.
        for (size_t i = name.find('/'); i != std::string_view::npos; i = name.find('/', i + 1))
            hit = hitAll(m_trees, name.substr(0, i + 1)) || hit;
    }
    if (!m_recursiveNames.empty() && !isFolder) {
        const std::string_view folder = parentOf(path);
        const std::string_view base = path.substr(folder.size());
        hit = hitAll(m_recursiveNames, base) || hit;
        std::string key;
        for (size_t i = folder.find('/'); i != std::string_view::npos;
             i = folder.find('/', i + 1)) {
            key.assign(folder.substr(0, i + 1));
            key.append(base);
            hit = hitAll(m_recursiveNames, key) || hit;
        }
    }
    // Wildcards are tested against the original name: itemSelects folds letters itself, and
    // deleting is case-sensitive. Every wildcard item is tested even after a hit, so each one gets
    // marked.
    for (uint32_t i : m_wildcards) {
        const Item &item = m_items[i];
        const bool taken = m_rules == QuotedRules::Reading
                               ? itemSelects(item.text, original, m_recurse)
                               : deleteItemMatches(item.text, original);
        if (taken) {
            m_hits[i] = 1;
            hit = true;
        }
    }
    return hit;
}

std::vector<std::string> EntrySelection::misses(bool wholeArchiveItemsCount) const
{
    std::vector<std::string> out;
    for (size_t i = 0; i < m_hits.size(); ++i) {
        const Item item =
            m_exact ? Item{(*m_exact)[i].text, (*m_exact)[i].kind,
                           (*m_exact)[i].kind != HB_ITEM_NAME && (*m_exact)[i].text.empty()}
                    : m_items[i];
        // Whole-archive items are reported only when the caller asks for them. For exact lists,
        // these are files and tree items with empty text.
        if (m_hits[i] || (item.wholeArchive && !wholeArchiveItemsCount))
            continue;
        std::string text(item.text);
        // Quoted items have kind 0, so they get no slash and fall to the default text.
        if (item.kind != HB_ITEM_NAME && item.kind && !text.empty() && text.back() != '/')
            text += '/';
        switch (item.kind) {
        case HB_ITEM_NAME:
            out.push_back("not in the zip file: " + text);
            break;
        case HB_ITEM_FILES:
            out.push_back(text.empty() ? std::string("no files at the top level")
                                       : "no files in the folder " + text);
            break;
        case HB_ITEM_TREE:
            out.push_back(text.empty() ? std::string("no entries in the zip file")
                                       : "nothing in the folder " + text);
            break;
        default:
            out.push_back("no entry matches " + text);
            break;
        }
    }
    return out;
}

} // namespace hb::ziplib
