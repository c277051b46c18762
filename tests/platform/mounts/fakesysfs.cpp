// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/platform/mounts/fakesysfs.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace hb::mountstest {

namespace fs = std::filesystem;

namespace {

// Creates any missing parent folders and truncates the file. It throws runtime_error when the
// flush fails, so a fixture that cannot be built stops the test instead of leaving a partial tree.
void writeText(const fs::path &file, const std::string &text)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush())
        throw std::runtime_error("cannot write " + file.string());
}

// A relative link, as sysfs has them.
void link(const fs::path &target, const fs::path &at)
{
    fs::create_directories(at.parent_path());
    // The target is made relative to the link's own folder. For example, a link at
    // R/class/block/sda to R/devices/x/block/sda stores ../../devices/x/block/sda.
    fs::create_symlink(fs::relative(target, at.parent_path()), at);
}

} // namespace

FakeSysfs::FakeSysfs(std::string root) : m_root(std::move(root))
{
    // Loop and device-mapper devices are created below devices/virtual/block, so that folder
    // exists from the start.
    fs::create_directories(m_root + "/devices/virtual/block");
}

// Writes the device's dev file as "MAJ:MIN" and a subsystem link to class/block. It then links
// dev/block/MAJ:MIN and class/block/<name> back to the folder, while only whole disks also get
// block/<name>. The folder is recorded under its name, because addPartition and addMapper find
// their disk or slaves through m_folders.
void FakeSysfs::addBlock(const std::string &name, const std::string &number,
                         const std::string &folder, bool disk)
{
    fs::create_directories(folder);
    writeText(folder + "/dev", number + "\n");
    fs::create_directories(m_root + "/class/block");
    link(m_root + "/class/block", folder + "/subsystem");
    link(folder, m_root + "/dev/block/" + number);
    link(folder, m_root + "/class/block/" + name);
    if (disk)
        link(folder, m_root + "/block/" + name);
    m_folders[name] = folder;
}

void FakeSysfs::addDisk(const std::string &name, const std::string &number,
                        const std::string &busPath, bool removable)
{
    // Each '/'-separated part of busPath adds one folder. Text after '=' names that folder's bus,
    // so "ata1=ata" makes the folder ata1 with ata1/subsystem -> bus/ata. A part with no '=' makes
    // only the folder, because substr(0, npos) takes the whole part.
    std::string folder = m_root + "/devices";
    size_t start = 0;
    while (start < busPath.size()) {
        size_t slash = busPath.find('/', start);
        if (slash == std::string::npos)
            slash = busPath.size();
        const std::string part = busPath.substr(start, slash - start);
        const size_t eq = part.find('=');
        folder += "/" + part.substr(0, eq);
        fs::create_directories(folder);
        // Disks that share a bus prefix reuse its folders. create_symlink throws when the link
        // already exists, so an existing subsystem link is left alone.
        if (eq != std::string::npos && !fs::is_symlink(folder + "/subsystem")) {
            fs::create_directories(m_root + "/bus/" + part.substr(eq + 1));
            link(m_root + "/bus/" + part.substr(eq + 1), folder + "/subsystem");
        }
        start = slash + 1;
    }
    folder += "/block/" + name;
    addBlock(name, number, folder, true);
    writeText(folder + "/removable", removable ? "1\n" : "0\n");
}

void FakeSysfs::addPartition(const std::string &disk, const std::string &name,
                             const std::string &number)
{
    // at() throws out_of_range unless the disk was added first.
    const std::string folder = m_folders.at(disk) + "/" + name;
    addBlock(name, number, folder, false);
    // The partition number is the trailing run of digits. "sda11" has its last non-digit at index
    // 2, which gives "11", and "mmcblk0p1" gives "1".
    writeText(folder + "/partition", name.substr(name.find_last_not_of("0123456789") + 1) + "\n");
}

void FakeSysfs::addLoop(const std::string &name, const std::string &number)
{
    const std::string folder = m_root + "/devices/virtual/block/" + name;
    addBlock(name, number, folder, true);
    writeText(folder + "/removable", "0\n");
    // The backing file name is made from the device name, so loop0 gives
    // /var/lib/images/loop0.img.
    writeText(folder + "/loop/backing_file", "/var/lib/images/" + name + ".img\n");
}

void FakeSysfs::addMapper(const std::string &name, const std::string &number,
                          const std::string &mapperName, const std::vector<std::string> &slaves)
{
    const std::string folder = m_root + "/devices/virtual/block/" + name;
    addBlock(name, number, folder, true);
    writeText(folder + "/removable", "0\n");
    writeText(folder + "/dm/name", mapperName + "\n");
    fs::create_directories(folder + "/slaves");
    for (const std::string &s : slaves) {
        // Each slave is linked both ways, as slaves/<slave> in the mapper and holders/<mapper> in
        // the slave. Slaves must be added earlier, and since addBlock records mapper folders too,
        // a mapper can stack on another mapper.
        link(m_folders.at(s), folder + "/slaves/" + s);
        link(folder, m_folders.at(s) + "/holders/" + name);
    }
}

void FakeSysfs::writeAttribute(const std::string &path, const std::string &value)
{
    // Like every sysfs attribute here, the value gets a trailing newline.
    writeText(m_root + "/devices/" + path, value + "\n");
}

// Each blank, tab, line break or backslash becomes a backslash and three octal digits, so ' '
// gives \040 and '\\' gives \134. buf holds those four characters plus the terminator.
std::string escapeField(const std::string &field)
{
    std::string out;
    for (const char c : field) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\%03o", unsigned(static_cast<unsigned char>(c)));
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

// Every line gets a newline, the last one included.
std::string writeMountInfo(const std::string &path, const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &l : lines)
        text += l + "\n";
    writeText(path, text);
    return path;
}

} // namespace hb::mountstest
