// SPDX-License-Identifier: GPL-3.0-or-later
// Runs one engine job the one way every caller does: the list file is written (common/enginejob.h)
// into a new private file in the caller's folder, the engine is started with it and waited for
// without a time-out, and the list file is deleted on every path. Blocking: call it where waiting
// is allowed (a task's thread, or a quick dialog whose window is hidden).
#pragma once

#include "common/enginejob.h"
#include "platform/messagebox.h"

#include <QString>

#include <functional>

namespace hb::common {

struct EngineRun
{
    QString program;       // the engine, by its full path
    QString settingsFile;  // the settings argument; empty: none is passed (hbtester)
    QString listFolder;    // where the list file is made: the caller's own folder
    QString workingFolder; // the engine's working folder; empty: the caller's
    QString caption;       // of the box that names entries left out of the list
    // Shows that box; empty: platform::showMessageBox. (A task passes its own, which does nothing
    // once the task has been killed.)
    std::function<void(const platform::MessageBoxRequest &)> showBox;
};

struct EngineOutcome
{
    enum class Status {
        Ended,          // the engine ran and ended: see exitCode / signal
        NotStarted,     // it could not be started (error: errno)
        ListNotWritten, // no list file could be made or written (error: errno); nothing started
        NothingToDo,    // every entry was left out, or the job was empty; nothing started
    };
    Status status = Status::NothingToDo;
    int exitCode = -1; // Ended normally: the engine's exit code (0 done, 2 something failed)
    int signal = 0;    // Ended by a signal
    int error = 0;
    QString listFolder;  // where the list file was made
    QString listFile;    // where the list file was (deleted again)
    QStringList leftOut; // entries left out of the list, readable; already named in one box

    bool started() const { return status == Status::Ended; }
    // The engine ran, ended by itself and reported no failure.
    bool succeeded() const { return status == Status::Ended && signal == 0 && exitCode == 0; }
};

EngineOutcome runEngineJob(const EngineRun &run, const EngineJob &job);

// The caller's words for its engine, for the box that reports a failure.
struct EngineWords
{
    QString missingText;    // the engine cannot start ("Orvanta Zip Module missing. ...")
    QString missingCaption; // that box's caption; empty: the run's caption
    QString work;           // what was asked ("Compressing into \"/x/a.zip\"")
    QString engineName;     // "compression engine"
};

// Tells the user, in one box under the run's caption and through its box function, what went
// wrong: the engine could not start, the list could not be written, the engine reported a
// failure or was stopped by a signal (nothing when it succeeded or there was nothing to do: the
// names left out have had their box). Returns the exit code of a program that ran the job: 0 when
// the engine succeeded or there was nothing at all to do; the engine's own code when it reported
// a failure; 1 otherwise.
int reportEngineOutcome(const EngineRun &run, const EngineOutcome &outcome,
                        const EngineWords &words);

} // namespace hb::common
