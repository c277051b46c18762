// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/search/searchcommands.h"

#include "studio/core/neighborhood.h"
#include "studio/search/settings/tfsettings.h"
#include "studio/search/tfsearch.h"

namespace hb::studio {

SearchCommands::SearchCommands() = default;
SearchCommands::~SearchCommands() = default;

void SearchCommands::start(Command, StudioContext &context)
{
    // The window is made on the first call and kept, so later calls only show, raise and activate
    // it and its search state stays between uses; qobject_cast gives a null parent when the dialog
    // parent is not a QWidget.
    if (!m_window)
        m_window = std::make_unique<TfSearch>(context.model(),
                                              qobject_cast<QWidget *>(context.dialogParent()));
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool SettingsCommands::enabled(Command command, const StudioState &state) const
{
    // Neighborhood settings are enabled only when the pop-up was opened on the favourites root;
    // the other command here is always enabled.
    if (command == Command::TreeNeighborhoodSettings)
        return state.popupNode && state.popupNode->kind == NodeKind::FavoritesRoot;
    return true;
}

void SettingsCommands::start(Command command, StudioContext &)
{
    if (command == Command::TreeNeighborhoodSettings)
        m_settings.showNeighborhoodSettings();
    else
        m_settings.showSettings();
}

} // namespace hb::studio
