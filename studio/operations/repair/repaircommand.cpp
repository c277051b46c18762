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
    if (m_showWizard)
        m_showWizard(zipPathOfNode(model, model.selected()));
}

} // namespace hb::studio
