// SPDX-License-Identifier: GPL-3.0-or-later
// The kernel's mount table in its mountinfo form (proc(5)), one entry per line:
//   36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw,errors=continue
// The kernel writes a blank, tab, line break or backslash inside a field as an octal escape
// ("\040"); the fields here are decoded.
#pragma once

#include "platform/mounts/mount.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hb::mounts {

struct MountInfoEntry
{
    int id = 0;
    int parentId = 0;
    unsigned major = 0;
    unsigned minor = 0;
    std::string root;
    std::string mountPoint;
    std::string options;
    std::string fsType;
    std::string source;
    std::string superOptions;
};

// "\" followed by three octal digits becomes that byte; any other backslash stays as it is.
std::string decodeOctalEscapes(std::string_view field);

// One line without its line break; nothing for a line that is not a mountinfo entry.
std::optional<MountInfoEntry> parseMountInfoLine(std::string_view line);

struct MountInfoFile
{
    std::vector<MountInfoEntry> entries; // in the file's order
    MountsError error;
};

// Reads a whole mountinfo file (normally /proc/self/mountinfo). Lines that are not entries are
// skipped; a file that cannot be opened or read is an error.
MountInfoFile readMountInfo(const std::string &path);

} // namespace hb::mounts
