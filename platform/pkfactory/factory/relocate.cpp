// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pkfactory/factory/relocate.h"

#include <algorithm>
#include <map>
#include <vector>

namespace hb::pkfactory {

using ziplib::ZipError;

// Appends a zip's entries behind what out already holds and writes a new central directory that
// points at their new places. Each entry's byte span is found first. The spans are copied in
// ascending file order, and a map from old start to new position lets entries that share bytes
// share them again. Only then are the new offsets and the extras read up front turned into
// directory entries, written with the original comment and flushed.
ZipError appendZip(int zipFd, const ziplib::ArchiveDirectory &dir, ziplib::ZipOutput &out,
                   const std::function<bool()> &stop)
{
    constexpr uint64_t kPiece = 16u << 20;
    std::vector<ziplib::CentralExtras> extras;
    if (ZipError e = ziplib::readCentralExtras(zipFd, dir, &extras))
        return e;
    struct Span
    {
        uint64_t start = 0, length = 0;
        size_t index = 0;
    };
    std::vector<Span> spans(dir.entries.size());
    for (size_t i = 0; i < dir.entries.size(); ++i) {
        spans[i].index = i;
        if (ZipError e =
                ziplib::entrySpan(zipFd, dir, dir.entries[i], &spans[i].start, &spans[i].length))
            return e;
    }
    // Copied in file order; entries that share their bytes keep sharing them.
    std::vector<Span> order = spans;
    std::sort(order.begin(), order.end(),
              [](const Span &a, const Span &b) { return a.start < b.start; });
    std::map<uint64_t, uint64_t> moved; // old start -> new position
    std::vector<uint64_t> newOffset(dir.entries.size());
    for (const Span &s : order) {
        // Entries whose spans start at the same byte are copied once: a later one only records the
        // position the first one got.
        auto known = moved.find(s.start);
        if (known != moved.end()) {
            newOffset[s.index] = known->second;
            continue;
        }
        const uint64_t at = out.position();
        // A 40 MiB span is copied as pieces of 16, 16 and 8 MiB, with stop asked before each
        // piece. A zero-length span copies nothing but still gets the current position.
        for (uint64_t done = 0; done < s.length; done += kPiece) {
            if (stop())
                return ZipError{9, 0, "stopped"};
            if (ZipError e = out.copyFrom(zipFd, s.start + done, std::min(kPiece, s.length - done)))
                return e;
        }
        moved.emplace(s.start, at);
        newOffset[s.index] = at;
    }
    std::vector<ziplib::OutEntry> entries;
    entries.reserve(dir.entries.size());
    for (size_t i = 0; i < dir.entries.size(); ++i)
        entries.push_back(ziplib::outEntryFor(dir.entries[i], extras[i], newOffset[i]));
    if (ZipError e = ziplib::writeCentralDirectory(out, entries, dir.comment))
        return e;
    return out.flush();
}

} // namespace hb::pkfactory
