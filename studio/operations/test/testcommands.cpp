// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/test/testcommands.h"

#include "studio/core/neighborhood.h"
#include "studio/operations/test/ziptesttask.h"

namespace hb::studio {

// The chosen zip list is taken from the model before anything starts. When startTask is set, it
// gets the list and no task runs. Otherwise a ZipTest is kept in m_tasks. An empty list is still
// passed on, and the task reports it.
void TestCommands::start(Command, StudioContext &context)
{
    const QStringList zipFiles = context.model().BuildChosenZipList();
    if (startTask) {
        startTask(zipFiles);
        return;
    }
    m_tasks.keep(Task::start(
        std::make_unique<ZipTest>(engineRun(m_setup.engines.testEngine, {}, m_setup.studioFolder,
                                            QStringLiteral("Orvanta Zip Test")),
                                  zipFiles)));
}

} // namespace hb::studio
