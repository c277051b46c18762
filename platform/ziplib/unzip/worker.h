// SPDX-License-Identifier: GPL-3.0-or-later
// What a helper thread of an extraction does with one entry: reads it through the decoding
// layers and writes it into the destination (or only checks it, when testing).
#pragma once

#include "platform/ziplib/common/workerpool.h"
#include "platform/ziplib/include/hbziplib.h"
#include "platform/ziplib/unzip/archive.h"
#include "platform/ziplib/unzip/decoding.h"
#include "platform/ziplib/unzip/task.h"

#include <sys/types.h>

#include <atomic>
#include <cstdint>

namespace hb::ziplib {

// What the helpers of one run share besides their pool.
struct HelperShared
{
    std::atomic<uint64_t> bytesDone{0}; // plain bytes of all entries so far
    // LZMA, xz and Zstandard dictionaries of large entries, and the buffers of large deflate
    // entries decoded in one call, together at most 160 MiB.
    DictionaryBudget dictionaries{160ull << 20};
};

class EntryWorker : public WorkerPool::Worker
{
public:
    EntryWorker(const Archive &archive, HelperShared &shared, mode_t umask)
        : m_archive(archive), m_shared(shared), m_umask(umask)
    {
    }
    // Decodes, checks and writes the task's entry; the outcome goes into the task.
    void run(PoolJob &job, WorkerPool &pool) override;

private:
    void process(Task &task, WorkerPool &pool);

    const Archive &m_archive;
    HelperShared &m_shared;
    mode_t m_umask;
    EntryDecoder m_decoder;
};

} // namespace hb::ziplib
