// SPDX-License-Identifier: GPL-3.0-or-later
// Emptying the runner's folder. Nothing is ever followed through a symbolic link: a link is
// removed as the entry it is. The walk stays on the folder's file system, gives each folder its
// owner's permissions before emptying it, skips what it cannot delete, keeps one given file (the
// runner's own program) and never removes the folder itself.
#pragma once

#include <string>
#include <sys/types.h>

namespace hb::stubrun {

struct FileId
{
    dev_t device = 0;
    ino_t inode = 0;
    bool valid = false;
};

// The identity of a file, without following a link in its last component.
FileId fileIdOf(const std::string &path);

void emptyFolder(const std::string &folder, const FileId &keep);

} // namespace hb::stubrun
