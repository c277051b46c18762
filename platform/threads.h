// SPDX-License-Identifier: GPL-3.0-or-later
// Thread priorities and the pause gate.
#pragma once

#include <condition_variable>
#include <mutex>

namespace hb::platform {

// Priorities of the system's settings files: 0 "Time Critical", 1 "Highest", 2 "Higher",
// 3 "Normal", 4 "Lower", 5 "Lowest", 6 "Idle". They move from the nice value the process had when
// it started (startNice()), so a program started with "nice -n 10" keeps 10 for normal:
// 3 keeps it, 4 is +5, 5 is +10, 6 is SCHED_IDLE (with the weakest nice, 19); 0, 1, 2 ask for
// -10, -5, -2. Nice values stay within -20..19; levels other than 6 keep the scheduling policy
// the process started with. A higher priority goes no further than the
// process may go (RLIMIT_NICE, privileges): the nearest permitted value on the way, else the start
// value. Values outside 0..6 act as 3. Applies to the calling thread only; threads it starts
// later inherit its value. Returns false when the thread did not get the value asked for.
bool setCurrentThreadPriority(int priority);

// The nice value the priority asks for, moved from base.
int niceForPriority(int priority, int base);

// The nice value of the process when it started (read when this library was loaded, on the
// program's first thread).
int startNice();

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
