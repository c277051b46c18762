// SPDX-License-Identifier: GPL-3.0-or-later
// What a helper thread of an extraction does with one entry: reads it through the decoding
// layers and writes it into the destination (or only checks it, when testing).
#pragma once

#include "platform/ziplib/include/hbziplib.h"
#include "platform/ziplib/unzip/archive.h"
#include "platform/ziplib/unzip/decoding.h"
#include "platform/ziplib/unzip/task.h"

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace hb::ziplib {

// What the helpers share with the calling thread.
struct HelperShared
{
    std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable eventsAvailable;
    std::deque<Task *> queue;
    std::vector<Task *> finished;
    bool noMoreWork = false;
    bool progressed = false;
    // Wake-ups are the cost of many small entries: helpers wake the calling thread only while it
    // waits and once wakeAt results are in (or progress was made); it wakes helpers only when
    // one is idle.
    bool mainWaiting = false;
    size_t wakeAt = 1;
    unsigned idleHelpers = 0;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> bytesDone{0};
    // LZMA, xz and Zstandard dictionaries of large entries, together at most 160 MiB.
    DictionaryBudget dictionaries{160ull << 20};
};

class EntryWorker
{
public:
    EntryWorker(const Archive &archive, HelperShared &shared, HbZipCommand *cmd, mode_t umask)
        : m_archive(archive), m_shared(shared), m_cmd(cmd), m_umask(umask)
    {
    }
    // Decodes, checks and writes the task's entry; the outcome goes into the task.
    void process(Task &task);
    // False once the run is to stop (a cancel, or the pause gate answered 0).
    bool passGate();

private:
    const Archive &m_archive;
    HelperShared &m_shared;
    HbZipCommand *m_cmd;
    mode_t m_umask;
    ZipHandle m_zip;
    EntryDecoder m_decoder;
};

} // namespace hb::ziplib
