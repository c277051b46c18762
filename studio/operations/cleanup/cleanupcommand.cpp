// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/cleanup/cleanupcommand.h"

#include "studio/core/neighborhood.h"

namespace hb::studio {

void CleanupCommand::start(Command, StudioContext &)
{
    startCleanup();
}

TaskHandle CleanupCommand::startCleanup()
{
    m_progress = std::make_shared<engines::EngineProgress>();
    TaskHandle task = Task::start(std::make_unique<Cleanup>(harbixFolder(), m_window, m_progress));
    m_keeper.keep(task);
    if (onStarted)
        onStarted(task);
    return task;
}

} // namespace hb::studio
