// SPDX-License-Identifier: GPL-3.0-or-later
// The mounted file systems with their kinds, read from the kernel's mount table and sysfs.
#pragma once

#include "platform/mounts/mount.h"

#include <string>
#include <vector>

namespace hb::mounts {

// Where the mount table and sysfs are read from. Both are parameters so that tests give
// fixtures; fromEnvironment() is what programs use.
struct MountSources
{
    std::string mountInfo = "/proc/self/mountinfo";
    std::string sysfsRoot = "/sys";

    // The system's files, unless HB_MOUNTS_MOUNTINFO or HB_MOUNTS_SYSFS name others. Only tests
    // set them: they are how a test makes a temporary folder look like a removable medium to a
    // program or library it runs (each variable stands alone; an empty one counts as unset).
    static MountSources fromEnvironment();
};

struct MountTable
{
    std::vector<Mount> mounts; // in the mount table's order
    MountsError error;         // the table could not be read; mounts is then empty
};

MountTable readMountTable(const MountSources &sources);

} // namespace hb::mounts
