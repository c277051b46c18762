// SPDX-License-Identifier: GPL-3.0-or-later
// Repair: the thread that tries to recover a damaged zip file in place with the zip library's
// repair (operation 3 with exactly FixFlag for First-Aid or FixHarderFlag for Surgery), after an
// optional safe copy beside it. Like every task it works on its own copies and touches windows
// only through synchronous calls, but it is not entered in the task list.
//
// The safe copy is the target's path + ".safecopy.zip"; when a file of that name exists it is
// kept and the copy is numbered (" (2)", " (3)" ... before the extension), so the only copy of an
// original is never replaced. It is written beside the target as a whole file, synced, and only
// then named (filetransfer.h). No safe copy, no repair: "Unable to make safe copy. Repair will not
// continue."
//
// The end says what happened: "Repair is complete. You can now inspect the recovery." only when
// the library answered 0; a target that does not exist, a file with nothing to recover and a
// cancel each get their own message, and say that the file was left as it was. (The library puts
// the repaired file in place only when it is complete, so every failure leaves the original.)
// RepairRunner starts one repair at a time: its Repair button is greyed while one runs.
#pragma once

#include "engines/frame/engineprogress.h"
#include "studio/core/task.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace hb::studio {

enum class RepairMethod { FirstAid, Surgery };

struct RepairSettings
{
    QString target;
    RepairMethod method = RepairMethod::FirstAid;
    bool safeCopy = true;
};

// How a repair ended.
struct RepairOutcome
{
    enum Kind {
        Repaired,       // the library answered 0
        SafeCopyFailed, // nothing was repaired
        Cancelled,
        Missing,      // the target does not exist
        NothingFound, // the library found no entry to recover (code 3)
        Failed,       // another code of the library
    };
    Kind kind = Failed;
    QString target;
    int returnCode = 0;
    QString safeCopy; // the safe copy made, when one was
};

// The end message of an outcome (text, and whether it is an error) for target.
QString repairEndText(const RepairOutcome &outcome, const QString &target);

// The progress window's part and the follow-up, run on the user-interface thread.
struct RepairHooks
{
    std::function<void()> showProgress;                  // show it and start its timer
    std::function<void(bool copying)> copyAnimation;     // copy (true) or find animation
    std::function<void()> hideProgress;                  // stop the timer and hide it
    std::function<void(const RepairOutcome &)> finished; // after the end message
    std::function<void()> runningChanged; // a repair began or ended (the Repair buttons)
};

class RepairRunner
{
public:
    explicit RepairRunner(QStringList libraryFolders = {});

    RepairHooks hooks;

    // Starts a repair with a copy of settings; false (nothing started) while one runs.
    bool start(const RepairSettings &settings);
    bool running() const { return m_running.load() > 0; }
    // The latest repair's shared state: the target (upper text), the status (lower text), the
    // overall percent and the cancel flag.
    const std::shared_ptr<engines::EngineProgress> &progress() const { return m_progress; }
    const TaskHandle &lastThread() const { return m_last; }

    // Whether any repair runs in this process (studiodrive waits for it as for the tasks).
    static bool anyRunning();

private:
    friend class Repair;
    void ended();

    QStringList m_folders;
    std::shared_ptr<engines::EngineProgress> m_progress;
    std::atomic<int> m_running{0};
    TaskHandle m_last;
};

} // namespace hb::studio
