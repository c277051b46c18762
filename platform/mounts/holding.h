// SPDX-License-Identifier: GPL-3.0-or-later
// The mount a path lies on.
#pragma once

#include "platform/mounts/mount.h"

#include <string>
#include <string_view>
#include <vector>

namespace hb::mounts {

// The visible mount whose mount point is the path itself or its nearest ancestor (compared by
// components: "/mnt/a" does not hold "/mnt/ab"); null when none does. The path is taken as it
// is written: absolute, and for the mount a file really lands on, resolved first (resolvePath).
const Mount *mountHolding(const std::vector<Mount> &mounts, std::string_view path);

// An absolute path with the part that exists resolved through links, "." and ".."; the part
// that does not exist yet (a zip about to be written, folders to be made) is appended as
// written, so the result names the place the file system would put it.
std::string resolvePath(const std::string &absolutePath);

} // namespace hb::mounts
