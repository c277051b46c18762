// SPDX-License-Identifier: GPL-3.0-or-later
// Deleting folder trees without ever following a symbolic link: a link is removed as the entry it
// is, never entered. The walk stays on the file system of the folder it starts from (a folder
// mounted below is left alone), gives each folder its owner's permissions before emptying it,
// and skips what it cannot open or delete.
#pragma once

#include <string>
#include <sys/types.h>

namespace hb::core {

struct FileId
{
    dev_t device = 0;
    ino_t inode = 0;
    bool valid = false;
};

// The identity of a file, without following a link in its last component.
FileId fileIdOf(const std::string &path);

// Deletes everything below folder but the file keep (when valid) and the folders on the way to
// it; folder itself stays. A folder named through a link is not emptied.
void emptyFolder(const std::string &folder, const FileId &keep = {});

// Deletes folder and everything below it; a link is removed, not followed. True when nothing is
// left.
bool removeTree(const std::string &folder);

} // namespace hb::core
