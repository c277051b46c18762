// SPDX-License-Identifier: GPL-3.0-or-later
// NamePattern: a pattern compiled once and matched against many names in time that grows
// linearly with the name, whatever the pattern holds (no backtracking: "*a*a*a*a*b" against a long
// name costs what any other pattern of that length costs).
//
// Letters a to z and A to Z are compared without regard to case; every other character, also
// non-ASCII letters, only equals itself. Names are data: "?" and "*" in a name are ordinary
// characters, only the pattern's are wildcards.
//
// A pattern is a chain of positions (a character, "?" or "*"; runs of "*" count as one). The part
// before the first "*" and the part after the last have fixed lengths, so they are compared with
// the name's start and end directly. What lies between (from the first "*" to the last) is a
// series of runs without "*": each is found at its leftmost place after the one before, reading
// every character once and keeping the positions of the run reached so far as a bit set.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace hb::studio {

class NamePattern
{
public:
    // "?" matches any one character, "*" any run of characters (also none).
    static NamePattern wildcard(std::u16string_view pattern);
    // Every character literal: a match when the name contains the text (the empty text is in
    // every name).
    static NamePattern contains(std::u16string_view text);

    bool matches(std::u16string_view name) const;

    // Lower case for A to Z, every other character as it is.
    static char16_t fold(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

private:
    enum class Kind : uint8_t { Char, Any, Star };
    struct Position
    {
        Kind kind;
        char16_t c; // folded, for Char
        bool passes(char16_t raw) const { return kind == Kind::Any || fold(raw) == c; }
    };

    // A run of characters and "?" between two "*" of the middle, searched by shift-and: bit j
    // of the state means its first j + 1 positions match the characters just read.
    struct Segment
    {
        size_t length = 0;
        uint64_t any = 0;            // positions that are "?"
        std::vector<uint64_t> ascii; // 128 masks (both cases of a letter alike), "?" included
        std::vector<std::pair<char16_t, uint64_t>> other; // other characters, sorted
        uint64_t mask(char16_t c) const { return c < 128 ? ascii[c] : otherMask(c); }
        uint64_t otherMask(char16_t c) const;
    };

    void compile(std::vector<Position> positions);
    void compileMiddle(const std::vector<Position> &middle);
    bool segmentsMatch(std::u16string_view name) const;
    bool middleWords(std::u16string_view name) const;
    // The mask of middle positions that character c passes, as m_words words.
    const uint64_t *maskOf(char16_t c) const
    {
        return c < 128 ? m_ascii.data() + c * m_words : otherMask(c);
    }
    const uint64_t *otherMask(char16_t c) const;

    bool m_hasStar = false;
    std::vector<Position> m_prefix; // before the first "*" (the whole pattern without one)
    std::vector<Position> m_suffix; // after the last "*"
    bool m_middleIsOneStar = true;  // what lies between matches anything

    // The middle ("*" S1 "*" S2 ... "*" Sk "*"): its runs, each found at its leftmost place after
    // the one before (a "*" takes whatever lies between), when every run fits one word.
    std::vector<Segment> m_segments;

    // Otherwise the middle as a whole, as a state set: bit i means its first i positions match
    // what was read.
    size_t m_length = 0;           // middle positions; the accepting state is bit m_length
    size_t m_words = 0;            // words of a state set (m_length + 1 bits); 0 when runs are used
    std::vector<uint64_t> m_star;  // positions that are "*"
    std::vector<uint64_t> m_start; // the state before the first character
    std::vector<uint64_t> m_any;   // positions that are "?"
    std::vector<uint64_t> m_ascii; // 128 masks (both cases of a letter alike), "?" included
    // Masks of the other characters the middle holds ("?" included), sorted by character.
    std::vector<std::pair<char16_t, size_t>> m_otherIndex; // character -> offset in m_other
    std::vector<uint64_t> m_other;
};

} // namespace hb::studio
