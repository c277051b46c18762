// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/app/studiocommands.h"

#include "studio/app/aboutbox.h"
#include "studio/app/studio.h"

namespace hb::studio {

// The commands this operation answers. The dispatcher routes each of them to start below, so a
// command added here also needs a case in the switch there.
std::vector<Command> StudioCommands::commands() const
{
    return {Command::ChangeUserMode,     Command::SetupWizard,     Command::HelpOldStyle,
            Command::HelpWebHelp,        Command::OrvantaOnTheWeb, Command::UpgradeToNewest,
            Command::PartnershipProgram, Command::EmailComments,   Command::About,
            Command::AboutSystem};
}

void StudioCommands::start(Command command, StudioContext &)
{
    // The installation folder is read once. It is the prefix of the wizard and help paths and the
    // second argument of every openTarget call. Paths are built by plain concatenation, so the
    // folder text must already end with its separator.
    const QString folder = m_studio.studioFolder();
    switch (command) {
    case Command::ChangeUserMode:
        m_studio.changeUserMode();
        break;
    case Command::SetupWizard:
        // A failure to start is not reported.
        m_studio.startProgram(folder + QStringLiteral("hbwizard"), {QStringLiteral("$RELAUNCH$")});
        break;
    case Command::HelpOldStyle:
    case Command::HelpWebHelp:
        // Both help commands open the installation's HTML guide.
        m_studio.openTarget(folder + QStringLiteral("hbstudio.html"), folder);
        break;
    case Command::OrvantaOnTheWeb:
        m_studio.openTarget(webHomeAddress(), folder);
        break;
    case Command::UpgradeToNewest:
        m_studio.openTarget(webUpgradeAddress(), folder);
        break;
    case Command::PartnershipProgram:
        m_studio.openTarget(webPartnershipAddress(), folder);
        break;
    case Command::EmailComments:
        m_studio.openTarget(mailAddress(), folder);
        break;
    case Command::About:
        m_studio.showAbout();
        break;
    case Command::AboutSystem:
        showAboutSystem();
        break;
    // Commands not returned by commands() land here and do nothing.
    default:
        break;
    }
}

} // namespace hb::studio
