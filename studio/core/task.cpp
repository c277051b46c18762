// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/core/task.h"

#include <QCoreApplication>
#include <QThread>

#include <thread>

namespace hb::studio {

namespace {
// Leaves the synchronous call however it ends.
struct CallBracket
{
    TaskThread &thread;
    ~CallBracket() { thread.leaveCall(); }
};
} // namespace

Task::Task(QString displayName)
    : m_name(std::move(displayName)), m_handle(std::make_shared<TaskThread>())
{
}

Task::~Task() = default;

TaskHandle Task::start(std::unique_ptr<Task> task)
{
    TaskHandle handle = task->m_handle;
    // Registered before its thread runs: whoever started a task sees it among the active ones at
    // once (a wait for the tasks to end cannot miss one that has not been scheduled yet).
    if (task->registersAtStart())
        task->registerNow();
    std::thread([owned = std::move(task)]() mutable { owned->threadMain(); }).detach();
    return handle;
}

void Task::threadMain()
{
    TaskEnd how = TaskEnd::Finished;
    try {
        if (registersAtStart())
            registerNow();
        run();
    } catch (const std::exception &e) {
        how = TaskEnd::Failed;
        reportFailure(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        how = TaskEnd::Failed;
        reportFailure({});
    }
    if (m_registered)
        UnregisterTask(m_handle); // a killed task's record is already gone: nothing happens
    m_handle->markEnded(how);
}

void Task::reportFailure(const QString &what)
{
    QString text = QStringLiteral("The task \"") + m_name +
                   QStringLiteral("\" stopped because of an internal error.");
    if (!what.isEmpty())
        text += u'\n' + what;
    showBox(text, QStringLiteral("Orvanta Harbel"), platform::MsgIcon::Error);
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
        if (!m_handle->enterCall())
            return false;
        CallBracket bracket{*m_handle};
        fn();
        return true;
    }
    bool ran = false;
    QMetaObject::invokeMethod(
        app,
        [&] {
            // The task may have been killed, or stopped by its owner, while the call waited in
            // the queue; an owner's stop waits for a call that runs.
            if (!m_handle->enterCall())
                return;
            CallBracket bracket{*m_handle};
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
        none.button = request.buttons.empty()
                          ? platform::MsgButton::Ok
                          : request.buttons[size_t(std::clamp<int>(
                                request.defaultIndex, 0, int(request.buttons.size()) - 1))];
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
