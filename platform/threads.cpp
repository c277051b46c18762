// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/threads.h"

#include <algorithm>
#include <cerrno>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace hb::platform {

namespace {

pid_t threadId()
{
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// What the program's first thread had when the library was loaded: the state priorities move from.
struct StartState
{
    int nice = 0;
    int policy = SCHED_OTHER;
    sched_param param{};
};

StartState readStartState()
{
    StartState s;
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    s.nice = errno == 0 ? nice : 0;
    if (pthread_getschedparam(pthread_self(), &s.policy, &s.param) != 0) {
        s.policy = SCHED_OTHER;
        s.param = sched_param{};
    }
    return s;
}

const StartState kStart = readStartState();

// The lowest nice value an unprivileged thread may set (RLIMIT_NICE: 20 - limit); 20 when the
// limit permits none.
int lowestPermittedNice()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NICE, &limit) != 0)
        return 20;
    if (limit.rlim_cur == RLIM_INFINITY)
        return -20;
    return 20 - int(std::min<rlim_t>(limit.rlim_cur, 40));
}

bool setThreadNice(pid_t tid, int nice)
{
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0;
}

bool setThreadPolicy(int policy, const sched_param &param)
{
    int current = 0;
    sched_param currentParam{};
    if (pthread_getschedparam(pthread_self(), &current, &currentParam) == 0 && current == policy &&
        currentParam.sched_priority == param.sched_priority)
        return true;
    return pthread_setschedparam(pthread_self(), policy, &param) == 0;
}

} // namespace

int startNice()
{
    return kStart.nice;
}

int niceForPriority(int priority, int base)
{
    int nice = base;
    switch (priority) {
    case 0:
        nice = base - 10;
        break;
    case 1:
        nice = base - 5;
        break;
    case 2:
        nice = base - 2;
        break;
    case 4:
        nice = base + 5;
        break;
    case 5:
        nice = base + 10;
        break;
    case 6:
        nice = 19;
        break;
    default:
        break;
    }
    return std::clamp(nice, -20, 19);
}

bool setCurrentThreadPriority(int priority)
{
    if (priority < 0 || priority > 6)
        priority = 3;
    // On Linux the nice value and the policy belong to the thread (its task id), not the process.
    bool ok = priority == 6 ? setThreadPolicy(SCHED_IDLE, sched_param{})
                            : setThreadPolicy(kStart.policy, kStart.param);
    const pid_t tid = threadId();
    const int target = niceForPriority(priority, kStart.nice);
    if (setThreadNice(tid, target))
        return ok;
    // Only a higher priority can be refused: go as far as the process may, else stay at the
    // start value.
    const int permitted = std::max(target, lowestPermittedNice());
    if (permitted >= kStart.nice || !setThreadNice(tid, permitted))
        setThreadNice(tid, kStart.nice);
    return false;
}

int currentThreadNice()
{
    errno = 0;
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(threadId()));
}

bool currentThreadIsIdle()
{
    int policy = 0;
    sched_param param{};
    return pthread_getschedparam(pthread_self(), &policy, &param) == 0 && policy == SCHED_IDLE;
}

void PauseGate::pause()
{
    std::lock_guard lock(m_mutex);
    m_paused = true;
}

void PauseGate::resume()
{
    {
        std::lock_guard lock(m_mutex);
        m_paused = false;
    }
    m_changed.notify_all();
}

void PauseGate::cancel()
{
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    m_changed.notify_all();
}

bool PauseGate::isPaused() const
{
    std::lock_guard lock(m_mutex);
    return m_paused;
}

bool PauseGate::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

bool PauseGate::pass()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_paused || m_cancelled; });
    return !m_cancelled;
}

} // namespace hb::platform
