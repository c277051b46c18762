// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/threads.h"

#include <cerrno>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace hb::platform {

namespace {
pid_t threadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }
} // namespace

int niceForPriority(int priority)
{
    switch (priority) {
    case 0: return -10;
    case 1: return -5;
    case 2: return -2;
    case 4: return 5;
    case 5: return 10;
    case 6: return 19;
    default: return 0;
    }
}

bool setCurrentThreadPriority(int priority)
{
    if (priority < 0 || priority > 6)
        priority = 3;
    // On Linux the nice value belongs to the thread (its task id), not the whole process.
    sched_param param{};
    const int policy = priority == 6 ? SCHED_IDLE : SCHED_OTHER;
    bool ok = pthread_setschedparam(pthread_self(), policy, &param) == 0;
    const int nice = niceForPriority(priority);
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(threadId()), nice) != 0) {
        ok = false;
        // A higher priority the system refuses stays at normal.
        if (nice < 0)
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(threadId()), 0);
    }
    return ok;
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
