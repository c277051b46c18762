// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

using namespace hb::platform;
using namespace std::chrono_literals;

TEST(ThreadPriority, MapsTheSevenLevelsOntoNiceValues)
{
    const int expected[] = {-10, -5, -2, 0, 5, 10, 19};
    for (int p = 0; p <= 6; ++p)
        EXPECT_EQ(niceForPriority(p), expected[p]) << p;
    EXPECT_EQ(niceForPriority(42), 0);

    // Each level applied on a thread of its own (lowering the nice value again needs privileges).
    for (int p : {3, 4, 5, 6}) {
        std::thread([p] {
            setCurrentThreadPriority(p);
            EXPECT_EQ(currentThreadNice(), niceForPriority(p)) << p;
            EXPECT_EQ(currentThreadIsIdle(), p == 6) << p;
        }).join();
    }
    // A higher priority either takes effect or stays at normal.
    std::thread([] {
        const bool ok = setCurrentThreadPriority(0);
        EXPECT_EQ(currentThreadNice(), ok ? -10 : 0);
    }).join();
    // Only the calling thread changes.
    EXPECT_EQ(currentThreadNice(), 0);
}

TEST(PauseGate, StopsWorkersUntilResumeAndCancelReleasesThem)
{
    PauseGate gate;
    std::atomic<int> progress{0};
    std::atomic<bool> stop{false};
    auto work = [&] {
        while (!stop && gate.pass())
            ++progress;
    };
    std::thread a(work), b(work);
    while (progress < 1000)
        std::this_thread::yield();
    gate.pause();
    std::this_thread::sleep_for(50ms); // lets both workers reach the gate
    const int held = progress;
    std::this_thread::sleep_for(100ms);
    EXPECT_LE(progress - held, 2); // at most one step each already past the check
    EXPECT_TRUE(gate.isPaused());
    gate.resume();
    while (progress < held + 1000)
        std::this_thread::yield();
    gate.pause();
    gate.cancel(); // a paused gate lets cancelled workers out
    a.join();
    b.join();
    EXPECT_TRUE(gate.isCancelled());
    EXPECT_FALSE(gate.pass());
}
