// SPDX-License-Identifier: GPL-3.0-or-later
// The helper pool of the zip libraries: every job comes back once, queued jobs can be taken back,
// a job's exception reaches the calling thread, and nothing outlives the pool.
#include "platform/ziplib/common/workerpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>

using namespace hb::ziplib;

namespace {

// Drives WorkerPool with Doubler workers over CountedJob jobs. Jobs go in through submit, come
// back through collect and finish (wrapped by collectAll), and can be pulled from the queue with
// takeQueued before a helper takes them. A Latch holds job 0 inside its helper, so later
// submissions stay queued while the test looks at them. The command's pause-gate hooks decide what
// passGate reports to the workers. g_alive is raised by each CountedJob constructor and lowered by
// its destructor, and all tests share it, so a zero after a pool's scope shows that every job was
// freed.
std::atomic<int> g_alive{0};

// Carries its input and throw flag in, and its result out; workers reach it through a static_cast
// from PoolJob, so every job submitted to a Doubler pool must be a CountedJob.
struct CountedJob : PoolJob
{
    // The live count is what the tests read after a pool goes away to prove no job leaked.
    explicit CountedJob(int v, bool t = false) : value(v), throwIt(t) { ++g_alive; }
    ~CountedJob() override { --g_alive; }
    int value = 0;
    bool throwIt = false;
    bool ran = false;
    int result = 0;
};

// Lets the first job wait until the test opens it, so that the others stay queued.
struct Latch
{
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    bool entered = false;
    // Runs on the helper thread: it marks itself entered and wakes the test before blocking, so
    // waitEntered returns only once the helper is already holding the job.
    void waitOpen()
    {
        std::unique_lock lock(mutex);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return open; });
    }
    void waitEntered()
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return entered; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        cv.notify_all();
    }
};

// Doubles a job's value. Job 0 waits on the latch when one is given, a flagged job throws
// bad_alloc, and a closed gate leaves the job with ran still false.
class Doubler : public WorkerPool::Worker
{
public:
    explicit Doubler(Latch *latch = nullptr) : m_latch(latch) {}
    void run(PoolJob &job, WorkerPool &pool) override
    {
        auto &j = static_cast<CountedJob &>(job);
        if (m_latch && j.value == 0)
            m_latch->waitOpen();
        if (j.throwIt)
            throw std::bad_alloc();
        // Checked after the throw, so a throwing job raises even when the gate is already shut.
        if (!pool.passGate())
            return;
        j.ran = true;
        j.result = 2 * j.value;
    }

private:
    Latch *m_latch;
};

// Zero-initialises the command and sets the size and version fields. Tests declare it before the
// pool so that it outlives the pool that holds its address.
HbZipCommand command()
{
    HbZipCommand c{};
    c.structSize = sizeof c;
    c.version = HB_ZIP_COMMAND_VERSION;
    return c;
}

// Polls collect with 50 ms waits for as long as outstanding reports work, then adds whatever
// finish still hands back. Any exception from those calls passes through to the test.
std::vector<std::unique_ptr<PoolJob>> collectAll(WorkerPool &pool)
{
    std::vector<std::unique_ptr<PoolJob>> all;
    while (pool.outstanding() > 0)
        for (auto &j : pool.collect(1, std::chrono::milliseconds(50)))
            all.push_back(std::move(j));
    for (auto &j : pool.finish())
        all.push_back(std::move(j));
    return all;
}

} // namespace

TEST(WorkerPool, EveryJobComesBackOnceDone)
{
    const HbZipCommand c = command();
    {
        WorkerPool pool(&c, 4, [] { return std::make_unique<Doubler>(); });
        for (int i = 1; i <= 200; ++i)
            pool.submit(std::make_unique<CountedJob>(i));
        const auto all = collectAll(pool);
        ASSERT_EQ(all.size(), 200u);
        long sum = 0;
        for (const auto &j : all) {
            const auto &cj = static_cast<const CountedJob &>(*j);
            EXPECT_TRUE(cj.ran);
            sum += cj.result;
        }
        // Values 1..200 sum to 20100; doubled, that is 40200, so a lost or repeated job changes
        // the sum.
        EXPECT_EQ(sum, 2L * 200 * 201 / 2);
    }
    EXPECT_EQ(g_alive.load(), 0);
}

TEST(WorkerPool, QueuedJobsTakenBackNeverRun)
{
    const HbZipCommand c = command();
    Latch latch;
    WorkerPool pool(&c, 1, [&] { return std::make_unique<Doubler>(&latch); });
    pool.submit(std::make_unique<CountedJob>(0));
    latch.waitEntered(); // the one helper holds job 0; the rest stay queued
    for (int i = 1; i <= 5; ++i)
        pool.submit(std::make_unique<CountedJob>(i));
    // Jobs 1..5 are all still queued; the odd ones 1, 3 and 5 come out, which is why three jobs
    // come back with ran false.
    auto odd = pool.takeQueued(
        [](const PoolJob &j) { return static_cast<const CountedJob &>(j).value % 2 == 1; });
    ASSERT_EQ(odd.size(), 3u);
    for (const auto &j : odd)
        EXPECT_FALSE(static_cast<const CountedJob &>(*j).ran);
    latch.release();
    const auto rest = collectAll(pool);
    // What remains is job 0, which was running, plus 2 and 4.
    ASSERT_EQ(rest.size(), 3u);
    for (const auto &j : rest)
        EXPECT_EQ(static_cast<const CountedJob &>(*j).value % 2, 0);
}

TEST(WorkerPool, AJobSubmittedFirstRunsBeforeTheQueuedOnes)
{
    const HbZipCommand c = command();
    Latch latch;
    WorkerPool pool(&c, 1, [&] { return std::make_unique<Doubler>(&latch); });
    pool.submit(std::make_unique<CountedJob>(0));
    latch.waitEntered();
    for (int i = 1; i <= 3; ++i)
        pool.submit(std::make_unique<CountedJob>(i));
    // The second argument puts job 9 ahead of the three already waiting: job 0 finishes, then 9,
    // then 1, 2 and 3.
    pool.submit(std::make_unique<CountedJob>(9), true);
    latch.release();
    std::vector<int> order; // one helper: the order they finished is the order they ran
    for (const auto &j : collectAll(pool))
        order.push_back(static_cast<const CountedJob &>(*j).value);
    EXPECT_EQ(order, (std::vector<int>{0, 9, 1, 2, 3}));
}

TEST(WorkerPool, AJobsExceptionReachesTheCallingThread)
{
    const HbZipCommand c = command();
    {
        WorkerPool pool(&c, 3, [] { return std::make_unique<Doubler>(); });
        for (int i = 1; i <= 100; ++i)
            pool.submit(std::make_unique<CountedJob>(i, i == 10));
        // Job 10 throws inside a helper; the bad_alloc has to surface from collectAll on this
        // thread, and the pool then reports that it is stopping and keeps its gate shut.
        EXPECT_THROW(collectAll(pool), std::bad_alloc);
        EXPECT_TRUE(pool.stopping());
        EXPECT_FALSE(pool.passGate());
    }
    // The pool went with its threads joined and every job freed.
    EXPECT_EQ(g_alive.load(), 0);
}

TEST(WorkerPool, GoingAwayWithQueuedAndRunningJobsJoinsAndFrees)
{
    const HbZipCommand c = command();
    Latch latch;
    {
        WorkerPool pool(&c, 2, [&] { return std::make_unique<Doubler>(&latch); });
        pool.submit(std::make_unique<CountedJob>(0));
        latch.waitEntered();
        for (int i = 1; i <= 50; ++i)
            pool.submit(std::make_unique<CountedJob>(i));
        // Released before the scope ends: the helper holding job 0 would otherwise stay blocked in
        // waitOpen while the pool's destructor waits for it.
        latch.release();
    }
    EXPECT_EQ(g_alive.load(), 0);
}

TEST(WorkerPool, ThePauseGateStopsEveryHelper)
{
    HbZipCommand c = command();
    std::atomic<int> passes{0};
    c.pauseGate = &passes;
    // Passes 1 and 2 give 1 (open) and pass 3 gives 0: ++ yields 1<3, 2<3, then 3<3 false. With
    // one helper, the first two jobs run and the third is turned away.
    c.onGate = [](void *p) -> int { return ++*static_cast<std::atomic<int> *>(p) < 3 ? 1 : 0; };
    WorkerPool pool(&c, 1, [] { return std::make_unique<Doubler>(); });
    for (int i = 1; i <= 20; ++i)
        pool.submit(std::make_unique<CountedJob>(i));
    const auto all = collectAll(pool);
    // All 20 jobs still come back, run or not.
    EXPECT_EQ(all.size(), 20u);
    int ran = 0;
    for (const auto &j : all)
        ran += static_cast<const CountedJob &>(*j).ran;
    EXPECT_EQ(ran, 2); // the third pass closed the gate for good
    EXPECT_TRUE(pool.stopping());
}
