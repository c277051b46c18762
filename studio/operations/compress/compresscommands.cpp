// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/compress/compresscommands.h"

#include "studio/operations/compress/tcwizard.h"

namespace hb::studio {

CompressCommands::CompressCommands(OperationSetup setup) : m_operation(std::move(setup)) {}

CompressCommands::~CompressCommands() = default;

std::vector<Command> CompressCommands::commands() const
{
    return {Command::CreateNewFile, Command::IntoSelectedFile};
}

void CompressCommands::start(Command command, StudioContext &context)
{
    const bool chosen = command == Command::CreateNewFile
                            ? m_operation.chooseNewZip(context.dialogParent())
                            : m_operation.chooseSelectedZip(context.model());
    if (chosen)
        showWizard(context);
}

void CompressCommands::takeDrop(const CompressDrop &drop, StudioContext &context)
{
    m_operation.takeDrop(drop);
    showWizard(context);
}

void CompressCommands::showWizard(StudioContext &context)
{
    if (!m_wizard)
        m_wizard = std::make_unique<TcWizard>(m_operation, &context.model());
    m_wizard->showWizard();
}

} // namespace hb::studio
