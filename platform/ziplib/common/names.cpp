// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ziplib/common/names.h"

#include <zlib.h>

#include <cctype>

namespace hb::ziplib {

namespace {

char asciiLower(char c)
{
    // Only ASCII letters are lowered, whatever the locale, so multibyte UTF-8 bytes compare
    // exactly.
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalNoCase(text.substr(0, prefix.size()), prefix);
}

} // namespace

bool isValidUtf8(std::string_view s)
{
    size_t i = 0;
    // The lead byte fixes the length at 2 to 4 bytes. Stray continuation bytes (0x80–0xBF) and
    // 0xF8–0xFF as a lead are rejected. The code point is decoded so that the range checks below
    // can apply.
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len = 0;
        char32_t cp = 0;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the string is invalid.
        if (i + len > s.size())
            return false;
        for (size_t k = 1; k < len; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += len;
    }
    return true;
}

std::string decodeEntryName(std::string_view raw, uint16_t flags, std::string_view unicodePath)
{
    // Bit 11 (0x0800) is the UTF-8 flag. A flagged name is never looked up in the Unicode Path
    // field.
    if (flags & 0x0800u) {
        if (isValidUtf8(raw))
            return std::string(raw);
        return cp437ToUtf8(raw);
    }
    // Info-ZIP Unicode Path: version 1, CRC-32 of the raw name, then the UTF-8 name.
    if (unicodePath.size() > 5 && static_cast<unsigned char>(unicodePath[0]) == 1) {
        const auto *p = reinterpret_cast<const unsigned char *>(unicodePath.data());
        const uint32_t stored =
            uint32_t(p[1]) | uint32_t(p[2]) << 8 | uint32_t(p[3]) << 16 | uint32_t(p[4]) << 24;
        const uint32_t actual =
            uint32_t(crc32(0, reinterpret_cast<const Bytef *>(raw.data()), uInt(raw.size())));
        const std::string_view name = unicodePath.substr(5);
        if (stored == actual && isValidUtf8(name))
            return std::string(name);
    }
    // Without a usable field, valid UTF-8 bytes pass as they are; anything else is read as CP437.
    if (isValidUtf8(raw))
        return std::string(raw);
    return cp437ToUtf8(raw);
}

std::string cutUtf8(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return std::string(text);
    // text[maxBytes] exists because the text is longer than maxBytes. If it is a continuation
    // byte, the partial character before it is dropped. For example, "aé" (61 C3 A9) with maxBytes
    // 2 gives "a".
    size_t end = maxBytes;
    // Step back over continuation bytes to the start of the character that would be cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

std::vector<std::string> safeComponents(std::string_view name, bool *isFolder, std::string *reason)
{
    std::vector<std::string> parts;
    *isFolder = !name.empty() && name.back() == '/';
    auto refuse = [&](const char *why) {
        *reason = why;
        return std::vector<std::string>{};
    };
    if (name.empty())
        return refuse("empty name");
    if (name.front() == '/')
        return refuse("absolute path");
    if (name.find('\\') != std::string_view::npos)
        return refuse("backslash in name");
    // A drive letter is refused only at the very start of the name, as in "C:x".
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
        return refuse("drive letter in name");
    // Bytes 0x00–0x1F and DEL are refused. The unsigned cast lets bytes 0x80 and up (UTF-8) pass.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return refuse("control character in name");
    size_t start = 0;
    // The condition is <= rather than <, so the part after a trailing slash is visited too. For
    // example, "a//b/./c/" gives a, b, c. ".." is refused anywhere, even in "a/../b", but "..." is
    // allowed.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part == "..")
            return refuse("\"..\" in name");
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        start = end + 1;
    }
    // Names made only of slashes and dots, such as "./", end here.
    if (parts.empty())
        return refuse("empty name");
    return parts;
}

bool wildcardMatch(std::string_view pattern, std::string_view name)
{
    if (pattern == "*.*" || pattern == "*")
        return true;
    // Iterative match with one back-tracking point per "*".
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == '?' || asciiLower(pattern[p]) == asciiLower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    // "name.*" also matches "name" without a dot, as on Windows.
    if (p + 2 == pattern.size() && pattern[p] == '.' && pattern[p + 1] == '*')
        return true;
    return p == pattern.size();
}

std::vector<std::string> splitItemList(std::string_view itemList)
{
    std::vector<std::string> items;
    std::string current;
    bool quoted = false, any = false;
    // A double quote toggles grouping and is itself dropped, so `a "b c" d` gives a, "b c", d.
    // Blanks outside quotes end an item.
    for (char c : itemList) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t' || c == '\r' || c == '\n') && !quoted) {
            if (any || !current.empty())
                items.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (any || !current.empty())
        items.push_back(current);
    // Empty items, such as one made by `""`, are removed. A list left empty becomes "*.*".
    std::erase_if(items, [](const std::string &s) { return s.empty(); });
    if (items.empty())
        items.emplace_back("*.*");
    return items;
}

bool itemSelects(std::string_view item, std::string_view entry, bool recurse)
{
    // The entry is split into folder and name. "docs/a/b.txt" gives folder "docs/a/" and name
    // "b.txt". The folder entry "docs/a/" gives path "docs/a", folder "docs/" and name "a".
    const bool entryIsFolder = !entry.empty() && entry.back() == '/';
    const std::string_view entryPath = entryIsFolder ? entry.substr(0, entry.size() - 1) : entry;
    const size_t es = entryPath.rfind('/');
    const std::string_view entryFolder =
        es == std::string_view::npos ? std::string_view() : entryPath.substr(0, es + 1);
    const std::string_view entryName =
        es == std::string_view::npos ? entryPath : entryPath.substr(es + 1);

    if (item.empty())
        return false;
    // An item naming a folder ("docs/" or, with recursion, "docs").
    const std::string_view itemTrim = item.back() == '/' ? item.substr(0, item.size() - 1) : item;
    // Path equality comes first. So "docs/" or "docs" takes the folder entry "docs/", and "A.TXT"
    // takes "a.txt".
    if (equalNoCase(itemTrim, entryPath))
        return true;
    // A folder prefix applies only to items without wildcards. Without recursion, "docs/" takes
    // direct children such as "docs/a.txt" and "docs/sub/", but not "docs/sub/b.txt". With
    // recursion it takes everything beneath.
    if ((item.back() == '/' || recurse) && !itemTrim.empty() &&
        itemTrim.find_first_of("*?") == std::string_view::npos) {
        std::string prefix(itemTrim);
        prefix += '/';
        if (startsWithNoCase(entry, prefix)) {
            if (recurse)
                return true;
            return entry.find('/', prefix.size()) == std::string_view::npos ||
                   entry.find('/', prefix.size()) == entry.size() - 1;
        }
    }
    // A folder item that did not match above is not tried as a pattern.
    if (item.back() == '/')
        return false;

    const size_t is = item.rfind('/');
    const std::string_view itemFolder =
        is == std::string_view::npos ? std::string_view() : item.substr(0, is + 1);
    const std::string_view pattern = is == std::string_view::npos ? item : item.substr(is + 1);
    // An item without a folder part has folder "". With recursion it therefore matches in every
    // folder, so "*.txt" takes "x/y/a.txt".
    const bool folderOk =
        recurse ? startsWithNoCase(entryFolder, itemFolder) : equalNoCase(entryFolder, itemFolder);
    if (!folderOk)
        return false;
    // Folder entries are taken by a pattern only when it is "*.*" or "*". Without recursion, the
    // folders must also be equal.
    if (entryIsFolder)
        return (pattern == "*.*" || pattern == "*") &&
               (recurse || equalNoCase(entryFolder, itemFolder));
    return wildcardMatch(pattern, entryName);
}

std::string DosNamer::shortName(const std::string &folderKey, const std::string &component)
{
    // Results are remembered per folder, so asking again for the same long name returns the same
    // short name.
    auto &given = m_given[folderKey];
    if (auto it = given.find(component); it != given.end())
        return it->second;
    auto &used = m_used[folderKey];

    std::string base, ext;
    const size_t dot = component.rfind('.');
    std::string_view longBase = component, longExt;
    // The split is at the last dot. A leading dot, as in ".profile", counts as no extension, so
    // the whole name becomes the base.
    if (dot != std::string::npos && dot > 0) {
        longBase = std::string_view(component).substr(0, dot);
        longExt = std::string_view(component).substr(dot + 1);
    }
    bool cut = false;
    // Blanks and forbidden characters are dropped without marking the name cut. Inner dots and
    // characters past the limit mark it cut. ASCII letters are uppercased.
    auto clean = [&](std::string_view in, size_t max, std::string &out) {
        for (char c : in) {
            if (c == ' ' ||
                std::string_view("\"*+,/:;<=>?[\\]|").find(c) != std::string_view::npos) {
                continue;
            }
            if (c == '.') {
                cut = true;
                continue;
            }
            if (out.size() == max) {
                cut = true;
                continue;
            }
            out += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        }
    };
    clean(longBase, 8, base);
    clean(longExt, 3, ext);
    // An empty base becomes "_" and is marked cut, so it always gets a numeric tail.
    if (base.empty()) {
        base = "_";
        cut = true;
    }
    auto make = [&](const std::string &b) { return ext.empty() ? b : b + "." + ext; };
    std::string candidate = make(base);
    // For example, "Long File Name.text" gives the base "LONGFILE" (cut) and the extension "TEX"
    // (cut), then "LONGFI~1.TEX", then "LONGFI~2.TEX". With "~10", the stem shrinks to five
    // characters: "LONGF~10". A name not cut, such as "README.TXT", keeps its form unless it is
    // already taken.
    if (cut || used.count(candidate)) {
        const std::string stem = base.substr(0, 6);
        for (int n = 1;; ++n) {
            const std::string suffix = "~" + std::to_string(n);
            candidate =
                make(stem.substr(0, std::min<size_t>(stem.size(), 8 - suffix.size())) + suffix);
            if (!used.count(candidate))
                break;
        }
    }
    used.insert(candidate);
    given.emplace(component, candidate);
    return candidate;
}

} // namespace hb::ziplib
