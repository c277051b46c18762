// SPDX-License-Identifier: GPL-3.0-or-later
// One mounted file system as the rest of the system sees it: where it is, what it stands on and
// which kind of drive it counts as.
#pragma once

#include <string>

namespace hb::mounts {

// Fixed: a local disk that stays (the "fixed drives" the hard-disk search walks). Removable: its
// disk is removable or hot-plugged (spanning writes across these). Network: a share of another
// machine. Pseudo: everything else, none of which is a drive of its own: kernel and memory file
// systems, images (squashfs, loop devices), overlays, fuse mounts without a device.
enum class MountKind { Fixed, Removable, Network, Pseudo };

const char *kindName(MountKind kind);

// A failure of the module: the system's errno (0 when none applies) and a text naming what failed.
struct MountsError
{
    int sysErrno = 0;
    std::string text;
    explicit operator bool() const { return !text.empty(); }
};

struct Mount
{
    int id = 0;
    int parentId = 0;
    unsigned major = 0; // the file system's device number as the mount table gives it
    unsigned minor = 0;
    std::string root;       // the folder of the file system seen here ("/" unless a bind mount
                            // or a btrfs subvolume)
    std::string mountPoint; // decoded: blanks, tabs, line breaks and backslashes as they are
    std::string fsType;
    std::string source;
    std::string superOptions;
    std::string device; // kernel name of the block device beneath ("sda2", "dm-0"), or empty
    MountKind kind = MountKind::Pseudo;
    // Covered by a later mount at the same point (or standing inside such a mount): nothing
    // beneath its mount point reaches it.
    bool hidden = false;
    // Its tree is already listed through another mount: a bind mount of a folder of it, or the
    // same file system mounted a second time.
    bool duplicate = false;
};

} // namespace hb::mounts
