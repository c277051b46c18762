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
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace hb::studio {

// How a task ended.
enum class TaskEnd {
    Finished, // its work came to its end
    Failed,   // its work threw; the failure was reported in a box
    Killed,   // killed from the task list, or stopped by its owner
};

// What stands for a worker thread's handle; shared by the thread, the registry and the task's
// owner.
class TaskThread
{
public:
    bool isKilled() const;
    bool hasEnded() const;
    // The task list's kill: the task is abandoned; the end observer hears Killed at once.
    void markKilled();
    // The thread's own end; the end observer hears how, unless the task was killed before.
    void markEnded(TaskEnd how = TaskEnd::Finished);

    // Called once, with how the task ended: on the thread that kills or ends it, or at once when
    // that has already happened.
    void setEndObserver(std::function<void(TaskEnd)> observer);

    // The owner's stop before it goes: kills the task, forgets the end observer, and waits until
    // no synchronous call and no observer call of the task runs on another thread. Afterwards
    // nothing of the task reaches the owner.
    void stop();

    // Brackets the run of one synchronous call on the user-interface thread; enterCall() is false
    // (and leaveCall() must not follow) once the task has been killed.
    bool enterCall();
    void leaveCall();

private:
    void notify(TaskEnd how, std::unique_lock<std::mutex> &lock);

    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    bool m_killed = false;
    bool m_ended = false;
    bool m_notified = false;
    std::optional<TaskEnd> m_outcome;
    std::vector<std::thread::id> m_busy; // threads running a call of the task now
    std::function<void(TaskEnd)> m_observer;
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

    // An owner's stop of its task (TaskThread::stop): the record leaves the registry.
    void stopTask(const TaskHandle &thread);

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
// re-enable them while another still runs. The actions are told inside the lock, in the order of
// the changes, so two tasks overlapping can never leave the commands in the other state.
class ZipCommandLock
{
public:
    // The main window installs what sets its actions (from any thread; it hands the change to the
    // user-interface thread in order). It may ask commandsEnabled() meanwhile.
    void setApply(std::function<void(bool enabled)> apply);
    void disable();
    void enable();
    bool commandsEnabled() const;

private:
    mutable std::recursive_mutex m_mutex;
    int m_disabled = 0;
    std::function<void(bool)> m_apply;
};
ZipCommandLock &zipCommandLock();
void DisableZipCommands();
void EnableZipCommands();

} // namespace hb::studio
