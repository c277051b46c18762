// SPDX-License-Identifier: GPL-3.0-or-later
// "Repair Zip File...", the toolbar buttons "Repair Zip" and "Repair chosen zip file": the repair
// wizard, with the selected zip file's path as its target. Greyed while a repair runs.
#pragma once

#include "studio/operations/operation.h"
#include "studio/operations/repair/repair.h"

#include <functional>

namespace hb::studio {

class RepairCommand : public Operation
{
public:
    // showWizard gets the selected zip file's path, or an empty text to keep the wizard's own.
    RepairCommand(const RepairRunner &runner, std::function<void(const QString &)> showWizard);

    std::vector<Command> commands() const override;
    bool enabled(Command command, const StudioState &state) const override;
    void start(Command command, StudioContext &context) override;

private:
    const RepairRunner &m_runner;
    std::function<void(const QString &)> m_showWizard;
};

} // namespace hb::studio
