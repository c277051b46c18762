// SPDX-License-Identifier: GPL-3.0-or-later
// What a file-system type alone says about a mount.
#pragma once

#include <string_view>

namespace hb::mounts {

enum class FsTypeClass {
    Network, // a share of another machine, whatever it stands on
    Pseudo,  // never a drive, even on a block device (squashfs images, overlays, memory)
    Device   // decided by the block device beneath; without one it is no drive either
};

// Takes "fuse.<name>" by its name (fuse.sshfs is a share); other fuse mounts are Device, so a
// fuse file system on a disk (ntfs-3g) counts as that disk.
FsTypeClass classifyFsType(std::string_view type);

} // namespace hb::mounts
