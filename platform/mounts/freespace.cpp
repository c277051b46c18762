// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mounts/freespace.h"

#include "platform/mounts/holding.h"
#include "platform/mounts/paths.h"
#include "platform/mounts/simulatedmedia.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>

namespace hb::mounts {

FreeSpace freeSpace(const std::string &path)
{
    FreeSpace out;
    // The path is resolved first, so a link leading into the simulated medium's folder also counts
    // as on the medium.
    if (const std::optional<SimulatedMedium> medium = simulatedMedium();
        medium && pathHolds(medium->folder, resolvePath(path))) {
        const uint64_t used = bytesBelow(medium->folder);
        out.total = medium->capacity;
        // Free space is the capacity less the bytes already under the folder, and never below
        // zero: a capacity of 100 with 120 used gives 0.
        out.available = used < medium->capacity ? medium->capacity - used : 0;
        return out;
    }
    struct statvfs s;
    // On failure the sizes stay 0 and the error carries errno and its text.
    if (::statvfs(path.c_str(), &s) != 0) {
        out.error = {errno, "cannot read the free space of " + path + ": " + std::strerror(errno)};
        return out;
    }
    // f_bavail leaves out the blocks reserved for root. Widening to 64 bits before multiplying by
    // the fragment size keeps large file systems from overflowing.
    out.available = uint64_t(s.f_bavail) * s.f_frsize;
    out.total = uint64_t(s.f_blocks) * s.f_frsize;
    return out;
}

} // namespace hb::mounts
