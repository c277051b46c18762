// SPDX-License-Identifier: GPL-3.0-or-later
// The search's name-matching rule: a wildcard match of name part and extension, with a substring
// test as fallback.
//
//   WildcardMatch(pattern, name): one trailing "." of either is dropped; "?" is any one character,
//     "*" any run of characters; letters a to z compared without regard to case. "?" and "*" in
//     the name are ordinary characters (names on Linux and in zip files hold them).
//   FileNameMatch(pattern, name): each is split into folder (up to and including the last "/"),
//     name part and extension (from the last "." of the name part, the dot included); a match when
//     the name parts and the extensions match by WildcardMatch and the folders are the same text.
//     A name without a folder lies in one fixed virtual folder, never the process's current
//     folder, so a bare pattern matches bare names and a pattern naming a folder matches only
//     names in that folder. ":" and "\" are ordinary characters.
//   SearchMatch(text, name): an empty text matches nothing; a text without "." is taken as
//     text + ".*" for FileNameMatch; failing that, a match when the name contains the text
//     (letters a to z without regard to case, every character literal).
//
// Every match takes time linear in the name's length. SearchMatcher compiles the text once for
// many names.
#pragma once

#include "studio/search/match/namepattern.h"

#include <string>
#include <string_view>

namespace hb::studio {

bool WildcardMatch(std::u16string_view pattern, std::u16string_view name);
bool FileNameMatch(std::u16string_view pattern, std::u16string_view name);
bool SearchMatch(std::u16string_view text, std::u16string_view name);

// A file name split as FileNameMatch splits it.
struct SplitName
{
    std::u16string_view folder;    // up to and including the last "/"; empty for a bare name
    std::u16string_view name;      // after the folder, before the extension
    std::u16string_view extension; // from the last "." of what follows the folder; may be empty
};
SplitName splitFileName(std::u16string_view path);

// The text with one trailing "." dropped (WildcardMatch's first step).
std::u16string_view withoutTrailingDot(std::u16string_view text);

class SearchMatcher
{
public:
    explicit SearchMatcher(std::u16string_view text);
    bool matches(std::u16string_view name) const;

private:
    bool m_empty = true;
    std::u16string m_folder; // the pattern's folder part
    NamePattern m_namePart;
    NamePattern m_extension;
    NamePattern m_contains;
};

} // namespace hb::studio
