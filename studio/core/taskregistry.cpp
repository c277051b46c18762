// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/core/taskregistry.h"

namespace hb::studio {

void TaskRegistry::registerTask(const QString &name, const TaskHandle &thread)
{
    {
        std::lock_guard lock(m_mutex);
        m_records.push_back(TaskRecord{name, thread});
    }
    requestRefresh();
}

void TaskRegistry::unregisterTask(const TaskHandle &thread)
{
    bool removed = false;
    {
        std::lock_guard lock(m_mutex);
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
    if (victim)
        victim->markKilled();
    requestRefresh();
    return 0;
}

std::vector<QString> TaskRegistry::refreshList()
{
    std::vector<QString> names;
    bool dropped = false;
    {
        std::lock_guard lock(m_mutex);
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
    std::lock_guard lock(m_mutex);
    m_apply = std::move(apply);
}

void ZipCommandLock::disable()
{
    std::function<void(bool)> apply;
    {
        std::lock_guard lock(m_mutex);
        if (m_disabled++ > 0)
            return;
        apply = m_apply;
    }
    if (apply)
        apply(false);
}

void ZipCommandLock::enable()
{
    std::function<void(bool)> apply;
    {
        std::lock_guard lock(m_mutex);
        if (m_disabled == 0 || --m_disabled > 0)
            return;
        apply = m_apply;
    }
    if (apply)
        apply(true);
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
