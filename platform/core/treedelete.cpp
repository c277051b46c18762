// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/treedelete.h"

#include "platform/core/uniquefd.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hb::core {

namespace {

constexpr mode_t kOwnerAll = S_IRWXU;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::vector<std::string> entriesOf(int dir)
{
    std::vector<std::string> names;
    const int copy = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return names;
    DIR *listing = ::fdopendir(copy);
    if (!listing) {
        ::close(copy);
        return names;
    }
    ::rewinddir(listing);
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
UniqueFd openSubfolder(int dir, const char *name)
{
    UniqueFd sub(::openat(dir, name, kFolderFlags));
    if (!sub && errno == EACCES) {
        struct stat st = {};
        if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
            ::fchmodat(dir, name, st.st_mode | kOwnerAll, 0) == 0)
            sub.reset(::openat(dir, name, kFolderFlags));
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
            const UniqueFd sub = openSubfolder(dir, name.c_str());
            if (!sub)
                continue;
            emptyOpenFolder(sub.get(), device, keep);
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
    const UniqueFd dir(::open(folder.c_str(), kFolderFlags));
    struct stat st = {};
    if (dir && ::fstat(dir.get(), &st) == 0)
        emptyOpenFolder(dir.get(), st.st_dev, keep);
}

bool removeTree(const std::string &folder)
{
    struct stat st = {};
    if (::lstat(folder.c_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(folder.c_str()) == 0;
    emptyFolder(folder);
    return ::rmdir(folder.c_str()) == 0;
}

} // namespace hb::core
