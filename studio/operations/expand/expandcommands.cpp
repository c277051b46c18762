// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/expand/expandcommands.h"

#include "studio/operations/expand/tewizard.h"

namespace hb::studio {

ExpandCommands::ExpandCommands(OperationSetup setup) : m_operation(std::move(setup)) {}

ExpandCommands::~ExpandCommands() = default;

void ExpandCommands::start(Command, StudioContext &context)
{
    // A false mayOpen has already shown its box; nothing more is done.
    if (!m_operation.mayOpen(context.model()))
        return;
    // The wizard is made once, bound to this operation and the current model, and reused on every
    // later start.
    if (!m_wizard)
        m_wizard = std::make_unique<TeWizard>(m_operation, &context.model());
    m_wizard->showWizard();
}

} // namespace hb::studio
