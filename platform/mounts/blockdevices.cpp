// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mounts/blockdevices.h"

#include "platform/mounts/paths.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <string_view>
#include <vector>

namespace hb::mounts {

namespace fs = std::filesystem;

namespace {

// Device-mapper over device-mapper over RAID ... deeper than this is taken as a loop in sysfs.
constexpr int kMaxStacking = 8;

// substr clamps to the string's length, so a prefix longer than s simply compares unequal.
bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// A missing or unreadable file yields an empty string. getline drops the newline that ends sysfs
// values, and the loop then strips trailing blanks and carriage returns, so "1 " compares equal to
// "1".
std::string firstLine(const fs::path &file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
        line.pop_back();
    return line;
}

// Any error, such as a link whose target is gone, gives an empty path rather than an exception.
fs::path canonicalOrEmpty(const fs::path &p)
{
    std::error_code ec;
    fs::path c = fs::canonical(p, ec);
    return ec ? fs::path() : c;
}

// An error while checking counts as absent.
bool present(const fs::path &p)
{
    std::error_code ec;
    return fs::exists(p, ec);
}

// A partition's folder lies inside its disk's.
fs::path diskOf(const fs::path &device)
{
    // A partition folder such as sda2 holds a "partition" file, so its parent folder, sda, is
    // used. A whole disk has no such file and stands for itself.
    return present(device / "partition") ? device.parent_path() : device;
}

// Lower means less steady. classifyDisk keeps the lowest value over all slaves, so a RAID over one
// fixed disk and one USB disk is Removable.
int steadiness(MountKind kind)
{
    switch (kind) {
    case MountKind::Fixed:
        return 3;
    case MountKind::Pseudo:
        return 2;
    case MountKind::Network:
        return 1;
    case MountKind::Removable:
        return 0;
    }
    return 0;
}

} // namespace

// When the root cannot be canonicalised, for example because it does not exist, the path is kept
// as given, and later lookups then come back empty.
BlockDevices::BlockDevices(fs::path sysfsRoot)
{
    // Canonical, so that the walk up from a device knows where sysfs ends.
    m_root = canonicalOrEmpty(sysfsRoot);
    if (m_root.empty())
        m_root = std::move(sysfsRoot);
}

// dev/block/<major>:<minor> is a link into the device tree. Canonicalising it gives the device's
// real folder, or empty when sysfs has no such number.
fs::path BlockDevices::byNumber(unsigned major, unsigned minor) const
{
    return canonicalOrEmpty(m_root / "dev" / "block" /
                            (std::to_string(major) + ":" + std::to_string(minor)));
}

// Scans the dm-* entries and compares each one's dm/name with the name. The first match wins, and
// an error while listing the folder ends the scan with an empty result.
fs::path BlockDevices::byMapperName(const std::string &name) const
{
    std::error_code ec;
    for (fs::directory_iterator it(m_root / "block", ec), end; !ec && it != end; it.increment(ec)) {
        if (startsWith(it->path().filename().string(), "dm-") &&
            firstLine(it->path() / "dm" / "name") == name)
            return canonicalOrEmpty(it->path());
    }
    return {};
}

fs::path BlockDevices::find(unsigned major, unsigned minor, const std::string &source) const
{
    // Device number 0 is not looked up; such mounts go straight to the lookup by name.
    if (major != 0) {
        if (fs::path p = byNumber(major, minor); !p.empty())
            return p;
    }
    // "/dev/<kernel name>" and "/dev/mapper/<name>" are looked up by name; any other node
    // ("/dev/disk/by-uuid/...", "/dev/<volume group>/<volume>") by the device it is.
    constexpr std::string_view dev = "/dev/", mapper = "/dev/mapper/";
    // Sources outside /dev/, such as "tmpfs" or "server:/export", stand on no block device.
    if (!startsWith(source, dev))
        return {};
    // The last component of the source: "/dev/sda2" gives "sda2", and "/dev/mapper/vg-root" gives
    // "vg-root".
    const std::string name = source.substr(source.rfind('/') + 1);
    if (name.empty() || name == "." || name == "..")
        return {};
    fs::path found;
    // No further slash after "/dev/" means a kernel name, looked up under class/block. A name
    // directly under /dev/mapper/ is matched against the device-mapper names instead.
    if (source.find('/', dev.size()) == std::string::npos)
        found = canonicalOrEmpty(m_root / "class" / "block" / name);
    else if (startsWith(source, mapper) && source.find('/', mapper.size()) == std::string::npos)
        found = byMapperName(name);
    struct stat st;
    // Also reached when a lookup by name fails. stat follows links such as /dev/disk/by-uuid/...
    // to the node, and only a block node's own device number is then used.
    if (found.empty() && ::stat(source.c_str(), &st) == 0 && S_ISBLK(st.st_mode))
        found = byNumber(::major(st.st_rdev), ::minor(st.st_rdev));
    return found;
}

MountKind BlockDevices::classify(const fs::path &device) const
{
    return classifyDisk(diskOf(device), 0);
}

MountKind BlockDevices::classifyDisk(const fs::path &disk, int depth) const
{
    // Stacking deeper than kMaxStacking is classified as Pseudo instead of being followed further.
    if (depth > kMaxStacking)
        return MountKind::Pseudo;
    const std::string name = disk.filename().string();
    if (startsWith(name, "loop") || present(disk / "loop") || startsWith(name, "ram") ||
        startsWith(name, "zram"))
        return MountKind::Pseudo;
    if (startsWith(name, "nbd") || startsWith(name, "rbd"))
        return MountKind::Network;
    bool stacked = false;
    MountKind least = MountKind::Fixed;
    std::error_code ec;
    // A missing "slaves" folder leaves the loop without iterations, so the disk counts as plain. A
    // slave that cannot be resolved counts as Pseudo.
    for (fs::directory_iterator it(disk / "slaves", ec), end; !ec && it != end; it.increment(ec)) {
        stacked = true;
        const fs::path slave = canonicalOrEmpty(it->path());
        MountKind kind = MountKind::Pseudo;
        if (!slave.empty())
            kind = classifyDisk(diskOf(slave), depth + 1);
        if (steadiness(kind) < steadiness(least))
            least = kind;
    }
    // A stacked device takes its kind from its slaves alone; its own "removable" flag is never
    // read.
    if (stacked)
        return least;
    if (firstLine(disk / "removable") == "1" || onHotPlugBus(disk))
        return MountKind::Removable;
    return MountKind::Fixed;
}

bool BlockDevices::onHotPlugBus(const fs::path &disk) const
{
    // Climbs from the disk folder toward the sysfs root, one parent at a time, and stops at the
    // root or once the path leaves it. Every level whose subsystem link names a hot-plug bus
    // decides the answer.
    for (fs::path p = disk; pathHolds(m_root.native(), p.native()) && p != m_root;
         p = p.parent_path()) {
        std::error_code ec;
        const std::string bus = fs::read_symlink(p / "subsystem", ec).filename().string();
        // A level without a subsystem link says nothing, and the walk goes on to its parent.
        if (ec)
            continue;
        if (bus == "usb" || bus == "firewire" || bus == "ieee1394" || bus == "memstick")
            return true;
        // The MMC bus carries SD cards and embedded eMMC chips alike; the card's type tells.
        if (bus == "mmc" && firstLine(p / "type") != "MMC")
            return true;
    }
    return false;
}

} // namespace hb::mounts
