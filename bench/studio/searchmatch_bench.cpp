// SPDX-License-Identifier: GPL-3.0-or-later
// The search's matching over many long names: patterns that make a backtracking matcher try every
// tail after each "*", against 1,000,000 names of 200 characters ("aaa...a.txt").
//
//   build/bench/studio_searchmatch_bench [names]
#include "studio/search/match/namematch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <string>
#include <vector>

using namespace hb::studio;

int main(int argc, char **argv)
{
    const size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    std::u16string name(196, u'a');
    name += u".txt";
    // The names end to end in one buffer, as a folder of the model holds them.
    std::u16string buffer;
    buffer.reserve(count * name.size());
    std::vector<std::u16string_view> names;
    names.reserve(count);
    for (size_t i = 0; i < count; ++i)
        buffer += name;
    for (size_t i = 0; i < count; ++i)
        names.emplace_back(buffer.data() + i * name.size(), name.size());

    // The first two have a target of 1 s each; the others show the cost of an easy text.
    int missed = 0;
    int index = 0;
    for (const char16_t *text : {u"*a*a*a*a*a*a*a*b", u"*aaaaaaaaaab*", u"aaaa", u"*.txt"}) {
        // The best of three runs: the machine may be busy with other work.
        double seconds = 1e9, cpuSeconds = 1e9;
        size_t found = 0;
        for (int run = 0; run < 3; ++run) {
            const std::clock_t cpuStart = std::clock();
            const auto start = std::chrono::steady_clock::now();
            const SearchMatcher matcher(text);
            found = 0;
            for (std::u16string_view n : names)
                found += matcher.matches(n) ? 1 : 0;
            seconds = std::min(
                seconds,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            cpuSeconds = std::min(cpuSeconds, double(std::clock() - cpuStart) / CLOCKS_PER_SEC);
        }
        std::string shown;
        for (const char16_t *c = text; *c; ++c)
            shown += char(*c);
        std::printf("SearchMatch %-20s over %zu names of %zu characters: %.3f s (CPU %.3f s), "
                    "%zu found\n",
                    shown.c_str(), names.size(), name.size(), seconds, cpuSeconds, found);
        if (index++ < 2 && seconds >= 1.0) {
            std::printf("  over the target of 1 s\n");
            ++missed;
        }
    }
    return missed;
}
