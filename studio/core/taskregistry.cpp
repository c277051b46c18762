// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/core/taskregistry.h"

#include <algorithm>

namespace hb::studio {

// --- TaskThread -------------------------------------------------------------------------------

bool TaskThread::isKilled() const
{
    // Every flag is read and written under m_mutex, because the task thread, the user-interface
    // thread and the task list all touch it.
    std::lock_guard lock(m_mutex);
    return m_killed;
}

bool TaskThread::hasEnded() const
{
    std::lock_guard lock(m_mutex);
    return m_ended;
}

void TaskThread::notify(TaskEnd how, std::unique_lock<std::mutex> &lock)
{
    // Set only once: a kill followed by the thread's end keeps Killed.
    if (!m_outcome)
        m_outcome = how; // the first of the kill and the end is how the task ended
    // Without an observer the outcome is only stored; setEndObserver delivers it later.
    if (m_notified || !m_observer)
        return; // told already, or told when an observer comes
    m_notified = true;
    // Moving the observer out makes it run at most once, and the lock is dropped for the call so
    // the observer may call back into this handle without deadlock.
    std::function<void(TaskEnd)> observer = std::move(m_observer);
    m_observer = {};
    const TaskEnd outcome = *m_outcome;
    const auto self = std::this_thread::get_id();
    // Listing this thread as busy makes stop() on another thread wait until the observer has
    // returned.
    m_busy.push_back(self);
    lock.unlock();
    observer(outcome);
    lock.lock();
    m_busy.erase(std::find(m_busy.begin(), m_busy.end(), self));
    // Wakes a stop() waiting for the busy list to empty.
    m_idle.notify_all();
}

void TaskThread::markKilled()
{
    std::unique_lock lock(m_mutex);
    // A second kill does nothing and tells no one.
    if (m_killed)
        return;
    m_killed = true;
    notify(TaskEnd::Killed, lock);
}

void TaskThread::markEnded(TaskEnd how)
{
    std::unique_lock lock(m_mutex);
    // Set even for a killed task, so refreshList can drop the record.
    m_ended = true;
    notify(how, lock);
    m_idle.notify_all();
}

void TaskThread::setEndObserver(std::function<void(TaskEnd)> observer)
{
    std::unique_lock lock(m_mutex);
    // Once told, or once stop() has run, a new observer is discarded.
    if (m_notified)
        return;
    m_observer = std::move(observer);
    // The end is already known: the observer is called at once, on this thread.
    if (m_outcome)
        notify(*m_outcome, lock);
}

void TaskThread::stop()
{
    std::unique_lock lock(m_mutex);
    // Setting killed and notified together means enterCall refuses and no later notify reaches any
    // observer.
    m_killed = true;
    m_notified = true;
    m_observer = {};
    const auto self = std::this_thread::get_id();
    // A call on this very thread (the owner is destroyed from inside one) cannot be waited for.
    m_idle.wait(lock, [&] {
        return std::all_of(m_busy.begin(), m_busy.end(),
                           [self](std::thread::id id) { return id == self; });
    });
}

bool TaskThread::enterCall()
{
    // The kill test and the push share one lock, so stop() cannot slip between them and miss this
    // call.
    std::lock_guard lock(m_mutex);
    if (m_killed)
        return false;
    m_busy.push_back(std::this_thread::get_id());
    return true;
}

void TaskThread::leaveCall()
{
    std::lock_guard lock(m_mutex);
    const auto it = std::find(m_busy.begin(), m_busy.end(), std::this_thread::get_id());
    // Only one entry is removed, so nested calls on one thread each need their own leaveCall.
    if (it != m_busy.end())
        m_busy.erase(it);
    m_idle.notify_all();
}

// --- TaskRegistry -----------------------------------------------------------------------------

void TaskRegistry::registerTask(const QString &name, const TaskHandle &thread)
{
    {
        std::lock_guard lock(m_mutex);
        // Appending keeps records oldest first, which records() and terminateTask rely on.
        m_records.push_back(TaskRecord{name, thread});
    }
    // Called outside the lock: requestRefresh takes the same non-recursive mutex.
    requestRefresh();
}

void TaskRegistry::unregisterTask(const TaskHandle &thread)
{
    bool removed = false;
    {
        std::lock_guard lock(m_mutex);
        // Only the first match goes; a handle registered twice needs two unregisters.
        for (auto it = m_records.begin(); it != m_records.end(); ++it)
            if (it->Thread == thread) {
                m_records.erase(it);
                removed = true;
                break;
            }
    }
    if (removed)
        requestRefresh();
}

bool TaskRegistry::hasActiveTasks() const
{
    std::lock_guard lock(m_mutex);
    return !m_records.empty();
}

std::vector<TaskRecord> TaskRegistry::records() const
{
    std::lock_guard lock(m_mutex);
    return m_records;
}

int TaskRegistry::terminateTask(const QString &name)
{
    TaskHandle victim;
    bool found = false;
    {
        std::lock_guard lock(m_mutex);
        // The first match is the oldest task with that name.
        for (auto it = m_records.begin(); it != m_records.end(); ++it)
            if (it->Name == name) {
                victim = it->Thread;
                found = true;
                // Killing (abandoning) cannot fail; a record without a live thread is dropped as
                // the invalid handle it is.
                m_records.erase(it);
                break;
            }
    }
    if (!found)
        return 0;
    // A record with a null handle is still removed; there is nothing to mark.
    if (victim)
        victim->markKilled();
    requestRefresh();
    return 0;
}

void TaskRegistry::stopTask(const TaskHandle &thread)
{
    if (!thread)
        return;
    // The record leaves first, so the task list stops showing it while stop() may block waiting
    // for running calls.
    unregisterTask(thread);
    thread->stop();
}

std::vector<QString> TaskRegistry::refreshList()
{
    std::vector<QString> names;
    bool dropped = false;
    {
        std::lock_guard lock(m_mutex);
        // Reverse order gives newest first; a record with a null or ended thread is neither listed
        // nor kept, by the same test in both passes.
        for (auto it = m_records.rbegin(); it != m_records.rend(); ++it)
            if (it->Thread && !it->Thread->hasEnded())
                names.push_back(it->Name);
        dropped = std::erase_if(m_records, [](const TaskRecord &r) {
                      return !r.Thread || r.Thread->hasEnded();
                  }) > 0;
    }
    (void)dropped; // the caller is the refresh itself: no further request
    return names;
}

void TaskRegistry::setRefreshRequest(std::function<void()> request)
{
    std::lock_guard lock(m_mutex);
    m_refresh = std::move(request);
}

void TaskRegistry::clearForTests()
{
    std::lock_guard lock(m_mutex);
    m_records.clear();
}

void TaskRegistry::requestRefresh()
{
    std::function<void()> request;
    {
        std::lock_guard lock(m_mutex);
        // The callback is copied under the lock and called outside it, so it may call back into
        // the registry.
        request = m_refresh;
    }
    if (request)
        request();
}

TaskRegistry &taskRegistry()
{
    static TaskRegistry registry;
    return registry;
}

void RegisterTask(const QString &name, const TaskHandle &thread)
{
    taskRegistry().registerTask(name, thread);
}

void UnregisterTask(const TaskHandle &thread)
{
    taskRegistry().unregisterTask(thread);
}

bool HasActiveTasks()
{
    return taskRegistry().hasActiveTasks();
}

void ZipCommandLock::setApply(std::function<void(bool)> apply)
{
    // The mutex is recursive so m_apply, called with the lock held, may ask commandsEnabled() on
    // the same thread.
    std::lock_guard lock(m_mutex);
    m_apply = std::move(apply);
}

void ZipCommandLock::disable()
{
    std::lock_guard lock(m_mutex);
    // Example: two disables raise the count to 2, and only the first tells m_apply(false).
    if (m_disabled++ > 0)
        return;
    // Called inside the lock, so the changes reach the main window in the order they were counted.
    if (m_apply)
        m_apply(false);
}

void ZipCommandLock::enable()
{
    std::lock_guard lock(m_mutex);
    // An enable with nothing disabled is ignored, so the count never goes below zero; from 2, the
    // first enable leaves 1 silently and the second tells m_apply(true).
    if (m_disabled == 0 || --m_disabled > 0)
        return;
    if (m_apply)
        m_apply(true);
}

bool ZipCommandLock::commandsEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_disabled == 0;
}

ZipCommandLock &zipCommandLock()
{
    static ZipCommandLock lock;
    return lock;
}

void DisableZipCommands()
{
    zipCommandLock().disable();
}

void EnableZipCommands()
{
    zipCommandLock().enable();
}

} // namespace hb::studio
