// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/sessioncommands.h"

namespace hb::studio {

std::vector<Command> SessionCommands::commands() const
{
    return {Command::TaskList, Command::Terminate};
}

// Any command other than these two does nothing here.
void SessionCommands::start(Command command, StudioContext &context)
{
    if (command == Command::TaskList)
        context.showTaskList();
    else if (command == Command::Terminate)
        context.terminateStudio();
}

} // namespace hb::studio
