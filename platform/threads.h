// SPDX-License-Identifier: GPL-3.0-or-later
// Thread priorities and the pause gate.
#pragma once

#include <condition_variable>
#include <mutex>

namespace hb::platform {

// Priorities of the system's settings files: 0 "Time Critical", 1 "Highest", 2 "Higher",
// 3 "Normal", 4 "Lower", 5 "Lowest", 6 "Idle". Applies to the calling thread only:
// 3 is nice 0, 4 is +5, 5 is +10, 6 is SCHED_IDLE; 0, 1, 2 ask for -10, -5, -2 and stay at 0 when
// the system refuses. Values outside 0..6 act as 3. Returns false when the system refused.
bool setCurrentThreadPriority(int priority);

// The nice value the priority asks for (6 gives 19, the weakest nice, beside SCHED_IDLE).
int niceForPriority(int priority);

// Reads back the calling thread's nice value and whether it runs under SCHED_IDLE.
int currentThreadNice();
bool currentThreadIsIdle();

// What stands for suspending a worker thread: the worker, and every thread helping it in the same
// operation, calls pass() at each progress point (at least every 64 KiB of data) and stops there
// while the gate is paused. Cancelling opens the gate for good, so no thread stays stuck.
class PauseGate
{
public:
    void pause();
    void resume();
    void cancel();
    bool isPaused() const;
    bool isCancelled() const;

    // Waits while paused; returns false once the operation has been cancelled.
    bool pass();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_paused = false;
    bool m_cancelled = false;
};

} // namespace hb::platform
