// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/fileio.h"

#include "platform/core/uniquefd.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace hb::core {

namespace {

std::string homeFolder()
{
    // HOME counts only when it is absolute; otherwise the password database entry of the real user
    // ID decides, and a missing or non-absolute home there gives empty.
    if (const char *home = std::getenv("HOME"); home && *home == '/')
        return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system sets no limit; 16384 bytes is then used as the buffer
    // size.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384u);
    struct passwd pw
    {
    }, *found = nullptr;
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir == '/')
        return found->pw_dir;
    return {};
}

// mkdir -p for an absolute path; new folders get mode.
bool makeFolders(const std::string &path, mode_t mode)
{
    // The search starts at index 1 to skip the root slash, so "/a/b" makes "/a" and then "/a/b".
    // EEXIST is accepted at every step, so the stat below catches a last component that exists but
    // is not a folder. mode applies only to folders made here.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

} // namespace

bool writeFully(int fd, uint64_t offset, const void *data, size_t size)
{
    auto *p = static_cast<const char *>(data);
    while (size > 0) {
        // pwrite leaves the descriptor's file offset unchanged, so the caller's read or write
        // position does not move.
        const ssize_t n = ::pwrite(fd, p, size, off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

bool syncFolder(const std::string &folder)
{
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        return false;
    // Some file systems cannot sync a folder; the change is then as durable as they make it.
    return ::fsync(fd.get()) == 0 || errno == EINVAL || errno == EROFS;
}

std::string stateFolder(bool create)
{
    std::string base;
    // XDG base directories: a relative value is ignored.
    if (const char *state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        base = state;
    else if (std::string home = homeFolder(); !home.empty())
        base = home + "/.local/state";
    if (base.empty()) {
        errno = ENOENT;
        return {};
    }
    // With create, every missing folder on the way is made too, each with mode 0700, so a fresh
    // home gets ".local" and ".local/state" as well.
    const std::string folder = base + "/Orvanta";
    if (create && !makeFolders(folder, 0700))
        return {};
    return folder;
}

} // namespace hb::core
