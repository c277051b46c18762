// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/core/task.h"

#include <QCoreApplication>
#include <QThread>

#include <thread>

namespace hb::studio {

Task::Task(QString displayName)
    : m_name(std::move(displayName)), m_handle(std::make_shared<TaskThread>())
{
}

Task::~Task() = default;

TaskHandle Task::start(std::unique_ptr<Task> task)
{
    TaskHandle handle = task->m_handle;
    std::thread([owned = std::move(task)]() mutable { owned->threadMain(); }).detach();
    return handle;
}

void Task::threadMain()
{
    if (registersAtStart())
        registerNow();
    run();
    if (m_registered)
        UnregisterTask(m_handle); // a killed task's record is already gone: nothing happens
    m_handle->markEnded();
}

void Task::registerNow()
{
    if (m_registered)
        return;
    m_registered = true;
    RegisterTask(m_name, m_handle);
}

bool Task::synchronize(const std::function<void()> &fn)
{
    if (killed())
        return false;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        fn();
        return true;
    }
    bool ran = false;
    QMetaObject::invokeMethod(
        app,
        [&] {
            // The task may have been killed while the call waited in the queue.
            if (killed())
                return;
            fn();
            ran = true;
        },
        Qt::BlockingQueuedConnection);
    return ran;
}

platform::MessageBoxAnswer Task::showBox(const platform::MessageBoxRequest &request)
{
    if (killed()) {
        platform::MessageBoxAnswer none;
        none.button = request.buttons.empty() ? platform::MsgButton::Ok
                                              : request.buttons[size_t(std::clamp<int>(
                                                    request.defaultIndex, 0,
                                                    int(request.buttons.size()) - 1))];
        for (platform::MsgButton b : request.buttons)
            if (b == platform::MsgButton::No)
                none.button = b;
        for (platform::MsgButton b : request.buttons)
            if (b == platform::MsgButton::Cancel)
                none.button = b;
        return none;
    }
    return platform::showMessageBox(request);
}

platform::MsgButton Task::showBox(const QString &text, const QString &caption,
                                  platform::MsgIcon icon, std::vector<platform::MsgButton> buttons)
{
    platform::MessageBoxRequest request;
    request.text = text;
    request.caption = caption;
    request.icon = icon;
    request.buttons = std::move(buttons);
    return showBox(request).button;
}

platform::ExitStatus Task::runAndWait(const QString &program, const QStringList &arguments,
                                      const QString &workingFolder, bool *started)
{
    const platform::StartResult start = platform::startProgram(program, arguments, workingFolder);
    if (started)
        *started = start.ok();
    if (!start.ok())
        return {};
    return platform::waitForProgram(start.pid);
}

} // namespace hb::studio
