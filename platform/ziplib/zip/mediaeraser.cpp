// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ziplib/zip/mediaeraser.h"

#include "platform/core/uniquefd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hb::ziplib {

namespace {

// Directories only, and a final link is never followed: a link swapped in for a folder makes the
// open fail instead of leading outside the medium.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The names are read through a duplicate descriptor because fdopendir takes over the descriptor it
// gets and closedir closes it, so dirFd stays open for the caller. Any failure gives an empty
// list; "." and ".." are left out.
std::vector<std::string> namesIn(int dirFd)
{
    std::vector<std::string> names;
    const int copy = ::dup(dirFd);
    if (copy < 0)
        return names;
    DIR *d = ::fdopendir(copy);
    if (!d) {
        ::close(copy);
        return names;
    }
    while (const dirent *e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    }
    ::closedir(d);
    return names;
}

// Removes entries depth first, relative to open folder descriptors, and appends every failure to
// the caller's list; the list must outlive the Eraser.
class Eraser
{
public:
    Eraser(dev_t device, std::vector<EraseFailure> &failures)
        : m_device(device), m_failures(failures)
    {
    }

    // Removes the entry name of the folder open at dirFd (path for reports); a folder with
    // everything in it, as long as it is on the medium's file system.
    void remove(int dirFd, const std::string &path, const std::string &name)
    {
        struct stat st
        {
        };
        const std::string full = path + "/" + name;
        // AT_SYMLINK_NOFOLLOW: a link is seen as a link, not a folder, and is unlinked like a file
        // below.
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            fail(full, errno);
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            // A different device means a mount point: it is reported as EXDEV and nothing under it
            // is touched.
            if (st.st_dev != m_device) {
                fail(full, EXDEV); // another mount: left alone
                return;
            }
            core::UniqueFd sub(::openat(dirFd, name.c_str(), kFolderFlags));
            struct stat opened
            {
            };
            // The opened folder must be the one just checked (same device and inode); if it was
            // swapped between the check and the open, EAGAIN is reported and it is skipped.
            if (!sub || ::fstat(sub.get(), &opened) != 0 || opened.st_dev != st.st_dev ||
                opened.st_ino != st.st_ino) {
                fail(full, sub ? EAGAIN : errno);
                return;
            }
            // The names are gathered before anything is removed, so deleting does not disturb the
            // directory stream being read.
            for (const std::string &inner : namesIn(sub.get()))
                remove(sub.get(), full, inner);
            // If an inner entry stayed, this fails with ENOTEMPTY, which fail() drops when a cause
            // is already recorded.
            if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0)
                fail(full, errno);
            return;
        }
        if (::unlinkat(dirFd, name.c_str(), 0) != 0)
            fail(full, errno);
    }

private:
    // The ENOTEMPTY check looks at the whole list, so an earlier failure anywhere, even in an
    // unrelated entry, suppresses it.
    void fail(const std::string &path, int err)
    {
        // Inside a folder that could not be emptied, only the first cause is worth naming.
        if (err == ENOTEMPTY && !m_failures.empty())
            return;
        m_failures.push_back({path, err});
    }

    dev_t m_device;
    std::vector<EraseFailure> &m_failures;
};

} // namespace

std::vector<EraseFailure> eraseMedium(const std::string &mountPoint, const EraseOptions &options)
{
    std::vector<EraseFailure> failures;
    // The mount point is opened with the same flags, so a link at mountPoint fails here; that
    // errno is the single failure.
    core::UniqueFd top(::open(mountPoint.c_str(), kFolderFlags));
    struct stat st
    {
    };
    if (!top || ::fstat(top.get(), &st) != 0) {
        failures.push_back({mountPoint, errno});
        return failures;
    }
    // The mount point's device bounds the whole erase.
    Eraser eraser(st.st_dev, failures);
    // For "/" the prefix is empty, so reports read "/name" instead of "//name".
    const std::string shown = mountPoint == "/" ? "" : mountPoint;
    for (const std::string &name : namesIn(top.get())) {
        if (name[0] == '.' && !options.hidden)
            continue;
        struct stat entry
        {
        };
        // An entry that vanished after listing is skipped without a failure.
        if (::fstatat(top.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone meanwhile
        // The options filter only the top level. Inside a folder that is taken, everything goes,
        // hidden names included.
        if (S_ISDIR(entry.st_mode) && !options.subfolders)
            continue;
        eraser.remove(top.get(), shown, name);
    }
    return failures;
}

} // namespace hb::ziplib
