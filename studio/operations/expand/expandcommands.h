// SPDX-License-Identifier: GPL-3.0-or-later
// ExpandCommands: "Unzip" / "All Selected Files...", routed like every command. With nothing
// chosen in any open zip file the user is told so; otherwise the expand wizard is shown (made on
// first use, modeless).
#pragma once

#include "studio/operations/expand/expandoperation.h"
#include "studio/operations/operation.h"

#include <memory>

namespace hb::studio {

class TeWizard;

class ExpandCommands : public Operation
{
public:
    explicit ExpandCommands(OperationSetup setup);
    ~ExpandCommands() override;

    std::vector<Command> commands() const override { return {Command::UnzipSelected}; }
    void start(Command command, StudioContext &context) override;

    ExpandOperation &operation() { return m_operation; }
    TeWizard *wizard() const { return m_wizard.get(); }

private:
    ExpandOperation m_operation;
    std::unique_ptr<TeWizard> m_wizard;
};

} // namespace hb::studio
