// SPDX-License-Identifier: GPL-3.0-or-later
// The Studio's task registry: every running task with its display name and its thread handle.
//
// A thread cannot be killed safely on Linux, so a killed task is abandoned instead: its record
// leaves the registry at once, its handle is marked killed, and the task does nothing more that
// anyone can see (no synchronous call, no box, no follow-up) and ends when its current wait
// returns. "The handle is no longer valid" means the thread has ended.
#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace hb::studio {

// What stands for a worker thread's handle; shared by the thread and the registry.
class TaskThread
{
public:
    bool isKilled() const { return m_killed.load(); }
    bool hasEnded() const { return m_ended.load(); }
    void markKilled() { m_killed.store(true); }
    void markEnded() { m_ended.store(true); }

private:
    std::atomic<bool> m_killed{false};
    std::atomic<bool> m_ended{false};
};
using TaskHandle = std::shared_ptr<TaskThread>;

struct TaskRecord
{
    QString Name;
    TaskHandle Thread;
};

class TaskRegistry
{
public:
    // The error an abandoned handle gives when it no longer exists.
    static constexpr int kInvalidHandle = 6;

    void registerTask(const QString &name, const TaskHandle &thread);
    // Removes the first record with this handle; nothing happens when none matches.
    void unregisterTask(const TaskHandle &thread);
    bool hasActiveTasks() const;
    // The records, oldest first.
    std::vector<TaskRecord> records() const;

    // Kills the oldest task whose name equals name exactly. Returns 0 when a record was removed or
    // none matched, else the system error to show ("Error code: " + number); the record then stays.
    int terminateTask(const QString &name);

    // Drops the records whose thread has ended and returns the names of the others, newest first:
    // what the task list shows.
    std::vector<QString> refreshList();

    // Called after every change, on the thread that made it; the task list window turns it into a
    // merged refresh on the user-interface thread.
    void setRefreshRequest(std::function<void()> request);

    // Only for tests: forget every record.
    void clearForTests();

private:
    void requestRefresh();

    mutable std::mutex m_mutex; // held only for the list operations themselves
    std::vector<TaskRecord> m_records;
    std::function<void()> m_refresh;
};

// The registry of this process, made before any window.
TaskRegistry &taskRegistry();

void RegisterTask(const QString &name, const TaskHandle &thread);
void UnregisterTask(const TaskHandle &thread);
bool HasActiveTasks();

// Greys and un-greys, all together, the commands that change zip files. Nested uses count: the
// commands come back when the last user has enabled them again, so one erase ending does not
// re-enable them while another still runs.
class ZipCommandLock
{
public:
    // The main window installs what greys its actions; called on the user-interface thread.
    void setApply(std::function<void(bool enabled)> apply);
    void disable();
    void enable();
    bool commandsEnabled() const;

private:
    mutable std::mutex m_mutex;
    int m_disabled = 0;
    std::function<void(bool)> m_apply;
};
ZipCommandLock &zipCommandLock();
void DisableZipCommands();
void EnableZipCommands();

} // namespace hb::studio
