// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ziplib/common/selection.h"

#include "platform/ziplib/common/names.h"
#include "platform/ziplib/include/hbziplib.h"

#include <unordered_set>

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
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

} // namespace

bool readExactItems(const char *list, std::vector<ExactItem> *items, std::string *why)
{
    items->clear();
    if (!list)
        return true;
    for (const char *p = list; *p;) {
        const std::string_view s(p);
        p += s.size() + 1;
        ExactItem item{s[0], std::string(s.substr(1))};
        if (item.kind != HB_ITEM_NAME && item.kind != HB_ITEM_FILES && item.kind != HB_ITEM_TREE) {
            *why = "unknown kind of exact item: " + std::string(s);
            return false;
        }
        if (item.kind == HB_ITEM_NAME && item.text.empty()) {
            *why = "an exact name item without a name";
            return false;
        }
        if (item.kind != HB_ITEM_NAME && !item.text.empty() && item.text.back() != '/')
            item.text += '/';
        items->push_back(std::move(item));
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

EntrySelection::EntrySelection(const std::vector<ExactItem> &items)
{
    std::unordered_set<std::string> seen;
    for (const ExactItem &e : items) {
        if (!addItem({e.text, e.kind, e.kind != HB_ITEM_NAME && e.text.empty(), false}, seen))
            continue;
        const auto index = uint32_t(m_items.size() - 1);
        Table &table = e.kind == HB_ITEM_NAME    ? m_names
                       : e.kind == HB_ITEM_FILES ? m_files
                                                 : m_trees;
        table[e.text].push_back(index);
    }
}

EntrySelection::EntrySelection(std::string_view quotedList, QuotedRules rules, bool recurse)
    : m_rules(rules), m_quoted(true), m_recurse(recurse && rules == QuotedRules::Reading),
      m_foldCase(rules == QuotedRules::Reading)
{
    std::unordered_set<std::string> seen;
    for (const std::string &item : splitItemList(quotedList))
        addQuoted(item, seen);
}

bool EntrySelection::addItem(Item item, std::unordered_set<std::string> &seen)
{
    // An item given twice is one item: it is reported once when it takes nothing.
    if (!seen.insert(item.kind + item.text).second)
        return false;
    m_items.push_back(std::move(item));
    return true;
}

void EntrySelection::addQuoted(const std::string &item, std::unordered_set<std::string> &seen)
{
    if (!addItem({item, 0, item == "*.*" || item == "*", false}, seen))
        return;
    const bool recurse = m_recurse;
    const auto index = uint32_t(m_items.size() - 1);
    if (hasWildcard(item)) {
        m_wildcards.push_back(index);
        return;
    }
    if (m_rules == QuotedRules::Deleting) {
        m_names[item].push_back(index);
        return;
    }
    // The rules of itemSelects for an item without wildcards: the entry of that name (a folder
    // entry too), a folder item's entries, and with recursion the same name in any folder
    // beneath the item's folder.
    const bool folderItem = item.back() == '/';
    const std::string trimmed = asciiLower(folderItem ? item.substr(0, item.size() - 1) : item);
    m_names[trimmed].push_back(index);
    if (!trimmed.empty() && (folderItem || recurse))
        (recurse ? m_trees : m_files)[trimmed + "/"].push_back(index);
    if (!folderItem && recurse)
        m_recursiveNames[trimmed].push_back(index);
}

bool EntrySelection::hitAll(const Table &table, std::string_view key)
{
    const auto it = table.find(key);
    if (it == table.end())
        return false;
    for (uint32_t i : it->second)
        m_items[i].hit = true;
    return true;
}

bool EntrySelection::selects(const CentralEntry &entry)
{
    bool hit = selectsName(entry.name);
    if (!m_quoted && entry.rawName != entry.name && !isValidUtf8(entry.rawName))
        hit = selectsName(entry.rawName) || hit;
    return hit;
}

bool EntrySelection::selectsName(std::string_view original)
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
        if (!m_quoted) {
            hit = hitAll(m_names, name) || hit;
        } else if (m_rules == QuotedRules::Reading) {
            hit = hitAll(m_names, path) || hit;
        } else {
            hit = hitAll(m_names, name) || hit;
            if (isFolder)
                hit = hitAll(m_names, path) || hit;
        }
    }
    // Files items take files only; a quoted folder item also takes the folders directly in it.
    if (!m_files.empty() && (m_quoted || !isFolder))
        hit = hitAll(m_files, parentOf(path)) || hit;
    if (!m_trees.empty()) {
        hit = hitAll(m_trees, std::string_view()) || hit;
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
    for (uint32_t i : m_wildcards) {
        Item &item = m_items[i];
        const bool taken = m_rules == QuotedRules::Reading
                               ? itemSelects(item.text, original, m_recurse)
                               : deleteItemMatches(item.text, original);
        if (taken)
            item.hit = hit = true;
    }
    return hit;
}

std::vector<std::string> EntrySelection::misses(bool wholeArchiveItemsCount) const
{
    std::vector<std::string> out;
    for (const Item &item : m_items) {
        if (item.hit || (item.wholeArchive && !wholeArchiveItemsCount))
            continue;
        switch (item.kind) {
        case HB_ITEM_NAME:
            out.push_back("not in the zip file: " + item.text);
            break;
        case HB_ITEM_FILES:
            out.push_back(item.text.empty() ? std::string("no files at the top level")
                                            : "no files in the folder " + item.text);
            break;
        case HB_ITEM_TREE:
            out.push_back(item.text.empty() ? std::string("no entries in the zip file")
                                            : "nothing in the folder " + item.text);
            break;
        default:
            out.push_back("no entry matches " + item.text);
            break;
        }
    }
    return out;
}

} // namespace hb::ziplib
