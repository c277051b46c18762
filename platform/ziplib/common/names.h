// SPDX-License-Identifier: GPL-3.0-or-later
// Entry names: decoding to UTF-8, cutting without breaking a character, the checks that keep
// extraction inside its destination, short 8.3 names, and item-list matching. Shared by the
// reading and the writing library.
#pragma once

#include "platform/core/cp437.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace hb::ziplib {

bool isValidUtf8(std::string_view bytes);
using core::cp437ToUtf8; // bytes of code page 437 as UTF-8

// The name as the archive means it: the UTF-8 flag (general purpose bit 11) is honoured; without
// it, Info-ZIP's Unicode Path field (given raw, 0x7075 payload) when its CRC matches the raw name,
// else the bytes when they are valid UTF-8, else CP437. A flagged name that is not valid UTF-8 is
// read as CP437 rather than passed on broken.
std::string decodeEntryName(std::string_view raw, uint16_t flags,
                            std::string_view unicodePathField);

// The longest prefix of text of at most maxBytes bytes that does not end inside a UTF-8 character.
std::string cutUtf8(std::string_view text, size_t maxBytes);

// The path components an entry may be extracted to, or an empty list with *reason set when the
// name must not be written: absolute names, ".." components, backslashes, a drive letter in
// front, control characters. "." and empty components are dropped. *isFolder tells a name that
// ends with "/".
std::vector<std::string> safeComponents(std::string_view name, bool *isFolder, std::string *reason);

// Wildcard match of name against pattern ("*" any run, "?" one character), ASCII letters without
// regard to case. "*.*" matches every name, with or without a dot.
bool wildcardMatch(std::string_view pattern, std::string_view name);

// The item list of lpszFileSpec: blank-separated items, double quotes group blanks. An empty list
// is "*.*".
std::vector<std::string> splitItemList(std::string_view itemList);

// Whether an entry name is selected by one item. Folder part and name pattern are matched
// separately: without recursion the entry's folder must equal the item's folder; with it the
// entry's folder may lie anywhere beneath, and an item naming a folder takes everything in it.
bool itemSelects(std::string_view item, std::string_view entryName, bool recurse);

// Short 8.3 names, deterministic per folder: the same long names in the same order always give
// the same short names.
class DosNamer
{
public:
    // folderKey identifies the folder (its short path); returns the short form of component.
    std::string shortName(const std::string &folderKey, const std::string &component);

private:
    std::map<std::string, std::map<std::string, std::string>> m_given; // folder -> long -> short
    std::map<std::string, std::set<std::string>> m_used;               // folder -> shorts
};

} // namespace hb::ziplib
