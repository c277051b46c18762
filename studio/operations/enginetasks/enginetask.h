// SPDX-License-Identifier: GPL-3.0-or-later
// EngineTask: the part every task that starts an engine shares. The task holds copies of its run
// (program, settings file, list folder) and its job; it runs the job through the one engine-job
// protocol (common/enginerun.h) with its own box function, so a killed task shows nothing more.
#pragma once

#include "common/enginerun.h"
#include "studio/core/task.h"

namespace hb::studio {

class EngineTask : public Task
{
public:
    EngineTask(QString displayName, common::EngineRun run, common::EngineJob job,
               common::EngineWords words);

    const common::EngineRun &engineRun() const { return m_run; }
    const common::EngineJob &job() const { return m_job; }

protected:
    // Writes the list file, starts the engine, waits for it without a time-out, deletes the list
    // file. Entries left out of the list are named in one box.
    common::EngineOutcome runEngine();
    // What the engine cannot have told the user itself: it did not start ("... Module missing"),
    // no list file could be written, or it was stopped by a signal. An engine that ended by itself
    // has shown its own boxes. True when something was reported.
    bool reportUntold(const common::EngineOutcome &outcome);
    // Every failure, the engine's own exit code included (see common::reportEngineOutcome).
    void reportAll(const common::EngineOutcome &outcome);

private:
    common::EngineRun m_run;
    common::EngineJob m_job;
    common::EngineWords m_words;
};

} // namespace hb::studio
