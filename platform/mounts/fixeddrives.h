// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed drives: what a search of the local disks walks.
#pragma once

#include "platform/mounts/mount.h"

#include <vector>

namespace hb::mounts {

// Every visible, not duplicate, fixed mount, in walking order: by mount-point path compared
// component by component ("/", "/home", "/srv", "/srv/a", "/srv-old").
std::vector<Mount> fixedDrives(const std::vector<Mount> &mounts);

} // namespace hb::mounts
