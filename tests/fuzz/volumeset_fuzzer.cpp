// SPDX-License-Identifier: GPL-3.0-or-later
// The volume-set reader through hbunzip: the input is the parts of a set, one after another,
// each ended by the marker below; the last part becomes in.zip and the ones before it in.z01,
// in.z02 ... beside it, as zip -s and copied media name them. Counts and iterates the members,
// tests the set and extracts it.
//
// Checks that the iteration gives exactly the counted members and that nothing is written beside
// the parts and the destination.
#include "tests/fuzz/fuzzsupport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

using namespace hb::fuzz;

namespace {

constexpr std::string_view kMarker("\nHBPART\n", 8);
constexpr size_t kMostParts = 8;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    std::vector<std::string_view> parts;
    for (size_t at = 0; parts.size() + 1 < kMostParts;) {
        const size_t end = input.find(kMarker, at);
        if (end == std::string_view::npos) {
            parts.push_back(input.substr(at));
            break;
        }
        parts.push_back(input.substr(at, end - at));
        at = end + kMarker.size();
    }

    PrivateFolder fence;
    const std::string work = fence.path() + "/work";
    const std::string out = work + "/out";
    if (::mkdir(work.c_str(), 0700) != 0 || ::mkdir(out.c_str(), 0700) != 0)
        fail("cannot create the destination");
    std::vector<std::string> expected{"out"};
    std::string zip;
    for (size_t i = 0; i < parts.size(); ++i) {
        char name[16];
        if (i + 1 == parts.size())
            std::snprintf(name, sizeof name, "in.zip");
        else
            std::snprintf(name, sizeof name, "in.z%02zu", i + 1);
        const std::string path = fence.write(std::string("work/") + name,
                                             reinterpret_cast<const uint8_t *>(parts[i].data()),
                                             parts[i].size());
        expected.push_back(name);
        if (i + 1 == parts.size())
            zip = path;
    }
    std::sort(expected.begin(), expected.end());

    HbZipCommand c = zipCommand(zip.c_str());
    if (hbunzip(&c, HB_OP_COUNT) == HB_ZE_OK) {
        const int64_t count = c.count;
        int64_t seen = 0;
        while (hbunzip(&c, HB_OP_NEXT_MEMBER) == HB_ZE_OK)
            ++seen;
        if (seen != count)
            fail("the iteration gave " + std::to_string(seen) + " of " + std::to_string(count) +
                 " members");
    }
    hbunzip(&c, HB_OP_RELEASE);

    HbZipCommand t = zipCommand(zip.c_str());
    t.Options |= HB_OPT_TEST;
    hbunzip(&t, HB_OP_EXTRACT);

    HbZipCommand x = zipCommand(zip.c_str());
    x.lpszDestination = out.c_str();
    x.overwrite = HB_OVERWRITE_ALWAYS;
    x.preserveFolders = 1;
    hbunzip(&x, HB_OP_EXTRACT);

    if (folderNames(fence.path()) != std::vector<std::string>{"work"} ||
        folderNames(work) != expected)
        fail("a file was written beside the parts and the destination");
    return 0;
}
