// SPDX-License-Identifier: GPL-3.0-or-later
// Trees for the hard-disk walk's tests, made with the system calls the walk itself uses, so that
// paths longer than the system's limit can be made too.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hb::studio::test {

inline std::string makeTempFolder(const char *name)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    ::chmod(pattern.c_str(), 0755);
    return pattern;
}

inline void makeFolder(const std::string &path, mode_t mode = 0755)
{
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
        throw std::runtime_error("mkdir failed: " + path);
    ::chmod(path.c_str(), mode);
}

inline void makeFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("create failed: " + path);
    ::close(fd);
}

inline void makeLink(const std::string &target, const std::string &path)
{
    if (::symlink(target.c_str(), path.c_str()) != 0)
        throw std::runtime_error("symlink failed: " + path);
}

} // namespace hb::studio::test
