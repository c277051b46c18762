// SPDX-License-Identifier: GPL-3.0-or-later
// The search's matching rule: a table of its cases (wildcards, case, trailing dots, folders, the
// substring fallback) and of names holding "*" and "?", which are ordinary characters there; and
// the compiled matcher against a plain backtracking matcher on many random patterns and names.
#include "studio/search/match/namematch.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace hb::studio;

namespace {

// The reference: the rule as written, by trying every tail after a "*" (exponential, so only for
// short texts). Letters a to z without regard to case; the name's characters are all literal.
char16_t folded(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

bool backtrack(std::u16string_view p, std::u16string_view n)
{
    if (p.empty())
        return n.empty();
    if (p[0] == u'*') {
        for (size_t skip = 0; skip <= n.size(); ++skip)
            if (backtrack(p.substr(1), n.substr(skip)))
                return true;
        return false;
    }
    if (n.empty())
        return false;
    if (p[0] != u'?' && folded(p[0]) != folded(n[0]))
        return false;
    return backtrack(p.substr(1), n.substr(1));
}

bool referenceWildcard(std::u16string_view p, std::u16string_view n)
{
    return backtrack(withoutTrailingDot(p), withoutTrailingDot(n));
}

std::u16string randomText(std::mt19937 &rng, std::u16string_view alphabet, size_t maxLength)
{
    std::uniform_int_distribution<size_t> length(0, maxLength);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::u16string s(length(rng), u' ');
    for (char16_t &c : s)
        c = alphabet[pick(rng)];
    return s;
}

std::u16string repeated(char16_t c, size_t n)
{
    return std::u16string(n, c);
}

struct Case
{
    const char16_t *text;
    const char16_t *name;
    bool match;
};

} // namespace

TEST(NameMatch, WildcardCases)
{
    const Case cases[] = {
        {u"*.zip", u"report.zip", true},
        {u"r?port.zip", u"Report.zip", true},
        {u"r?port.zip", u"rport.zip", false},
        {u"R*T.ZIP", u"report.zip", true},
        {u"", u"", true},
        {u"*", u"", true},
        {u"**", u"", true},
        {u"?", u"", false},
        {u"", u"a", false},
        {u"a*", u"a", true},
        {u"a*?", u"a", false},
        // One trailing dot of each is dropped, no more.
        {u"abc.", u"abc", true},
        {u"abc", u"abc.", true},
        {u"abc..", u"abc", false},
        {u".", u"", true},
        // Names are data: their "*" and "?" only equal themselves.
        {u"", u"*", false},
        {u"abc", u"*", false},
        {u"a", u"?", false},
        {u"*", u"*", true},
        {u"?", u"*", true},
        {u"a?b", u"a?b", true},
        {u"axb", u"a?b", false},
        // Only a to z fold; other letters are compared exactly.
        {u"\u00e4pfel", u"\u00c4pfel", false},
        {u"\u00e4*", u"\u00e4pfel", true},
        {u"stra\u00dfe", u"STRASSE", false},
        {u"\u0131", u"I", false},
        // ":" and "\" are ordinary.
        {u"10:??", u"10:00", true},
        {u"c:\\*", u"c:\\dir\\file", true},
        // What freezes a backtracking matcher, answered at once.
        {u"*a*a*a*a*a*a*a*b", u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         false},
        {u"*a*a*a*a*a*a*a*b", u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab",
         true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WildcardMatch(c.text, c.name), c.match) << "case " << (&c - cases);
}

TEST(NameMatch, FileNameCases)
{
    const Case cases[] = {
        {u"*.zip", u"a.b.zip", true},
        {u"*.*", u"README", false}, // no extension: ".*" needs the dot
        {u"*.", u"README", true},
        {u"file.", u"file", true},
        {u"file", u"file.", true},
        {u"*.txt", u"notes.TXT", true},
        {u"a*.zip", u"b.zip", false},
        // Folders end at the last "/", and must be the same text.
        {u"docs/*.txt", u"docs/a.txt", true},
        {u"docs/*.txt", u"a.txt", false},
        {u"*.txt", u"docs/a.txt", false},
        {u"/docs/a.txt", u"docs/a.txt", false},
        {u"Docs/a.txt", u"docs/a.txt", false},
        // No folder in "c:" or "\": the whole text is the name.
        {u"*.log", u"c:\\logs\\10:00.log", true},
        {u"10:00.*", u"10:00.log", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FileNameMatch(c.text, c.name), c.match) << "case " << (&c - cases);
}

TEST(NameMatch, SearchCases)
{
    const Case cases[] = {
        {u"*.zip", u"report.zip", true},
        {u"*.zip", u"report.zip.txt", false},
        {u"report", u"report.zip", true},
        {u"report", u"old_report_1998.zip", true}, // by the substring test
        {u"REPORT", u"old_report_1998.zip", true},
        {u"r?port.zip", u"Report.zip", true},
        {u"r?port.zip", u"rport.zip", false},
        {u"a*", u"a.zip", true},
        {u"a*", u"abc.zip", true},
        {u"a*", u"ba.zip", false},
        {u"readme", u"README", true}, // only by the substring test
        {u"readme.*", u"README", false},
        {u"", u"", false},
        {u"", u"report.zip", false},
        // A file named "*" is found only by what matches it.
        {u"zzz", u"*", false},
        {u"a", u"*", false},
        {u"*", u"*", true},
        {u"a?b.txt", u"a?b.txt", true},
        {u"a?b.txt", u"axb.txt", true},
        {u"axb.txt", u"a?b.txt", false},
        {u"a?b", u"a?b.txt", true},
        // The substring test takes the text literally.
        {u"b?t", u"abet.zip", false},
        {u"b?t", u"ab?t.zip", true},
        // Trailing dots.
        {u"file", u"file.", true},
        {u"file.", u"file", true},
        {u"file..", u"file", true}, // name part "file." and extension ".", each losing its dot
        // Only a to z fold.
        {u"\u00c4PFEL", u"\u00e4pfel.zip", false},
        {u"\u00e4pfel", u"\u00e4pfel.zip", true},
        {u"FICHIER", u"fichier.txt", true},
        // Folders in the text name a folder.
        {u"docs/a.txt", u"a.txt", false},
        {u"10:00", u"10:00.log", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SearchMatch(c.text, c.name), c.match) << "case " << (&c - cases);
}

TEST(NameMatch, LongPatternsSpanSeveralWords)
{
    const std::u16string hundredAny = repeated(u'?', 100);
    EXPECT_TRUE(WildcardMatch(hundredAny, repeated(u'x', 100)));
    EXPECT_FALSE(WildcardMatch(hundredAny, repeated(u'x', 99)));
    EXPECT_FALSE(WildcardMatch(hundredAny, repeated(u'x', 101)));
    const std::u16string pattern = u"x*" + repeated(u'a', 70) + u"*y";
    EXPECT_TRUE(WildcardMatch(pattern, u"x" + repeated(u'A', 300) + u"y"));
    EXPECT_FALSE(WildcardMatch(pattern, u"x" + repeated(u'a', 69) + u"by"));
    EXPECT_TRUE(SearchMatch(repeated(u'q', 90), u"zz" + repeated(u'Q', 90) + u".txt"));
}

TEST(NameMatch, AgreesWithBacktrackingOnRandomShortTexts)
{
    std::mt19937 rng(20240517);
    for (int i = 0; i < 200000; ++i) {
        const std::u16string pattern = randomText(rng, u"ab*?.A\u00e9", 8);
        const std::u16string name = randomText(rng, u"abAB.\u00e9\u00c9", 10);
        ASSERT_EQ(WildcardMatch(pattern, name), referenceWildcard(pattern, name))
            << "pattern of " << pattern.size() << " and name of " << name.size() << " (round " << i
            << ")";
    }
}

TEST(NameMatch, AgreesWithBacktrackingOnLongPatterns)
{
    // Patterns of more than 64 positions, with few "*" so that the reference stays quick.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coin(0, 99);
    for (int i = 0; i < 3000; ++i) {
        std::u16string pattern;
        const int length = 65 + coin(rng);
        for (int k = 0; k < length; ++k) {
            const int r = coin(rng);
            pattern += r < 2 ? u'*' : r < 12 ? u'?' : r < 56 ? u'a' : u'B';
        }
        std::u16string name;
        const int nameLength = 60 + coin(rng) * 2;
        for (int k = 0; k < nameLength; ++k)
            name += coin(rng) < 50 ? u'A' : u'b';
        ASSERT_EQ(WildcardMatch(pattern, name), referenceWildcard(pattern, name)) << "round " << i;
        // A name made from the pattern itself, so that matches occur too.
        std::u16string fitting;
        for (char16_t c : pattern)
            fitting += c == u'*'   ? std::u16string(size_t(coin(rng) % 5), u'x')
                       : c == u'?' ? std::u16string(1, u'q')
                                   : std::u16string(1, c);
        ASSERT_TRUE(WildcardMatch(pattern, fitting)) << "round " << i;
        ASSERT_TRUE(referenceWildcard(pattern, fitting)) << "round " << i;
    }
}
