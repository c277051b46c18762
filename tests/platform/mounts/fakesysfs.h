// SPDX-License-Identifier: GPL-3.0-or-later
// Fixtures of the mounts module: a sysfs tree in a temporary folder, laid out as the kernel lays
// it out, and mountinfo files.
//
//   devices/<bus path>/block/<disk>/{dev,removable}, <disk>/<partition>/{dev,partition}
//   devices/virtual/block/{loopN/loop/, dm-N/{dm/name,slaves/<partition> -> ...}}
//   dev/block/MAJ:MIN, block/<disk>, class/block/<disk or partition>: links to the above
//   <bus path ancestor>/subsystem -> bus/<bus> (usb, mmc, pci ...)
#pragma once

#include <map>
#include <string>
#include <vector>

namespace hb::mountstest {

class FakeSysfs
{
public:
    explicit FakeSysfs(std::string root);
    const std::string &root() const { return m_root; }

    // A disk below devices/<busPath>/block/. Each folder of busPath may name its bus after a
    // "=": "pci0000:00/0000:00:14.0=pci/usb2=usb/2-1=usb/2-1:1.0=usb/host6=scsi".
    void addDisk(const std::string &name, const std::string &number, const std::string &busPath,
                 bool removable = false);
    void addPartition(const std::string &disk, const std::string &name, const std::string &number);
    void addLoop(const std::string &name, const std::string &number);
    // A device-mapper device over the given disks or partitions.
    void addMapper(const std::string &name, const std::string &number,
                   const std::string &mapperName, const std::vector<std::string> &slaves);
    // Writes a file below a device's folder (an MMC card's "type" above a disk, for instance):
    // path is relative to devices/.
    void writeAttribute(const std::string &path, const std::string &value);

private:
    void addBlock(const std::string &name, const std::string &number, const std::string &folder,
                  bool disk);
    std::string m_root;
    std::map<std::string, std::string> m_folders; // device name -> its folder
};

// A mountinfo field as the kernel writes it: blank, tab, line break and backslash as \ooo.
std::string escapeField(const std::string &field);

// Writes a mountinfo file from lines and returns its path.
std::string writeMountInfo(const std::string &path, const std::vector<std::string> &lines);

} // namespace hb::mountstest
