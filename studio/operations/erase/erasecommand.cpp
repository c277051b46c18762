// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/erase/erasecommand.h"

#include "platform/messagebox.h"
#include "studio/core/neighborhood.h"

namespace hb::studio {

EraseCommand::EraseCommand(QStringList libraryFolders, EraseWindowHooks window)
    : m_folders(std::move(libraryFolders)), m_window(std::move(window))
{
}

std::vector<Command> EraseCommand::commands() const
{
    return {Command::EraseSelected};
}

void EraseCommand::start(Command, StudioContext &context)
{
    using platform::MsgButton;
    // Any answer but Yes, including closing the box, ends the command before anything is read or
    // greyed.
    if (platform::messageBox(QStringLiteral("Are you sure you want to erase all selected files?\r"
                                            "This process will irreversibly change the involved "
                                            "zip files."),
                             QStringLiteral("Orvanta Erase"), platform::MsgIcon::Warning,
                             {MsgButton::Yes, MsgButton::No}) != MsgButton::Yes)
        return;
    Neighborhood &model = context.model();
    // The jobs come from the model's open records at this moment; a later change of the choice
    // does not reach the task.
    std::vector<EraseJob> jobs = buildEraseJobs(model.openRecords());
    if (jobs.empty())
        return; // nothing chosen: nothing to change
    // Greyed before the task exists; the task gives them back however it ends.
    DisableZipCommands();
    // A fresh progress state for each start replaces the previous one, so lastProgress belongs to
    // m_last, the task just started.
    m_progress = std::make_shared<engines::EngineProgress>();
    m_last = Task::start(
        std::make_unique<ZipErase>(std::move(jobs), m_progress, m_folders, &model, m_window));
    // onStarted runs after m_last and m_progress are set, so a listener reading lastProgress sees
    // this task's state.
    if (onStarted)
        onStarted(m_last);
}

} // namespace hb::studio
