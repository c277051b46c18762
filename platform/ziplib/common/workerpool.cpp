// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ziplib/common/workerpool.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>

namespace hb::ziplib {

namespace {

// Upper bound on helpers, whatever maxThreads or the processor count asks for.
constexpr unsigned kMaxHelpers = 8;

} // namespace

// Takes maxThreads, or the processor count when maxThreads is 0 (a count of 0 from the library
// becomes 1), clamps it to 1..8, then caps it at the number of jobs. For example, maxThreads 0 on
// 16 processors with 3 jobs gives min(8, 3) = 3, and 0 jobs gives 0.
unsigned WorkerPool::helpersFor(const HbZipCommand *cmd, uint64_t jobs)
{
    unsigned n = cmd->maxThreads ? cmd->maxThreads : std::thread::hardware_concurrency();
    n = std::clamp(n, 1u, kMaxHelpers);
    return unsigned(std::min<uint64_t>(n, jobs));
}

WorkerPool::WorkerPool(const HbZipCommand *cmd, unsigned threads, const WorkerFactory &make)
    : m_cmd(cmd)
{
    // A request for 0 threads still gets one helper, so submitted jobs have a thread to run them.
    threads = std::max(threads, 1u);
    for (unsigned i = 0; i < threads; ++i)
        m_workers.push_back(make());
    // Threads that help the caller take its priority (a thread's nice value is its own on
    // Linux; a new thread starts with its creator's, which the caller may since have changed).
    errno = 0;
    // The priority is read once on the calling thread and handed to every helper, which applies it
    // to itself in helperMain. Setting it there is needed because a thread's nice value is its
    // own.
    const int nice = getpriority(PRIO_PROCESS, 0);
    const bool idle = sched_getscheduler(0) == SCHED_IDLE;
    // If starting a thread throws, the helpers already started are stopped and joined before the
    // exception leaves. Otherwise the members they use would be destroyed under them.
    try {
        for (auto &w : m_workers) {
            Worker *worker = w.get();
            // The lambda keeps a raw pointer to the worker. It stays valid because m_workers is
            // destroyed only after every thread in m_threads has been joined.
            m_threads.emplace_back([this, worker, nice, idle] { helperMain(*worker, nice, idle); });
        }
    } catch (...) {
        shutDown(); // the threads already started end and are joined
        throw;
    }
}

WorkerPool::~WorkerPool()
{
    shutDown();
}

// Sets both flags and drops the queued jobs under the lock, so a waking helper finds the queue
// empty and returns. A job that is running continues until passGate tells it to stop. Clearing
// m_threads joins the helpers, which must happen after the lock is released.
void WorkerPool::shutDown()
{
    {
        std::lock_guard lock(m_mutex);
        m_noMoreWork = true;
        m_stop = true;
        m_queue.clear();
    }
    m_workAvailable.notify_all();
    m_threads.clear(); // joins
}

// Applies the caller's priority, then loops: wait for a job or the end, run the job outside the
// lock, and then either file it as finished or record its exception. A helper returns only when
// the queue is empty and no more work is coming, so finish() lets it drain the queue first.
void WorkerPool::helperMain(Worker &worker, int nice, bool idle)
{
    setpriority(PRIO_PROCESS, 0, nice);
    if (idle) {
        sched_param p{};
        sched_setscheduler(0, SCHED_IDLE, &p);
    }
    for (;;) {
        std::unique_ptr<PoolJob> job;
        {
            std::unique_lock lock(m_mutex);
            // m_idle is what submit reads to decide whether a notify is needed.
            ++m_idle;
            m_workAvailable.wait(lock, [&] { return !m_queue.empty() || m_noMoreWork; });
            --m_idle;
            // This is reached with an empty queue only when m_noMoreWork is set.
            if (m_queue.empty())
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        std::exception_ptr error;
        try {
            // The job runs without the lock, so other helpers and the calling thread can proceed
            // meanwhile.
            worker.run(*job, *this);
        } catch (...) {
            error = std::current_exception();
        }
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            if (error) {
                // The job is given up; the calling thread gets the exception instead.
                if (!m_error)
                    m_error = error;
                // Setting m_stop makes passGate fail for the jobs other helpers are running.
                // Clearing the queue means no further job starts.
                m_stop = true;
                m_queue.clear();
                wake = m_callerWaiting;
            } else {
                m_finished.push_back(std::move(job));
                // The caller is woken only while it waits in collect() and once its requested
                // count m_wakeAt is reached. This keeps wake-ups rare when there are many small
                // jobs.
                wake = m_callerWaiting && m_finished.size() >= m_wakeAt;
            }
        }
        if (wake)
            m_events.notify_one();
        // A job given up is destroyed here, outside the lock.
    }
}

bool WorkerPool::passGate()
{
    // Relaxed loads suffice: m_stop only signals and hands no data over.
    if (m_stop.load(std::memory_order_relaxed))
        return false;
    // The gate callback may block while the operation is paused. An answer of 0 stops the pool;
    // m_stop is read again afterwards because another thread may have stopped it meanwhile.
    if (m_cmd->onGate && !m_cmd->onGate(m_cmd->pauseGate)) {
        m_stop = true;
        return false;
    }
    return !m_stop.load(std::memory_order_relaxed);
}

void WorkerPool::nudge()
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        // m_progressed is set under the lock so that collect's predicate sees it even if the
        // caller has not started waiting yet. collect clears it again.
        m_progressed = true;
        wake = m_callerWaiting;
    }
    if (wake)
        m_events.notify_one();
}

void WorkerPool::stop()
{
    m_stop = true;
}

void WorkerPool::throwIfFailed()
{
    std::lock_guard lock(m_mutex);
    if (m_error)
        std::rethrow_exception(m_error);
}

void WorkerPool::submit(std::unique_ptr<PoolJob> job, bool first)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (first)
            m_queue.push_front(std::move(job));
        else
            m_queue.push_back(std::move(job));
        // Helpers that are busy pick up the job on their next loop, so only an idle helper needs a
        // notify.
        wake = m_idle > 0;
    }
    // m_outstanding is changed outside the lock because only the calling thread touches it.
    ++m_outstanding;
    if (wake)
        m_workAvailable.notify_one();
}

std::vector<std::unique_ptr<PoolJob>> WorkerPool::collect(size_t atLeast,
                                                          std::chrono::milliseconds timeout)
{
    std::vector<std::unique_ptr<PoolJob>> done;
    {
        std::unique_lock lock(m_mutex);
        // An atLeast of 0 is treated as 1. For example, with 5 jobs outstanding and atLeast 3,
        // this returns once 3 are finished, or earlier on a nudge or the timeout.
        m_wakeAt = std::max<size_t>(atLeast, 1);
        m_callerWaiting = true;
        m_events.wait_for(lock, timeout, [&] {
            return m_finished.size() >= m_wakeAt || m_progressed ||
                   m_finished.size() >= m_outstanding || m_error;
        });
        m_callerWaiting = false;
        m_progressed = false;
        // A job's exception is thrown before the finished jobs are swapped out, so those jobs stay
        // in m_finished.
        if (m_error)
            std::rethrow_exception(m_error);
        done.swap(m_finished);
    }
    m_outstanding -= done.size();
    return done;
}

std::vector<std::unique_ptr<PoolJob>>
WorkerPool::takeQueued(const std::function<bool(const PoolJob &)> &which)
{
    std::vector<std::unique_ptr<PoolJob>> taken;
    {
        std::lock_guard lock(m_mutex);
        // which() runs under the pool's mutex, so it must not call back into the pool.
        for (auto it = m_queue.begin(); it != m_queue.end();) {
            if (which(**it)) {
                taken.push_back(std::move(*it));
                it = m_queue.erase(it);
            } else {
                ++it;
            }
        }
    }
    m_outstanding -= taken.size();
    return taken;
}

std::vector<std::unique_ptr<PoolJob>> WorkerPool::finish()
{
    {
        std::lock_guard lock(m_mutex);
        // After this, helpers run what is left in the queue and return instead of waiting.
        m_noMoreWork = true;
    }
    m_workAvailable.notify_all();
    m_threads.clear(); // joins
    // Once every helper has been joined, m_error and m_finished are read without the lock.
    if (m_error)
        std::rethrow_exception(m_error);
    std::vector<std::unique_ptr<PoolJob>> done;
    done.swap(m_finished);
    m_outstanding -= done.size();
    return done;
}

} // namespace hb::ziplib
