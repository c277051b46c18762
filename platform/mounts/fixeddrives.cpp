// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mounts/fixeddrives.h"

#include "platform/mounts/paths.h"

#include <algorithm>

namespace hb::mounts {

// Hidden and duplicate mounts are dropped before sorting, and stable_sort keeps mounts with equal
// mount points in their input order.
std::vector<Mount> fixedDrives(const std::vector<Mount> &mounts)
{
    std::vector<Mount> out;
    for (const Mount &m : mounts) {
        if (m.kind == MountKind::Fixed && !m.hidden && !m.duplicate)
            out.push_back(m);
    }
    std::stable_sort(out.begin(), out.end(), [](const Mount &a, const Mount &b) {
        return pathLess(a.mountPoint, b.mountPoint);
    });
    return out;
}

} // namespace hb::mounts
