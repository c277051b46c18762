// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/hbstubrun/stubtree.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hb::stubrun {

namespace {

constexpr mode_t kOwnerAll = S_IRWXU;

std::vector<std::string> entriesOf(int dir)
{
    std::vector<std::string> names;
    const int copy = ::dup(dir);
    if (copy < 0)
        return names;
    DIR *listing = ::fdopendir(copy);
    if (!listing) {
        ::close(copy);
        return names;
    }
    while (const dirent *entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    return names;
}

// Gives an open folder its owner's read, write and search permissions, so it can be emptied.
void openUp(int dir)
{
    struct stat st = {};
    if (::fstat(dir, &st) == 0 && (st.st_mode & kOwnerAll) != kOwnerAll)
        ::fchmod(dir, st.st_mode | kOwnerAll);
}

// Opens a subfolder without following a link; a folder the owner cannot enter gets its
// permissions first.
int openSubfolder(int dir, const char *name)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int sub = ::openat(dir, name, flags);
    if (sub < 0 && errno == EACCES) {
        struct stat st = {};
        if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
            ::fchmodat(dir, name, st.st_mode | kOwnerAll, 0) == 0)
            sub = ::openat(dir, name, flags);
    }
    return sub;
}

void emptyOpenFolder(int dir, dev_t device, const FileId &keep)
{
    openUp(dir);
    for (const std::string &name : entriesOf(dir)) {
        struct stat st = {};
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (keep.valid && st.st_dev == keep.device && st.st_ino == keep.inode)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (st.st_dev != device)
                continue; // another file system mounted here
            const int sub = openSubfolder(dir, name.c_str());
            if (sub < 0)
                continue;
            emptyOpenFolder(sub, device, keep);
            ::close(sub);
            ::unlinkat(dir, name.c_str(), AT_REMOVEDIR); // a failure is skipped
        } else {
            // Files, links (the link itself) and special files; unlinking needs no permission
            // on the file itself, so a read-only file goes too.
            ::unlinkat(dir, name.c_str(), 0);
        }
    }
}

} // namespace

FileId fileIdOf(const std::string &path)
{
    FileId id;
    struct stat st = {};
    if (::lstat(path.c_str(), &st) == 0) {
        id.device = st.st_dev;
        id.inode = st.st_ino;
        id.valid = true;
    }
    return id;
}

void emptyFolder(const std::string &folder, const FileId &keep)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    struct stat st = {};
    if (::fstat(dir, &st) == 0)
        emptyOpenFolder(dir, st.st_dev, keep);
    ::close(dir);
}

} // namespace hb::stubrun
