// SPDX-License-Identifier: GPL-3.0-or-later
// The lock every operation of the libraries holds on its zip (hbziplib.h, "Locking"): exclusive
// for writers from their first read to their last write, shared for readers while they read.
//
// Waiting reports "Waiting: " + the zip path to the minor callback and the path to the major one
// about every 100 ms, and ends with HB_ZE_ABORT when either answers non-zero or the pause gate
// answers 0; HB_OPT_NO_WAIT answers HB_ZE_BUSY at once. Once locked, a journal left by a writer
// that died while growing the zip is applied (growjournal.h); a reader takes the exclusive lock
// for that and keeps it for its operation.
#pragma once

#include "platform/core/filelock.h"
#include "platform/ziplib/common/messenger.h"
#include "platform/ziplib/include/hbziplib.h"

#include <string>

namespace hb::ziplib {

class ZipLock
{
public:
    // HB_ZE_OK: locked. HB_ZE_OPEN: the zip cannot be opened, *openErrno says why (ENOENT: there
    // is none); nothing is locked and no message sent, the caller reports it as its operation
    // does. HB_ZE_BUSY and HB_ZE_ABORT come without a message. Any other code: the zip could not
    // be restored after an interrupted growth (message sent).
    int acquire(HbZipCommand *cmd, Messenger &msg, const std::string &path, bool exclusive,
                int *openErrno);
    void release() { m_lock.release(); }

    bool locked() const { return m_lock.locked(); }
    int fd() const { return m_lock.fd(); }
    const struct stat &file() const { return m_lock.file(); }

private:
    int lock(HbZipCommand *cmd, const std::string &path, core::LockKind kind, int *openErrno);

    core::FileLock m_lock;
};

} // namespace hb::ziplib
