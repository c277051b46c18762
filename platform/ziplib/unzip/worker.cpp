// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ziplib/unzip/worker.h"

#include "platform/ziplib/unzip/destination.h"
#include "platform/ziplib/unzip/passwords.h"

#include <memory>

namespace hb::ziplib {

namespace {

// 64 KiB is how often a helper checks the pause gate and how finely the shared total wakes the
// pool.
constexpr uint64_t kProgressStep = 64 * 1024;

// Counts the plain data for the progress reports and passes the pause gate every 64 KiB.
class ProgressCount : public Sink
{
public:
    ProgressCount(Task &task, HelperShared &shared, WorkerPool &pool)
        : m_task(task), m_shared(shared), m_pool(pool)
    {
    }
    bool write(const unsigned char *data, size_t size) override
    {
        m_task.done.fetch_add(size, std::memory_order_relaxed);
        // Plain counters, so relaxed ordering suffices. before is the shared total ahead of this
        // write, used to detect a 64 KiB boundary.
        const uint64_t before = m_shared.bytesDone.fetch_add(size, std::memory_order_relaxed);
        m_sinceGate += size;
        if (m_sinceGate >= kProgressStep) {
            m_sinceGate = 0;
            // The pool is nudged only when the shared total crosses a multiple of 64 KiB. For
            // example, 130000 plus 2000 gives 132000, and 130000/65536 is 1 while 132000/65536 is
            // 2, so it nudges.
            if ((before + size) / kProgressStep != before / kProgressStep)
                m_pool.nudge();
            // A closed gate makes the write fail, which stops the decode.
            if (!m_pool.passGate())
                return false;
        }
        return Sink::write(data, size);
    }

private:
    Task &m_task;
    HelperShared &m_shared;
    WorkerPool &m_pool;
    uint64_t m_sinceGate = 0;
};

} // namespace

void EntryWorker::run(PoolJob &job, WorkerPool &pool)
{
    process(static_cast<Task &>(job), pool);
}

void EntryWorker::process(Task &t, WorkerPool &pool)
{
    // A stopped pool ends the task as aborted before any work is done.
    if (!pool.passGate()) {
        t.code = HB_ZE_ABORT;
        return;
    }
    const CentralEntry &e = m_archive.directory().entries[t.index];
    if (t.kind == TaskKind::Inflate) {
        // Whatever fails here is met and reported again by the entry's own task.
        uint64_t dataStart = 0;
        if (locateEntryData(m_archive.fd(), m_archive.directory(), e, t.limit, &dataStart))
            return;
        StoredBytes source(m_archive.fd(), dataStart, e.compressedSize, e.name);
        m_decoder.inflateAhead(e, source, m_shared.dictionaries, *t.ahead);
        return;
    }
    const int method = e.realMethod;
    if (!canDecode(method)) {
        t.fail(HB_ZE_COMPERR,
               "compression method " + std::to_string(method) + " not supported: " + e.name);
        return;
    }
    // The stored bytes, decrypted when the entry is encrypted.
    std::unique_ptr<Source> source = std::move(t.decrypted);
    // No source means the calling thread did not open the data, so the helper locates it and, when
    // the entry is encrypted, tries t.passwords itself.
    if (!source) {
        uint64_t dataStart = 0;
        if (ZipError le =
                locateEntryData(m_archive.fd(), m_archive.directory(), e, t.limit, &dataStart)) {
            t.fail(le.code, le.text + ": " + e.name, le.sysErrno);
            return;
        }
        if (e.encrypted()) {
            bool wrong = false;
            ZipError oe = openWithKnownPassword(m_archive.fd(), e, dataStart, t.passwords, &source,
                                                &t.passwordUsed, &wrong);
            if (wrong) {
                t.wrongPassword = true; // back to the calling thread, which asks
                return;
            }
            if (oe) {
                t.fail(oe);
                return;
            }
        } else {
            source =
                std::make_unique<StoredBytes>(m_archive.fd(), dataStart, e.compressedSize, e.name);
        }
    }

    // Where the plain data goes.
    OutputFile file;
    // Only File tasks create an output file. Test tasks decode into the progress counter alone.
    if (t.kind == TaskKind::File) {
        if (ZipError ce = file.create(t.folder, t.finalName, t.replaces, t.mode, t.displayName)) {
            t.fail(ce);
            return;
        }
    }
    // The chain is built inside out: SizeAndCrcCheck wraps FileOutput for File tasks, which wraps
    // ProgressCount, so decoded data passes the check first.
    std::unique_ptr<Sink> sink = std::make_unique<ProgressCount>(t, m_shared, pool);
    if (t.kind == TaskKind::File)
        sink = std::make_unique<FileOutput>(std::move(sink), file.fd(), t.displayName);
    SizeAndCrcCheck check(std::move(sink), e);

    // A decode failure is recorded but not returned, so the file below is discarded.
    if (ZipError de = m_decoder.decode(e, *source, check, m_shared.dictionaries, pool.stopFlag(),
                                       t.ahead.get()))
        t.fail(de);

    if (t.kind == TaskKind::File) {
        // The file is committed only when the task has no failure. Otherwise the partial output is
        // discarded.
        if (t.code == 0) {
            // The mode is set explicitly when replacing, or when the umask would strip bits. For
            // example, 0664 with umask 022 gives 0644, which differs, so it is set; 0644 with
            // umask 022 is left to creation.
            const bool setMode = t.replaces || (t.mode & ~m_umask) != t.mode;
            if (ZipError ce = file.commit(setMode, t.mode, t.mtime))
                t.fail(ce);
        } else {
            file.discard();
        }
    }
}

} // namespace hb::ziplib
