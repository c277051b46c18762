// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ziplib/common/ziplock.h"

#include "platform/ziplib/common/growjournal.h"

#include <cerrno>

namespace hb::ziplib {

int ZipLock::lock(HbZipCommand *cmd, const std::string &path, core::LockKind kind, int *openErrno)
{
    const std::string waitingText = "Waiting: " + path;
    // The wait is cancellable whatever HB_USO_MINORCANCEL / HB_ZSO_MINORCANCEL say: nothing has
    // started yet that a cancel could leave half done.
    const core::LockWaitCallback onWait = [&] {
        if (cmd->onMinor && cmd->onMinor(cmd->user, waitingText.c_str(), 0) != 0)
            return false;
        if (cmd->onMajor && cmd->onMajor(cmd->user, path.c_str(), 0) != 0)
            return false;
        return !cmd->onGate || cmd->onGate(cmd->pauseGate) != 0;
    };
    const bool wait = !(cmd->Options & HB_OPT_NO_WAIT);
    const core::LockResult r = m_lock.acquire(path, kind, wait, onWait);
    switch (r.status) {
    case core::LockResult::Locked:
        return HB_ZE_OK;
    case core::LockResult::Busy:
        return HB_ZE_BUSY;
    case core::LockResult::Stopped:
        return HB_ZE_ABORT;
    case core::LockResult::Missing:
    case core::LockResult::Failed:
        break;
    }
    *openErrno = r.sysErrno ? r.sysErrno : ENOENT;
    return HB_ZE_OPEN;
}

int ZipLock::acquire(HbZipCommand *cmd, Messenger &msg, const std::string &path, bool exclusive,
                     int *openErrno)
{
    *openErrno = 0;
    if (int rc = lock(cmd, path, exclusive ? core::LockKind::Exclusive : core::LockKind::Shared,
                      openErrno))
        return rc;
    if (!growthJournalExists(fd()))
        return HB_ZE_OK;
    // A writer died growing this zip. Only one who holds the zip alone may write its old end
    // back; a reader keeps that lock for the rest of its operation.
    if (!exclusive) {
        if (int rc = lock(cmd, path, core::LockKind::Exclusive, openErrno))
            return rc;
    }
    if (ZipError e = restoreInterruptedGrowth(fd(), path)) {
        msg.error(e.code, e.text, e.sysErrno);
        m_lock.release();
        return e.code;
    }
    return HB_ZE_OK;
}

} // namespace hb::ziplib
