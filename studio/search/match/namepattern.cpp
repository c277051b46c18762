// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/search/match/namepattern.h"

#include <algorithm>

namespace hb::studio {

namespace {

// Bit i lives in word i / 64 at place i % 64, so bit 70 is bit 6 of word 1.
inline void setBit(uint64_t *words, size_t bit)
{
    words[bit / 64] |= uint64_t(1) << (bit % 64);
}

inline bool testBit(const uint64_t *words, size_t bit)
{
    return (words[bit / 64] >> (bit % 64)) & 1;
}

// Orders m_otherIndex for lower_bound; that vector is sorted because it is built from the sorted,
// deduplicated characters.
bool lessByCharacter(const std::pair<char16_t, size_t> &e, char16_t c)
{
    return e.first < c;
}

} // namespace

NamePattern NamePattern::wildcard(std::u16string_view pattern)
{
    std::vector<Position> positions;
    positions.reserve(pattern.size());
    for (char16_t c : pattern) {
        if (c == u'*') {
            // Adjacent "*" collapse into one Star, so "a**b" compiles like "a*b"; the middle's
            // runs rely on stars never being adjacent.
            if (positions.empty() || positions.back().kind != Kind::Star)
                positions.push_back({Kind::Star, 0});
        } else if (c == u'?') {
            positions.push_back({Kind::Any, 0});
        } else {
            // Stored folded, so pattern "A" becomes "a", and passes folds the name's character
            // too.
            positions.push_back({Kind::Char, fold(c)});
        }
    }
    NamePattern p;
    p.compile(std::move(positions));
    return p;
}

NamePattern NamePattern::contains(std::u16string_view text)
{
    std::vector<Position> positions;
    positions.reserve(text.size() + 2);
    // Literal characters sit between two Stars, so "?" and "*" in the text are Char positions. An
    // empty text leaves one Star, which matches every name.
    positions.push_back({Kind::Star, 0});
    for (char16_t c : text)
        positions.push_back({Kind::Char, fold(c)});
    if (!text.empty())
        positions.push_back({Kind::Star, 0});
    NamePattern p;
    p.compile(std::move(positions));
    return p;
}

void NamePattern::compile(std::vector<Position> positions)
{
    const auto isStar = [](const Position &p) { return p.kind == Kind::Star; };
    const auto first = std::find_if(positions.begin(), positions.end(), isStar);
    m_hasStar = first != positions.end();
    if (!m_hasStar) {
        m_prefix = std::move(positions);
        return;
    }
    // base() - 1 turns the reverse hit into the last Star. For "ab*c*d", first is 2 and last is 4,
    // giving prefix "ab", suffix "d" and middle "*c*".
    const auto last = std::find_if(positions.rbegin(), positions.rend(), isStar).base() - 1;
    m_prefix.assign(positions.begin(), first);
    m_suffix.assign(last + 1, positions.end());
    m_middleIsOneStar = first == last;
    if (!m_middleIsOneStar)
        compileMiddle(std::vector<Position>(first, last + 1));
}

void NamePattern::compileMiddle(const std::vector<Position> &middle)
{
    // The runs between the stars (never empty: stars come one at a time).
    std::vector<std::vector<Position>> runs;
    for (const Position &p : middle) {
        if (p.kind == Kind::Star)
            runs.emplace_back();
        else
            runs.back().push_back(p);
    }
    // The middle starts with a Star, so runs.back() exists before any character arrives. Its last
    // Star opens an empty run, which is dropped here, so "*ab*c*" gives runs "ab" and "c".
    runs.pop_back(); // after the last "*"
    // Any run longer than 64 positions sends the whole middle to the multi-word state set below.
    const bool fitWords =
        std::all_of(runs.begin(), runs.end(), [](const auto &r) { return r.size() <= 64; });
    if (fitWords) {
        for (const std::vector<Position> &run : runs) {
            Segment segment;
            segment.length = run.size();
            for (size_t j = 0; j < run.size(); ++j)
                if (run[j].kind == Kind::Any)
                    segment.any |= uint64_t(1) << j;
            // Rows start as the "?" mask, so every character passes "?" positions. Run "a?c" gives
            // any = 0b010, ascii['a'] = ascii['A'] = 0b011 and ascii['c'] = 0b110.
            segment.ascii.assign(128, segment.any);
            for (size_t j = 0; j < run.size(); ++j) {
                const Position &p = run[j];
                if (p.kind != Kind::Char)
                    continue;
                const uint64_t bit = uint64_t(1) << j;
                if (p.c < 128) {
                    segment.ascii[p.c] |= bit;
                    // p.c is folded, so only lower case arrives here; the upper-case row gets the
                    // same bit.
                    if (p.c >= u'a' && p.c <= u'z')
                        segment.ascii[p.c - 32] |= bit;
                    continue;
                }
                auto it = std::find_if(segment.other.begin(), segment.other.end(),
                                       [&](const auto &e) { return e.first == p.c; });
                if (it == segment.other.end())
                    segment.other.emplace_back(p.c, segment.any | bit);
                else
                    it->second |= bit;
            }
            // Sorted for the lower_bound in Segment::otherMask.
            std::sort(segment.other.begin(), segment.other.end());
            m_segments.push_back(std::move(segment));
        }
        return;
    }

    m_length = middle.size();
    // m_length + 1 bits in whole words: 70 positions need (71 + 63) / 64 = 2 words.
    m_words = (m_length + 1 + 63) / 64;
    m_star.assign(m_words, 0);
    m_any.assign(m_words, 0);
    m_ascii.assign(128 * m_words, 0);

    std::vector<char16_t> others;
    for (size_t i = 0; i < m_length; ++i) {
        const Position &p = middle[i];
        if (p.kind == Kind::Star)
            setBit(m_star.data(), i);
        else if (p.kind == Kind::Any)
            setBit(m_any.data(), i);
        else if (p.c >= 128)
            others.push_back(p.c);
    }
    std::sort(others.begin(), others.end());
    others.erase(std::unique(others.begin(), others.end()), others.end());
    m_other.assign(others.size() * m_words, 0);
    for (size_t k = 0; k < others.size(); ++k)
        m_otherIndex.emplace_back(others[k], k * m_words);

    // Every character's mask includes the "?" positions.
    for (size_t c = 0; c < 128; ++c)
        std::copy(m_any.begin(), m_any.end(), m_ascii.begin() + std::ptrdiff_t(c * m_words));
    for (size_t k = 0; k < others.size(); ++k)
        std::copy(m_any.begin(), m_any.end(), m_other.begin() + std::ptrdiff_t(k * m_words));
    for (size_t i = 0; i < m_length; ++i) {
        const Position &p = middle[i];
        if (p.kind != Kind::Char)
            continue;
        if (p.c < 128) {
            setBit(m_ascii.data() + p.c * m_words, i);
            if (p.c >= u'a' && p.c <= u'z')
                setBit(m_ascii.data() + (p.c - 32) * m_words, i);
        } else {
            const auto it =
                std::lower_bound(m_otherIndex.begin(), m_otherIndex.end(), p.c, lessByCharacter);
            // lower_bound lands on p.c, since every non-ASCII character of the middle went into
            // others.
            setBit(m_other.data() + it->second, i);
        }
    }
    // The middle starts with "*": before any character its first two states hold.
    m_start.assign(m_words, 0);
    setBit(m_start.data(), 0);
    // No third state is needed, because the position after a "*" is never another "*".
    setBit(m_start.data(), 1);
}

uint64_t NamePattern::Segment::otherMask(char16_t c) const
{
    const auto it = std::lower_bound(
        other.begin(), other.end(), c,
        [](const std::pair<char16_t, uint64_t> &e, char16_t ch) { return e.first < ch; });
    // A character the run lacks passes only its "?" positions.
    return it != other.end() && it->first == c ? it->second : any;
}

const uint64_t *NamePattern::otherMask(char16_t c) const
{
    const auto it = std::lower_bound(m_otherIndex.begin(), m_otherIndex.end(), c, lessByCharacter);
    if (it != m_otherIndex.end() && it->first == c)
        return m_other.data() + it->second;
    // A character the middle lacks passes only its "?" positions.
    return m_any.data();
}

bool NamePattern::matches(std::u16string_view name) const
{
    const size_t fixed = m_prefix.size() + m_suffix.size();
    // With a star, prefix and suffix must fit side by side without overlap: "a*a" against "a"
    // fails here instead of using the one "a" twice.
    if (m_hasStar ? name.size() < fixed : name.size() != fixed)
        return false;
    for (size_t i = 0; i < m_prefix.size(); ++i)
        if (!m_prefix[i].passes(name[i]))
            return false;
    const size_t suffixStart = name.size() - m_suffix.size();
    for (size_t i = 0; i < m_suffix.size(); ++i)
        if (!m_suffix[i].passes(name[suffixStart + i]))
            return false;
    if (!m_hasStar || m_middleIsOneStar)
        return true;
    const std::u16string_view middle = name.substr(m_prefix.size(), suffixStart - m_prefix.size());
    // m_words stays 0 when compileMiddle built segments, and that picks the matcher.
    return m_words == 0 ? segmentsMatch(middle) : middleWords(middle);
}

bool NamePattern::segmentsMatch(std::u16string_view name) const
{
    const char16_t *c = name.data();
    const char16_t *const end = c + name.size();
    for (const Segment &segment : m_segments) {
        // Run "ab" over middle "xaab": "x" is skipped, "a" gives 1, the next "a" gives 3 & mask =
        // 1, and "b" gives 3 & mask = 2 = found. The next run then starts after "b".
        const uint64_t found = uint64_t(1) << (segment.length - 1);
        uint64_t state = 0;
        for (;;) {
            if (!state) {
                // Nothing under way: pass over characters that cannot start the run.
                while (c != end && !(segment.mask(*c) & 1))
                    ++c;
            }
            // Running out of name before the run completes fails the match. Each run is taken at
            // its leftmost end, and a later run only needs to lie after it, so no earlier place is
            // tried again.
            if (c == end)
                return false;
            // Each partial match grows by one and a new one starts at bit 0; only those whose next
            // position passes this character survive.
            state = ((state << 1) | 1) & segment.mask(*c++);
            if (state & found)
                break;
        }
    }
    return true; // the last "*" takes the rest
}

// A character moves every state i whose position passes it on to i + 1 and keeps every state that
// sits on a "*"; a state on a "*" also stands for the state after it (the "*" matching nothing).
// The middle ends with "*": once the state on that "*" is reached, the rest matches.
bool NamePattern::middleWords(std::u16string_view name) const
{
    const size_t n = m_words;
    std::vector<uint64_t> state(m_start), next(n, 0);
    for (char16_t raw : name) {
        if (testBit(state.data(), m_length - 1))
            return true;
        const uint64_t *mask = maskOf(raw);
        uint64_t carry = 0;
        for (size_t w = 0; w < n; ++w) {
            // Character masks never hold star positions, so star states move on only through the
            // closure below; carry moves bit 63 into the next word's bit 0.
            const uint64_t passed = state[w] & mask[w];
            next[w] = (passed << 1) | carry | (state[w] & m_star[w]);
            carry = passed >> 63;
        }
        carry = 0;
        for (size_t w = 0; w < n; ++w) {
            // One pass suffices because two stars never sit side by side.
            const uint64_t onStar = next[w] & m_star[w];
            next[w] |= (onStar << 1) | carry;
            carry = onStar >> 63;
        }
        state.swap(next);
    }
    return testBit(state.data(), m_length - 1);
}

} // namespace hb::studio
