// SPDX-License-Identifier: GPL-3.0-or-later
// Block devices as sysfs shows them: the device a mount stands on and whether its disks stay.
//
// A partition counts as its disk; a device-mapper or RAID device (dm-*, md*) counts as the disks
// in its "slaves" folder. A disk is removable when sysfs says so ("removable" is 1) or when it
// hangs off a hot-plug bus (USB, FireWire, Memory Stick, or an MMC/SD card that is not an
// embedded eMMC chip). Loop, RAM and zram devices are images or memory; nbd and rbd are disks of
// other machines.
#pragma once

#include "platform/mounts/mount.h"

#include <filesystem>
#include <string>

namespace hb::mounts {

class BlockDevices
{
public:
    explicit BlockDevices(std::filesystem::path sysfsRoot);

    // The sysfs folder of the block device a mount stands on, or empty when it stands on none:
    // by the device number when sysfs knows it, else (btrfs and fuse report a number of their
    // own) by the source's kernel name, its device-mapper name or the device node it names.
    std::filesystem::path find(unsigned major, unsigned minor, const std::string &source) const;

    // Fixed, Removable, Network (nbd, rbd) or Pseudo (loop, RAM, zram, or a device so nested it
    // cannot be followed). Over several disks the least steady wins: removable before network
    // before pseudo before fixed.
    MountKind classify(const std::filesystem::path &device) const;

private:
    std::filesystem::path byNumber(unsigned major, unsigned minor) const;
    std::filesystem::path byMapperName(const std::string &name) const;
    MountKind classifyDisk(const std::filesystem::path &disk, int depth) const;
    bool onHotPlugBus(const std::filesystem::path &disk) const;

    std::filesystem::path m_root;
};

} // namespace hb::mounts
