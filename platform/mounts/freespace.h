// SPDX-License-Identifier: GPL-3.0-or-later
// Free space of the file system holding a path.
#pragma once

#include "platform/mounts/mount.h"

#include <cstdint>
#include <string>

namespace hb::mounts {

struct FreeSpace
{
    uint64_t available = 0; // bytes an ordinary user may still write (without the reserve)
    uint64_t total = 0;     // size of the file system in bytes
    MountsError error;
};

// The path must exist (a folder on the medium, or the mount point itself).
FreeSpace freeSpace(const std::string &path);

} // namespace hb::mounts
