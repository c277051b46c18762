// SPDX-License-Identifier: GPL-3.0-or-later
// The helper threads of one reading or writing operation.
//
// The calling thread submits jobs, which the pool owns until it hands them back: finished, from
// collect() or finish(), or never run, from takeQueued(). Each helper thread has a worker of its
// own (decoders, compressors, buffers kept between jobs). Helpers take the calling thread's nice
// value (and SCHED_IDLE when the caller runs under it) and pass the command's pause gate through
// passGate(). An exception thrown by a job stops the pool and is thrown again on the calling
// thread by its next collect() or finish(). The destructor stops the pool, drops the jobs still
// queued and joins every thread, so whatever ends the operation (a return, an exception) leaves
// no thread running.
//
// Wake-ups are the cost of many small jobs: a helper wakes the calling thread only while it waits
// in collect() and once as many jobs as it asked for are done (or a helper reported progress);
// a submit wakes a helper only when one is idle.
#pragma once

#include "platform/ziplib/include/hbziplib.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace hb::ziplib {

class PoolJob
{
public:
    virtual ~PoolJob() = default;
};

class WorkerPool
{
public:
    // What one helper thread keeps between jobs, and how it runs one (passing the pool's gate at
    // its progress points).
    class Worker
    {
    public:
        virtual ~Worker() = default;
        virtual void run(PoolJob &job, WorkerPool &pool) = 0;
    };
    using WorkerFactory = std::function<std::unique_ptr<Worker>()>;

    // Starts threads helpers (at least one), each with a worker from make (called on the calling
    // thread). cmd gives the pause gate.
    WorkerPool(const HbZipCommand *cmd, unsigned threads, const WorkerFactory &make);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // The number of helpers an operation gets: maxThreads of the command (0: one per processor),
    // at most 8, and no more than there are jobs.
    static unsigned helpersFor(const HbZipCommand *cmd, uint64_t jobs);

    // For helpers at their progress points: false once the operation is to stop (stop() was
    // called, the pause gate answered 0, or a job threw).
    bool passGate();
    // For helpers: wakes the calling thread if it waits in collect() (progress to report).
    void nudge();

    void stop();
    // Throws a job's exception, if one threw.
    void throwIfFailed();
    bool stopping() const { return m_stop.load(std::memory_order_relaxed); }
    const std::atomic<bool> &stopFlag() const { return m_stop; }

    // Queues a job behind the others, or with first ahead of them (the next helper free takes
    // it).
    void submit(std::unique_ptr<PoolJob> job, bool first = false);
    // Waits until at least atLeast jobs are finished (or every job not yet handed back), a helper
    // nudged, or timeout passed; hands back the finished jobs in the order they finished. Throws
    // a job's exception.
    std::vector<std::unique_ptr<PoolJob>> collect(size_t atLeast,
                                                  std::chrono::milliseconds timeout);
    // Hands back the queued jobs for which which() is true; they never run.
    std::vector<std::unique_ptr<PoolJob>>
    takeQueued(const std::function<bool(const PoolJob &)> &which);
    // No more jobs: the helpers run what is queued, end and are joined; hands back the jobs
    // finished since the last collect(). Throws a job's exception.
    std::vector<std::unique_ptr<PoolJob>> finish();
    // Jobs submitted and not yet handed back.
    size_t outstanding() const { return m_outstanding; }

private:
    void helperMain(Worker &worker, int nice, bool idle);
    void shutDown();

    const HbZipCommand *m_cmd;
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_workAvailable;
    std::condition_variable m_events;
    std::deque<std::unique_ptr<PoolJob>> m_queue;
    std::vector<std::unique_ptr<PoolJob>> m_finished;
    std::exception_ptr m_error;
    bool m_noMoreWork = false;
    bool m_progressed = false;
    bool m_callerWaiting = false;
    size_t m_wakeAt = 1;
    unsigned m_idle = 0;
    size_t m_outstanding = 0; // only the calling thread touches it
    std::atomic<bool> m_stop{false};
    // Last: destroyed (joined) first, while everything the helpers use still exists.
    std::vector<std::jthread> m_threads;
};

} // namespace hb::ziplib
