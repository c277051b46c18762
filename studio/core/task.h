// SPDX-License-Identifier: GPL-3.0-or-later
// The base of every Studio task: one worker thread per task, running at once, never joined.
//
// The contract each task kind follows:
//  - the command that starts it copies everything the task needs into the task object, which the
//    thread then owns; the task works only on those copies;
//  - the task is registered before its thread starts (or by the thread, for tasks that register
//    later) and unregisters last, on every path that registered;
//  - every touch of a window or of the open-zip model is a synchronous call onto the user-interface
//    thread (synchronize), which blocks the task until it returns;
//  - boxes are shown from the task (showBox): the platform opens them on the user-interface thread
//    while the task waits;
//  - outside programs are waited for without a time-out (runAndWait).
// A task that has been killed from the task list is abandoned: synchronize and showBox do nothing
// and return false / the box's "no" answer, and the task ends without follow-up.
// A task whose work throws is ended as failed: the failure is shown in a box and the task
// unregisters as on every other path.
// An owner that keeps a task's handle (a model, a window) stops the task before it goes
// (TaskRegistry::stopTask): afterwards no synchronous call of the task reaches it.
#pragma once

#include "platform/messagebox.h"
#include "platform/process.h"
#include "studio/core/taskregistry.h"

#include <QString>

#include <functional>
#include <memory>

namespace hb::studio {

class Task
{
public:
    explicit Task(QString displayName);
    virtual ~Task();
    Task(const Task &) = delete;
    Task &operator=(const Task &) = delete;

    // Starts the task on a thread of its own and gives it the object; returns its handle.
    static TaskHandle start(std::unique_ptr<Task> task);

    const QString &displayName() const { return m_name; }
    const TaskHandle &handle() const { return m_handle; }

protected:
    // The task's work, between registering and unregistering. Tasks that register later than
    // their first step (the install task registers only after its first check) override
    // registersAtStart() and call registerNow() themselves.
    virtual void run() = 0;
    virtual bool registersAtStart() const { return true; }
    void registerNow();

    bool killed() const { return m_handle->isKilled(); }

    // Runs fn on the user-interface thread and waits for it. Returns false, without running it,
    // once the task has been killed.
    bool synchronize(const std::function<void()> &fn);

    // Shows a box from the task; a killed task's box is not shown (the answer is Cancel, or No,
    // or the box's default when it has neither).
    platform::MessageBoxAnswer showBox(const platform::MessageBoxRequest &request);
    platform::MsgButton showBox(const QString &text, const QString &caption, platform::MsgIcon icon,
                                std::vector<platform::MsgButton> buttons = {
                                    platform::MsgButton::Ok});

    // Starts an outside program and waits for it without a time-out. *started is false when it
    // could not be started.
    platform::ExitStatus runAndWait(const QString &program, const QStringList &arguments,
                                    const QString &workingFolder = {}, bool *started = nullptr);

private:
    void threadMain();
    void reportFailure(const QString &what);

    QString m_name;
    TaskHandle m_handle;
    bool m_registered = false;
};

} // namespace hb::studio
