// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/search/match/namematch.h"

#include <string>

namespace hb::studio {

std::u16string_view withoutTrailingDot(std::u16string_view text)
{
    // Drops at most one dot: "a.." keeps "a.", and an empty text stays empty.
    if (!text.empty() && text.back() == u'.')
        text.remove_suffix(1);
    return text;
}

bool WildcardMatch(std::u16string_view pattern, std::u16string_view name)
{
    // Both sides go through withoutTrailingDot, and the pattern is compiled anew on every call.
    return NamePattern::wildcard(withoutTrailingDot(pattern)).matches(withoutTrailingDot(name));
}

namespace {

// The index after the last a or b in text[0, end), or 0. Blocks of 16 characters that hold
// neither are passed over with one test (a loop the compiler turns into vector compares).
size_t afterLastOf(const char16_t *text, size_t end, char16_t a, char16_t b)
{
    constexpr size_t kBlock = 16;
    while (end >= kBlock) {
        const char16_t *block = text + end - kBlock;
        unsigned hits = 0;
        for (size_t k = 0; k < kBlock; ++k)
            hits |= unsigned(block[k] == a) | unsigned(block[k] == b);
        if (hits)
            break;
        end -= kBlock;
    }
    // Finishes one character at a time, either in the block with a hit or over the last end % 16
    // characters: end = 20 without hits tests [4, 20) once, then 4 singly.
    for (; end > 0; --end)
        if (text[end - 1] == a || text[end - 1] == b)
            return end;
    return 0;
}

} // namespace

SplitName splitFileName(std::u16string_view path)
{
    SplitName split;
    // Searching "/" and "." together finds a dot only after the last "/", so "a.b/c" has no
    // extension.
    size_t nameStart = afterLastOf(path.data(), path.size(), u'/', u'.');
    if (nameStart > 0 && path[nameStart - 1] == u'.') {
        const size_t dot = nameStart - 1;
        // For "a/b.c.zip" the dot is at 5 and the "/" search gives 2: name "b.c", extension
        // ".zip", folder "a/".
        nameStart = afterLastOf(path.data(), dot, u'/', u'/');
        split.name = path.substr(nameStart, dot - nameStart);
        split.extension = path.substr(dot);
    } else {
        split.name = path.substr(nameStart);
    }
    split.folder = path.substr(0, nameStart);
    return split;
}

bool FileNameMatch(std::u16string_view pattern, std::u16string_view name)
{
    const SplitName p = splitFileName(pattern);
    const SplitName n = splitFileName(name);
    // Folders must be identical text, case included; only then are the wildcards compiled and run.
    return p.folder == n.folder && WildcardMatch(p.extension, n.extension) &&
           WildcardMatch(p.name, n.name);
}

bool SearchMatch(std::u16string_view text, std::u16string_view name)
{
    return SearchMatcher(text).matches(name);
}

SearchMatcher::SearchMatcher(std::u16string_view text)
{
    m_empty = text.empty();
    if (m_empty)
        return;
    std::u16string pattern(text);
    // Text "read" becomes "read.*": "READ.txt" passes the wildcard step, but a bare "read" does
    // not (".*" needs its dot) and is left to the substring test.
    if (text.find(u'.') == std::u16string_view::npos)
        pattern += u".*";
    const SplitName p = splitFileName(pattern);
    m_folder.assign(p.folder);
    m_namePart = NamePattern::wildcard(withoutTrailingDot(p.name));
    m_extension = NamePattern::wildcard(withoutTrailingDot(p.extension));
    m_contains = NamePattern::contains(text);
}

bool SearchMatcher::matches(std::u16string_view name) const
{
    if (m_empty)
        return false;
    const SplitName n = splitFileName(name);
    if (n.folder == m_folder && m_extension.matches(withoutTrailingDot(n.extension)) &&
        m_namePart.matches(withoutTrailingDot(n.name)))
        return true;
    // Also reached when folders differ: text "b.zip" matches "a/b.zip" here as a substring.
    return m_contains.matches(name);
}

} // namespace hb::studio
