// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/repair/repaircommand.h"

#include "studio/core/neighborhood.h"
#include "studio/operations/files/filecommands.h"

namespace hb::studio {

RepairCommand::RepairCommand(const RepairRunner &runner,
                             std::function<void(const QString &)> showWizard)
    : m_runner(runner), m_showWizard(std::move(showWizard))
{
}

std::vector<Command> RepairCommand::commands() const
{
    return {Command::RepairZip};
}

bool RepairCommand::enabled(Command, const StudioState &) const
{
    return !m_runner.running();
}

void RepairCommand::start(Command, StudioContext &context)
{
    Neighborhood &model = context.model();
    if (!m_showWizard)
        return;
    // The selected zip file; else the one that could not be read last, which an open through the
    // file dialog leaves in no node.
    const QString selected = zipPathOfNode(model, model.selected());
    m_showWizard(selected.isEmpty() ? model.lastUnreadable() : selected);
}

} // namespace hb::studio
