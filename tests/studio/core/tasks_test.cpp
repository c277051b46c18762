// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/core/shutdown.h"
#include "studio/core/task.h"
#include "studio/core/taskregistry.h"
#include "studio/core/taskswindow.h"

#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <condition_variable>
#include <mutex>

using namespace hb::studio;
using namespace hb::platform;

namespace {

// A gate a test opens to let a task go on.
class Latch
{
public:
    // Sets the flag under the mutex before waking the waiters, so a waiter cannot check the flag
    // and go to sleep between the set and the notify. The latch never closes again, so any later
    // wait() returns at once.
    void open()
    {
        {
            std::lock_guard lock(m);
            opened = true;
        }
        cv.notify_all();
    }
    // Blocks until open() has run. The predicate returns at once if the latch is already open, and
    // it sends the thread back to sleep after a spurious wake-up.
    void wait()
    {
        std::unique_lock lock(m);
        cv.wait(lock, [this] { return opened; });
    }

private:
    std::mutex m;
    std::condition_variable cv;
    bool opened = false;
};

// A task that waits for the test, then tries a synchronous call and a box.
class ProbeTask : public Task
{
public:
    // The latch, counter and flag are shared with the test's Probe, so the test can still read
    // them after the task thread has finished with them.
    ProbeTask(QString name, std::shared_ptr<Latch> latch, std::shared_ptr<std::atomic<int>> calls,
              std::shared_ptr<std::atomic<bool>> finished)
        : Task(std::move(name)), m_latch(std::move(latch)), m_calls(std::move(calls)),
          m_finished(std::move(finished))
    {
    }

protected:
    // Waiting on the latch first lets the test decide when the task reaches its synchronous call.
    // The counter goes up only if synchronize() actually runs the lambda, so 1 means it ran and 0
    // means it was refused. The box is shown only when synchronize() returns true, but finished is
    // set in either case, so a killed task is still seen to leave run().
    void run() override
    {
        m_latch->wait();
        if (synchronize([this] { ++*m_calls; }))
            showBox(QStringLiteral("done"), QStringLiteral("Probe"), MsgIcon::Information);
        *m_finished = true;
    }

private:
    std::shared_ptr<Latch> m_latch;
    std::shared_ptr<std::atomic<int>> m_calls;
    std::shared_ptr<std::atomic<bool>> m_finished;
};

// Each Probe creates its own latch, counter and flag, so two probes never release or count each
// other.
struct Probe
{
    std::shared_ptr<Latch> latch = std::make_shared<Latch>();
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
    TaskHandle handle;

    void start(const QString &name)
    {
        // Ownership of the task passes to Task::start. The returned handle is kept so the test can
        // check hasEnded() and isKilled().
        handle = Task::start(std::make_unique<ProbeTask>(name, latch, calls, finished));
    }
};

// A task whose work throws.
class ThrowingTask : public Task
{
public:
    // standard selects between throwing a std::runtime_error and throwing a plain int. This covers
    // the two kinds of exception the data rows expect.
    explicit ThrowingTask(bool standard)
        : Task(QStringLiteral("Erasing selected files...")), m_standard(standard)
    {
    }

protected:
    // Throws before doing any work. The test checks that starting the task turns this into a
    // Failed end, a box and an empty registry.
    void run() override
    {
        if (m_standard)
            throw std::runtime_error("the list file could not be read");
        throw 42;
    }

private:
    bool m_standard;
};

// Reads the rows from top to bottom, so comparisons see the order in which the window displays
// them.
QStringList listed(const TTasks &window)
{
    QStringList names;
    for (int i = 0; i < window.list()->count(); ++i)
        names.append(window.list()->item(i)->text());
    return names;
}

} // namespace

class TasksTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test. It empties the registry, then installs a handler that records each
    // box as "caption|text" and answers from m_answers in order. It also keeps the previous
    // handler so cleanup() can restore it.
    void init()
    {
        taskRegistry().clearForTests();
        m_boxes.clear();
        m_answers.clear();
        m_previous = setMessageBoxHandler([this](const MessageBoxRequest &r) {
            m_boxes.append(r.caption + QLatin1Char('|') + r.text);
            // When m_answers is empty, the handler answers with the first button offered. For
            // example, m_answers = {Yes} answers the first box with Yes and every later box with
            // r.buttons.front().
            return MessageBoxAnswer{m_answers.isEmpty() ? r.buttons.front() : m_answers.takeFirst(),
                                    {}};
        });
    }
    void cleanup() { setMessageBoxHandler(m_previous); }

    void tasksAreListedNewestFirstAndLeaveWhenDone();
    void terminateAbandonsTheOlderOfTwoWithTheSameName();
    void refreshRequestsMergeAndEndedThreadsAreDropped();
    void closingWithTasksAsks_data();
    void closingWithTasksAsks();
    void terminateStudioAsksEvenWithoutTasks();
    void zipCommandsComeBackWhenTheLastUserIsDone();
    void overlappingTasksNeverLeaveTheCommandsInTheOtherState();
    void aTaskThatThrowsIsReportedAndUnregistered_data();
    void aTaskThatThrowsIsReportedAndUnregistered();
    void anOwnersStopWaitsForTheCallThatRunsAndEndsTheRest();

private:
    QStringList m_boxes;
    QList<MsgButton> m_answers;
    MessageBoxHandler m_previous;
};

// The task started later appears first in the list. Opening only the newer task's latch shows that
// its end removes just its own row.
void TasksTest::tasksAreListedNewestFirstAndLeaveWhenDone()
{
    TTasks window(taskRegistry());
    Probe first, second;
    first.start(QStringLiteral("Compressing: /z/one.zip"));
    // Waiting until the first task is registered before starting the second fixes which of the two
    // is the newer one.
    QTRY_VERIFY(HasActiveTasks());
    second.start(QStringLiteral("Compressing: /z/two.zip"));
    QTRY_COMPARE(int(taskRegistry().records().size()), 2);
    QTRY_COMPARE(listed(window), (QStringList{QStringLiteral("Compressing: /z/two.zip"),
                                              QStringLiteral("Compressing: /z/one.zip")}));

    second.latch->open();
    QTRY_VERIFY(second.handle->hasEnded());
    QCOMPARE(second.calls->load(), 1); // its synchronous call ran on this thread
    QTRY_COMPARE(listed(window), QStringList{QStringLiteral("Compressing: /z/one.zip")});
    first.latch->open();
    QTRY_VERIFY(!HasActiveTasks());
    QTRY_VERIFY(listed(window).isEmpty());
    // Each probe's synchronize() succeeded, so each showed its box once, for two boxes in total.
    QCOMPARE(m_boxes.count(QStringLiteral("Probe|done")), 2);
}

void TasksTest::terminateAbandonsTheOlderOfTwoWithTheSameName()
{
    TTasks window(taskRegistry());
    window.show();
    Probe older, newer;
    older.start(QStringLiteral("Testing selected zip files..."));
    QTRY_VERIFY(HasActiveTasks());
    newer.start(QStringLiteral("Testing selected zip files..."));
    QTRY_COMPARE(window.list()->count(), 2);

    // The newer line is first; terminating it by name still ends the older task.
    window.list()->setCurrentRow(0);
    // Answers the "Really End Task?" confirmation with Yes.
    m_answers = {MsgButton::Yes};
    window.terminateButton()->click();
    QCOMPARE(m_boxes.last(), QStringLiteral("Really End Task?|Testing selected zip files..."));
    // The selected row is the newer one, yet only the older task is killed. This pins down that
    // termination goes by name and takes the older task.
    QVERIFY(older.handle->isKilled());
    QVERIFY(!newer.handle->isKilled());
    QTRY_COMPARE(window.list()->count(), 1);

    // The killed task's later synchronous call and box do nothing.
    older.latch->open();
    QTRY_VERIFY(older.handle->hasEnded());
    // A zero count shows that synchronize() refused to run its lambda for the killed task. The
    // finished flag shows that run() still returned.
    QCOMPARE(older.calls->load(), 0);
    QVERIFY(older.finished->load());
    QCOMPARE(m_boxes.count(QStringLiteral("Probe|done")), 0);
    // The killed task's record is gone; only the newer task's record remains.
    QCOMPARE(int(taskRegistry().records().size()), 1);

    // "No" keeps the task.
    window.list()->setCurrentRow(0);
    m_answers = {MsgButton::No};
    window.terminateButton()->click();
    QVERIFY(!newer.handle->isKilled());
    newer.latch->open();
    QTRY_VERIFY(!HasActiveTasks());

    // Without a selection nothing is asked.
    const int boxes = m_boxes.size();
    // With no row selected, clicking the button shows no confirmation, so the box count stays the
    // same.
    window.list()->clearSelection();
    window.terminateButton()->click();
    QCOMPARE(m_boxes.size(), boxes);
    window.closeButton()->click();
    QVERIFY(!window.isVisible());
}

void TasksTest::refreshRequestsMergeAndEndedThreadsAreDropped()
{
    TTasks window(taskRegistry());
    int refreshes = 0;
    connect(&window, &TTasks::refreshed, this, [&] { ++refreshes; });
    // A record whose thread has ended without unregistering (a killed thread, in the old days).
    auto gone = std::make_shared<TaskThread>();
    RegisterTask(QStringLiteral("Scanning favorite zip folders..."), gone);
    auto alive = std::make_shared<TaskThread>();
    for (int i = 0; i < 50; ++i)
        RegisterTask(QStringLiteral("Erasing temporary files..."), alive);
    // The request is pending immediately after registration, before the event loop has run. The
    // refresh is therefore deferred, and that is what lets the 51 requests merge.
    QVERIFY(window.refreshPending());
    // Marking the thread ended before the deferred refresh runs makes that refresh drop its
    // record, leaving 50 rows.
    gone->markEnded();
    QTRY_COMPARE(window.list()->count(), 50);
    // Leaves time for a second refresh to arrive if one were queued; the count must stay at one.
    QTest::qWait(150);
    QCOMPARE(refreshes, 1);                             // 51 requests, one refresh
    QCOMPARE(int(taskRegistry().records().size()), 50); // the ended one was dropped
    // The same handle was registered 50 times, so it takes 50 unregisters to empty the registry.
    for (int i = 0; i < 50; ++i)
        UnregisterTask(alive);
    UnregisterTask(alive); // no record left: nothing happens
    QVERIFY(!HasActiveTasks());
}

void TasksTest::closingWithTasksAsks_data()
{
    QTest::addColumn<bool>("withTask");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    // -1 is the starting value of ended, so it means the end action was never called.
    QTest::addColumn<int>("exitCode"); // -1: the process goes on
    QTest::addColumn<bool>("taskListShown");
    QTest::newRow("no tasks") << false << int(MsgButton::Yes) << true << -1 << false;
    QTest::newRow("Yes shows the tasks") << true << int(MsgButton::Yes) << false << -1 << true;
    // "No" refuses the close, calls the end action with code 0 and leaves the task list closed.
    QTest::newRow("No ends at once") << true << int(MsgButton::No) << false << 0 << false;
    QTest::newRow("Cancel stays") << true << int(MsgButton::Cancel) << false << -1 << false;
}

void TasksTest::closingWithTasksAsks()
{
    QFETCH(bool, withTask);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    QFETCH(int, exitCode);
    QFETCH(bool, taskListShown);
    auto handle = std::make_shared<TaskThread>();
    if (withTask)
        RegisterTask(QStringLiteral("Compressing: /z/a.zip"), handle);
    int saved = 0, shown = 0, ended = -1;
    const ShutdownActions actions{[&] { ++saved; }, [&] { ++shown; },
                                  [&](int code) { ended = code; }};
    // Only one box can appear. In the "no tasks" row no box is shown, so this answer is never
    // used.
    m_answers = {static_cast<MsgButton>(answer)};
    QCOMPARE(confirmMainWindowClose(actions), closes);
    QCOMPARE(saved, 1); // always, also when the close is cancelled
    QCOMPARE(shown, taskListShown ? 1 : 0);
    QCOMPARE(ended, exitCode);
    QCOMPARE(m_boxes.size(), withTask ? 1 : 0);
    if (withTask)
        QVERIFY(m_boxes.first().startsWith(QStringLiteral(
            "Unable to Shutdown|There are still active tasks. Click \"YES\" to open")));
    // In the "no tasks" row nothing was registered, and an unbalanced unregister does nothing.
    UnregisterTask(handle);
}

void TasksTest::terminateStudioAsksEvenWithoutTasks()
{
    int ended = -1, saved = 0;
    // The show-tasks action is left empty, since terminating the studio never shows the task list.
    const ShutdownActions actions{[&] { ++saved; }, {}, [&](int code) { ended = code; }};
    m_answers = {MsgButton::No};
    // A box is shown even with no tasks registered. "No" leaves ended at -1; "Yes" ends with code
    // 1.
    terminateStudio(actions);
    QCOMPARE(ended, -1);
    m_answers = {MsgButton::Yes};
    terminateStudio(actions);
    QCOMPARE(ended, 1);
    QCOMPARE(saved, 0); // nothing is saved
    QCOMPARE(m_boxes.size(), 2);
    QVERIFY(m_boxes.first().startsWith(QStringLiteral("Kill Studio?|WARNING! This operation")));
    QVERIFY(m_boxes.first().contains(QStringLiteral("do this?\n\nThis operation is inherently")));
}

// The lock counts its users and calls apply only on changes: when the first user disables and when
// the last user enables.
void TasksTest::zipCommandsComeBackWhenTheLastUserIsDone()
{
    ZipCommandLock lock;
    QList<bool> applied;
    lock.setApply([&](bool enabled) { applied.append(enabled); });
    lock.disable();
    lock.disable(); // a second erase starts
    lock.enable();  // the first ends: still greyed
    QVERIFY(!lock.commandsEnabled());
    lock.enable();
    QVERIFY(lock.commandsEnabled());
    lock.enable(); // unbalanced: ignored
    // Exactly two changes are applied. The nested disable/enable pair and the unbalanced enable
    // apply nothing.
    QCOMPARE(applied, (QList<bool>{false, true}));
}

void TasksTest::overlappingTasksNeverLeaveTheCommandsInTheOtherState()
{
    // Four tasks grey and un-grey the commands at the same time, over and over. What the window
    // is told arrives in the order of the changes: it alternates, and ends with the state the
    // lock is in.
    ZipCommandLock lock;
    std::vector<bool> applied;
    lock.setApply([&](bool enabled) { applied.push_back(enabled); });
    std::vector<std::thread> tasks;
    // Four threads each run 2000 disable/enable pairs, so the lock changes state many times under
    // contention.
    for (int t = 0; t < 4; ++t)
        tasks.emplace_back([&lock] {
            for (int i = 0; i < 2000; ++i) {
                lock.disable();
                lock.enable();
            }
        });
    for (std::thread &t : tasks)
        t.join();
    QVERIFY(lock.commandsEnabled());
    QVERIFY(!applied.empty());
    QCOMPARE(applied.back(), true);
    for (size_t i = 0; i < applied.size(); ++i)
        QCOMPARE(applied[i], i % 2 == 1); // false, true, false, true ...
}

void TasksTest::aTaskThatThrowsIsReportedAndUnregistered_data()
{
    QTest::addColumn<bool>("standard");
    QTest::addColumn<QString>("reason");
    // The standard row expects the exception's message at the end of the box. The other row has no
    // reason, so only the start of the box is checked.
    QTest::newRow("a standard exception")
        << true << QStringLiteral("the list file could not be read");
    QTest::newRow("anything else") << false << QString();
}

void TasksTest::aTaskThatThrowsIsReportedAndUnregistered()
{
    QFETCH(bool, standard);
    QFETCH(QString, reason);
    std::atomic<int> ended{-1};
    auto task = std::make_unique<ThrowingTask>(standard);
    // The observer is set before the start, so it hears the end even if the task fails
    // immediately.
    task->handle()->setEndObserver([&](TaskEnd how) { ended = int(how); });
    const TaskHandle handle = Task::start(std::move(task));
    QTRY_VERIFY(handle->hasEnded());
    QVERIFY(!HasActiveTasks());
    QCOMPARE(ended.load(), int(TaskEnd::Failed));
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY(m_boxes[0].startsWith(QStringLiteral(
        "Orvanta Harbel|The task \"Erasing selected files...\" stopped because of an internal "
        "error.")));
    // For the standard row, the box must end with a line break followed by the message.
    QVERIFY(reason.isEmpty() || m_boxes[0].endsWith(u'\n' + reason));
}

void TasksTest::anOwnersStopWaitsForTheCallThatRunsAndEndsTheRest()
{
    auto handle = std::make_shared<TaskThread>();
    std::atomic<int> heard{0};
    handle->setEndObserver([&](TaskEnd) { ++heard; });
    // A call of the task runs on another thread (as a synchronous call runs on the user-interface
    // thread while its owner goes on a third): stop() waits until it has left.
    Latch inside, leave;
    std::atomic<bool> left{false};
    std::thread caller([&] {
        // enterCall() succeeds before stop(). The thread then holds the call open until the leave
        // latch opens.
        QVERIFY(handle->enterCall());
        inside.open();
        leave.wait();
        left = true;
        handle->leaveCall();
    });
    // Waiting here ensures stop() begins while the call is inside, not before it.
    inside.wait();
    std::thread releaser([&] {
        // The call is released only after 50 ms. If left is already true when stop() returns,
        // stop() must have waited for the call to leave.
        QThread::msleep(50);
        leave.open();
    });
    handle->stop();
    QVERIFY(left.load());
    caller.join();
    releaser.join();
    // Afterwards nothing of the task reaches the owner: no call, and no end heard.
    QVERIFY(!handle->enterCall());
    handle->markEnded();
    QCOMPARE(heard.load(), 0);
    QVERIFY(handle->isKilled());
}

QTEST_MAIN(TasksTest)
#include "tasks_test.moc"
