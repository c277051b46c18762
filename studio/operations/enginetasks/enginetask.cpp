// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/enginetasks/enginetask.h"

namespace hb::studio {

EngineTask::EngineTask(QString displayName, common::EngineRun run, common::EngineJob job,
                       common::EngineWords words)
    : Task(std::move(displayName)), m_run(std::move(run)), m_job(std::move(job)),
      m_words(std::move(words))
{
    // The task object lives as long as its thread: the box function may refer to it.
    m_run.showBox = [this](const platform::MessageBoxRequest &box) { showBox(box); };
}

common::EngineOutcome EngineTask::runEngine()
{
    // The task's own copies of the run and the job are used.
    return common::runEngineJob(m_run, m_job);
}

bool EngineTask::reportUntold(const common::EngineOutcome &outcome)
{
    // A normal end without a signal is not reported, whatever the exit code, and neither is
    // NothingToDo. Every other outcome is reported, for example Ended with signal 9.
    if (outcome.status == common::EngineOutcome::Status::Ended && outcome.signal == 0)
        return false;
    if (outcome.status == common::EngineOutcome::Status::NothingToDo)
        return false;
    common::reportEngineOutcome(m_run, outcome, m_words);
    return true;
}

void EngineTask::reportAll(const common::EngineOutcome &outcome)
{
    // This reports even a normal end, leaving reportEngineOutcome to judge the exit code.
    common::reportEngineOutcome(m_run, outcome, m_words);
}

} // namespace hb::studio
