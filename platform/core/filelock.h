// SPDX-License-Identifier: GPL-3.0-or-later
// An advisory lock on a file itself (flock), for programs that read and rewrite files others may
// be rewriting at the same time: the zip libraries and the self-extractor.
//
// Writers that replace a file rename a new one over its path while they hold the old one's lock,
// so a waiter may end up holding the lock of a file the path no longer names. acquire() therefore
// checks, once it holds the lock, that the path still names the file it locked, and otherwise
// starts over on the file the path names now. Locks taken through different acquire() calls
// exclude each other between processes and between threads of one process alike.
#pragma once

#include "platform/core/uniquefd.h"

#include <sys/stat.h>

#include <functional>
#include <string>

namespace hb::core {

enum class LockKind { Shared, Exclusive };

struct LockResult
{
    enum Status {
        Locked,  // fd() is open on the file the path names and holds the lock
        Missing, // nothing at the path (nothing locked)
        Busy,    // another holds a conflicting lock and waiting was not asked for
        Stopped, // the wait callback asked to stop waiting
        Failed   // the file cannot be opened or locked; sysErrno says why
    };
    Status status = Failed;
    int sysErrno = 0;
};

// Called while another holds a conflicting lock: once when the wait begins, then about every
// kLockWaitInterval. Answers false to stop waiting.
using LockWaitCallback = std::function<bool()>;
constexpr int kLockWaitIntervalMs = 100;

class FileLock
{
public:
    FileLock() = default;
    FileLock(FileLock &&) noexcept = default;
    FileLock &operator=(FileLock &&) noexcept = default;

    // Opens path read-only (following links) and takes the lock. Without wait, a lock held by
    // another answers Busy at once; with it, onWait (may be empty) is called while waiting.
    LockResult acquire(const std::string &path, LockKind kind, bool wait,
                       const LockWaitCallback &onWait);
    // Gives the lock up (closing the descriptor).
    void release();

    bool locked() const { return m_fd.valid(); }
    int fd() const { return m_fd.get(); }
    // The locked file's status as it was when the lock was taken.
    const struct stat &file() const { return m_stat; }

private:
    UniqueFd m_fd;
    struct stat m_stat
    {
    };
};

// Takes an exclusive lock on an open file without waiting; false when another holds one. A maker
// of a temporary file locks it at once, so that a cleaner, which removes only files of its
// naming it can lock this way, leaves it alone while its maker lives.
bool tryLockExclusive(int fd);

} // namespace hb::core
