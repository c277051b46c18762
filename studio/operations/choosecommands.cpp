// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/choosecommands.h"

#include "studio/core/neighborhood.h"

namespace hb::studio {

std::vector<Command> ChooseCommands::commands() const
{
    return {Command::SelectAll,       Command::UnselectAll,   Command::TreeSelectAll,
            Command::TreeUnselectAll, Command::ListSelectAll, Command::ListDeselectAll};
}

bool ChooseCommands::enabled(Command command, const StudioState &state) const
{
    if (command != Command::TreeSelectAll && command != Command::TreeUnselectAll)
        return true;
    const Node *node = state.popupNode;
    return node && (node->kind == NodeKind::MyZipFiles || node->kind == NodeKind::FavoritesRoot ||
                    node->kind == NodeKind::FavoriteFolder);
}

void ChooseCommands::start(Command command, StudioContext &context)
{
    Neighborhood &model = context.model();
    switch (command) {
    case Command::SelectAll:
        model.chooseGroup(model.selected(), true);
        break;
    case Command::UnselectAll:
        model.chooseGroup(model.selected(), false);
        break;
    case Command::TreeSelectAll:
        model.chooseGroup(context.state().popupNode, true);
        break;
    case Command::TreeUnselectAll:
        model.chooseGroup(context.state().popupNode, false);
        break;
    case Command::ListSelectAll:
        model.chooseSelectedFolder(true);
        break;
    case Command::ListDeselectAll:
        model.chooseSelectedFolder(false);
        break;
    default:
        break;
    }
}

} // namespace hb::studio
