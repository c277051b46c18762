// SPDX-License-Identifier: GPL-3.0-or-later
// A file descriptor with one owner: closed when the owner goes, moved, never copied.
#pragma once

#include <utility>

namespace hb::core {

class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    explicit operator bool() const { return valid(); }
    // Gives the descriptor up without closing it.
    int release() { return std::exchange(m_fd, -1); }
    // Closes the current descriptor (if any) and takes fd.
    void reset(int fd = -1);
    // Closes now and reports close()'s failure (errno set), for writes whose end must be checked.
    bool close();

private:
    int m_fd = -1;
};

} // namespace hb::core
