// SPDX-License-Identifier: GPL-3.0-or-later
// One entry of an extraction or test as the calling thread hands it to a helper, and the failure
// record of a run.
#pragma once

#include "platform/ziplib/common/messenger.h"
#include "platform/ziplib/common/workerpool.h"
#include "platform/ziplib/unzip/decoding.h"
#include "platform/ziplib/unzip/destination.h"

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hb::ziplib {

// Inflate: a large entry's data inflated ahead of its turn (InflatedAhead), for the entry's own
// task, which comes later.
enum class TaskKind { Test, File, Inflate };

struct Task : PoolJob
{
    size_t index = 0;
    TaskKind kind = TaskKind::Test;
    uint64_t limit = 0; // where the next entry or the directory starts
    // An encrypted entry comes with its data opened and decrypted, or with the run's passwords,
    // which the helper tries. None fitting, it comes back with wrongPassword set.
    std::unique_ptr<Source> decrypted;
    std::vector<std::string> passwords;
    std::string passwordUsed;
    bool wrongPassword = false;
    // The entry's data inflated ahead (shared by the Inflate task and the entry's own).
    std::shared_ptr<InflatedAhead> ahead;
    FolderRef folder;
    std::string finalName;
    bool replaces = false; // an existing file is replaced: write beside it, then rename
    std::string displayName;
    mode_t mode = 0644;
    int64_t mtime = 0;
    std::atomic<uint64_t> done{0};
    // results
    int code = 0;
    int sysErrno = 0;
    std::string error;

    // Keeps the first failure.
    void fail(int failCode, std::string text, int err = 0)
    {
        if (code == 0) {
            code = failCode;
            error = std::move(text);
            sysErrno = err;
        }
    }
    void fail(const ZipError &e) { fail(e.code, e.text, e.sysErrno); }
};

// The failures of one run: each is reported as it happens; the run returns the first one's code.
class FailureLog
{
public:
    explicit FailureLog(Messenger &msg) : m_msg(msg) {}
    void note(int code, const std::string &text, int err, bool asWarning = false)
    {
        ++m_count;
        if (m_first == 0)
            m_first = code;
        if (asWarning)
            m_msg.warning(code, text, err);
        else
            m_msg.error(code, text, err);
    }
    void note(const ZipError &e, bool asWarning = false)
    {
        note(e.code, e.text, e.sysErrno, asWarning);
    }
    // One message for the same failure of several entries.
    void noteEntries(size_t entries, int code, const std::string &text)
    {
        note(code, text, 0);
        m_count += entries - 1;
    }
    int first() const { return m_first; }
    size_t count() const { return m_count; }

private:
    Messenger &m_msg;
    int m_first = 0;
    size_t m_count = 0;
};

} // namespace hb::ziplib
