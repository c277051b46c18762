// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/repair/repair.h"

#include "common/zipfile.h"
#include "platform/filenames.h"
#include "studio/operations/files/filetransfer.h"
#include "studio/operations/files/libraryfolders.h"

#include <QCoreApplication>

namespace hb::studio {

namespace {

const QString kCaption = QStringLiteral("Orvanta Repair");
const QString kWaiting = QStringLiteral("Waiting: ");
// This counts the repairs running in the whole process, across every RepairRunner, which is what
// anyRunning reads.
std::atomic<int> g_running{0};

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

QString methodStatus(RepairMethod method)
{
    return method == RepairMethod::Surgery ? QStringLiteral("Performing Surgery")
                                           : QStringLiteral("Applying First-Aid");
}

} // namespace

QString repairEndText(const RepairOutcome &outcome, const QString &target)
{
    // Repaired and SafeCopyFailed return at once, so only the other outcomes get the note about a
    // kept safe copy.
    QString text;
    switch (outcome.kind) {
    case RepairOutcome::Repaired:
        return QStringLiteral("Repair is complete. You can now inspect the recovery.");
    case RepairOutcome::SafeCopyFailed:
        return QStringLiteral("Unable to make safe copy. Repair will not continue.");
    case RepairOutcome::Cancelled:
        text = QStringLiteral("Repair was cancelled. The zip file ") + quoted(target) +
               QStringLiteral(" was left as it was.");
        break;
    case RepairOutcome::Missing:
        text = QStringLiteral("Nothing was repaired: the zip file ") + quoted(target) +
               QStringLiteral(" does not exist.");
        break;
    case RepairOutcome::NothingFound:
        text = QStringLiteral("No files could be recovered from ") + quoted(target) +
               QStringLiteral(". It was left as it was.");
        break;
    case RepairOutcome::Failed:
        text = QStringLiteral("The repair did not complete (the zip library answered ") +
               QString::number(outcome.returnCode) + QStringLiteral("). The zip file ") +
               quoted(target) + QStringLiteral(" was left as it was.");
        break;
    }
    if (!outcome.safeCopy.isEmpty())
        text += QStringLiteral("\nThe safe copy ") + quoted(outcome.safeCopy) +
                QStringLiteral(" was kept.");
    return text;
}

// The thread itself.
class Repair : public Task
{
public:
    Repair(RepairRunner *runner, RepairSettings settings)
        : Task(QStringLiteral("Repair")), m_runner(runner), m_settings(std::move(settings)),
          m_progress(runner->progress()), m_hooks(runner->hooks)
    {
    }

protected:
    // Not entered in the task list.
    bool registersAtStart() const override { return false; }

    void run() override
    {
        // Its destructor calls ended() on every way out of run, so the runner's count always
        // drops, and it does so after the finished hook.
        struct End
        {
            RepairRunner *runner;
            ~End() { runner->ended(); }
        } end{m_runner};
        call(m_hooks.showProgress);
        m_progress->setUpperText(m_settings.target);
        RepairOutcome outcome = work();
        call(m_hooks.hideProgress);
        // The icon follows the outcome: information for Repaired or Cancelled, a warning for
        // NothingFound, an error for everything else.
        showBox(repairEndText(outcome, m_settings.target), kCaption,
                outcome.kind == RepairOutcome::Repaired || outcome.kind == RepairOutcome::Cancelled
                    ? platform::MsgIcon::Information
                : outcome.kind == RepairOutcome::NothingFound ? platform::MsgIcon::Warning
                                                              : platform::MsgIcon::Error);
        if (m_hooks.finished)
            synchronize([&] { m_hooks.finished(outcome); });
    }

private:
    // A hook is optional; when one is set it runs synchronously on the user-interface thread.
    void call(const std::function<void()> &fn)
    {
        if (fn)
            synchronize(fn);
    }
    bool cancelled() const { return m_progress->cancel.load(); }
    void status(const QString &text) { m_progress->setLowerText(text); }

    RepairOutcome work()
    {
        // The outcome starts as Cancelled, so each early return caused by a cancel needs no
        // further assignment.
        RepairOutcome outcome;
        outcome.target = m_settings.target;
        outcome.kind = RepairOutcome::Cancelled;
        if (cancelled())
            return outcome;
        if (m_settings.safeCopy) {
            status(QStringLiteral("Making safe copy"));
            if (m_hooks.copyAnimation)
                synchronize([this] { m_hooks.copyAnimation(true); });
            TransferRequest copy;
            copy.source = m_settings.target;
            copy.target = m_settings.target + QStringLiteral(".safecopy.zip");
            // When a file of the copy's name exists, the copy gets a new name instead of replacing
            // it, so outcome.safeCopy takes the name actually written (r.written).
            copy.existing = ExistingTarget::NewName;
            const TransferResult r = transferFile(copy, [this](const TransferProgress &p) {
                // The callback returns false once the cancel flag is set, which stops the copy;
                // while the copy waits for the target, the status shows which file it is waiting
                // on.
                status(p.waiting ? kWaiting + m_settings.target
                                 : QStringLiteral("Making safe copy"));
                return !cancelled();
            });
            if (r.status == TransferResult::Cancelled)
                return outcome;
            if (!r.ok()) {
                outcome.kind = RepairOutcome::SafeCopyFailed;
                return outcome;
            }
            outcome.safeCopy = r.written;
            status(QStringLiteral("Safe copy made"));
            if (m_hooks.copyAnimation)
                synchronize([this] { m_hooks.copyAnimation(false); });
        }
        const QString doing = methodStatus(m_settings.method);
        status(doing);
        // The cancel is checked once more after the copy, so a cancel made during the copy never
        // starts the library's repair.
        if (cancelled())
            return outcome;
        std::unique_ptr<TZipFile> zip = makeZipWriter(m_runner->m_folders);
        zip->lpszZipFile = m_settings.target;
        zip->Options = m_settings.method == RepairMethod::Surgery ? TZipFile::FixHarderFlag
                                                                  : TZipFile::FixFlag;
        // Both callbacks pass the shared cancel flag back to the library, and the percent feeds
        // the progress window's overall bar.
        zip->OnMajorCallback = [this](const QString &, int percent) {
            m_progress->setOverallPercent(percent);
            return cancelled();
        };
        zip->OnMinorCallback = [this, doing](const QString &item, int) {
            // Library items that begin with the waiting prefix are shown as they are; every other
            // item shows the method's own status instead.
            status(item.startsWith(kWaiting) ? item : doing);
            return cancelled();
        };
        zip->OnMessageCallback = [](int number, int, qint64, qint64, QString &, QString &title,
                                    int &) {
            // The per-entry line is no box; the rest are shown under the repair's title.
            if (number == HB_MSG_ITEM)
                return 1;
            title = QStringLiteral("Orvanta Zip Repair");
            return 0;
        };
        zip->Run(HB_OP_ADD_EXISTING);
        outcome.returnCode = zip->returnCode();
        switch (outcome.returnCode) {
        case HB_ZE_OK:
            outcome.kind = RepairOutcome::Repaired;
            break;
        case HB_ZE_ABORT:
            outcome.kind = RepairOutcome::Cancelled;
            break;
        case HB_ZE_FORM:
            outcome.kind = RepairOutcome::NothingFound;
            break;
        default:
            // For any other code, the target's existence decides between Missing and Failed.
            outcome.kind = platform::fileStatus(m_settings.target).exists ? RepairOutcome::Failed
                                                                          : RepairOutcome::Missing;
            break;
        }
        return outcome;
    }

    RepairRunner *m_runner;
    RepairSettings m_settings;
    std::shared_ptr<engines::EngineProgress> m_progress;
    RepairHooks m_hooks;
};

RepairRunner::RepairRunner(QStringList libraryFolders)
    : m_folders(std::move(libraryFolders)), m_progress(std::make_shared<engines::EngineProgress>())
{
}

bool RepairRunner::start(const RepairSettings &settings)
{
    if (running())
        return false;
    // Both counters rise before the thread starts, so running() is already true when
    // runningChanged greys the buttons.
    ++m_running;
    ++g_running;
    // The shared state belongs to this repair: a fresh one, so nothing of an earlier one is
    // shown or cancelled.
    m_progress = std::make_shared<engines::EngineProgress>();
    if (hooks.runningChanged)
        hooks.runningChanged();
    m_last = Task::start(std::make_unique<Repair>(this, settings));
    return true;
}

// This runs on the repair's thread, so runningChanged is queued to the application object rather
// than called directly.
void RepairRunner::ended()
{
    --m_running;
    --g_running;
    if (hooks.runningChanged)
        QMetaObject::invokeMethod(qApp, hooks.runningChanged, Qt::QueuedConnection);
}

bool RepairRunner::anyRunning()
{
    return g_running.load() > 0;
}

} // namespace hb::studio
