// SPDX-License-Identifier: GPL-3.0-or-later
// Erasing a medium before a volume is written on it: the entries at its top that the options
// take. Files (and links, removed as the entries they are) always; folders, with everything in
// them, only with subfolders; names beginning with "." only with hidden. Nothing is followed
// through a link, no other mount is entered (a folder that is a mount point stays), and nothing
// outside the mount point is touched: every step is made relative to a descriptor opened
// without following links.
#pragma once

#include <string>
#include <vector>

namespace hb::ziplib {

struct EraseOptions
{
    bool subfolders = false;
    bool hidden = false;
};

struct EraseFailure
{
    std::string path;
    int sysErrno = 0;
};

// Erases at mountPoint; returns what could not be erased (the rest is gone).
std::vector<EraseFailure> eraseMedium(const std::string &mountPoint, const EraseOptions &options);

} // namespace hb::ziplib
