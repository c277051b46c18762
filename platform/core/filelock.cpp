// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace hb::core {

namespace {

// How often a waiter tries the lock again: often enough that a released lock is taken at once,
// rarely enough to cost nothing.
constexpr auto kRetryPause = std::chrono::milliseconds(10);

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int openForLock(const std::string &path, int flags)
{
    int fd;
    do
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

LockResult FileLock::acquire(const std::string &path, LockKind kind, bool wait,
                             const LockWaitCallback &onWait)
{
    release();
    const int operation = kind == LockKind::Exclusive ? LOCK_EX : LOCK_SH;
    using Clock = std::chrono::steady_clock;
    bool waiting = false;
    Clock::time_point lastCall;
    for (;;) {
        int openFlags = O_RDONLY;
        UniqueFd fd(openForLock(path, openFlags));
        if (!fd)
            return {errno == ENOENT ? LockResult::Missing : LockResult::Failed, errno};
        for (;;) {
            if (::flock(fd.get(), operation | LOCK_NB) == 0)
                break;
            const int err = errno;
            if (err == EINTR)
                continue;
            if (err == EBADF && openFlags == O_RDONLY && kind == LockKind::Exclusive) {
                // NFS carries flock() as a byte-range lock, whose exclusive form needs a
                // descriptor open for writing.
                openFlags = O_RDWR;
                fd.reset(openForLock(path, openFlags));
                if (!fd)
                    return {LockResult::Failed, errno};
                continue;
            }
            if (err != EWOULDBLOCK)
                return {LockResult::Failed, err};
            if (!wait)
                return {LockResult::Busy, err};
            const Clock::time_point now = Clock::now();
            if (!waiting || now - lastCall >= std::chrono::milliseconds(kLockWaitIntervalMs)) {
                waiting = true;
                lastCall = now;
                if (onWait && !onWait())
                    return {LockResult::Stopped, 0};
            }
            std::this_thread::sleep_for(kRetryPause);
        }
        struct stat locked
        {
        }, named{};
        if (::fstat(fd.get(), &locked) != 0)
            return {LockResult::Failed, errno};
        // The previous holder may have renamed a new file over the path (or removed it): the lock
        // counts only on the file the path names now.
        if (::stat(path.c_str(), &named) != 0) {
            if (errno != ENOENT)
                return {LockResult::Failed, errno};
        } else if (sameFile(locked, named)) {
            m_fd = std::move(fd);
            m_stat = locked;
            return {LockResult::Locked, 0};
        }
    }
}

void FileLock::release()
{
    m_fd.reset();
    m_stat = {};
}

bool tryLockExclusive(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

} // namespace hb::core
