// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/treecommands.h"

#include "studio/core/neighborhood.h"

namespace hb::studio {

std::vector<Command> TreeCommands::commands() const
{
    return {Command::ExpandAll, Command::CollapseAll, Command::TreeExpand, Command::TreeCollapse,
            Command::BackOneLevel};
}

// Expand All and Collapse All act on the model's selected node, while the pop-up's Expand and
// Collapse act on state().popupNode.
void TreeCommands::start(Command command, StudioContext &context)
{
    Neighborhood &model = context.model();
    switch (command) {
    case Command::ExpandAll:
        model.setExpandedBelow(model.selected(), true);
        break;
    case Command::CollapseAll:
        model.setExpandedBelow(model.selected(), false);
        break;
    case Command::TreeExpand:
        model.setExpandedBelow(context.state().popupNode, true);
        break;
    case Command::TreeCollapse:
        model.setExpandedBelow(context.state().popupNode, false);
        break;
    // Moves up only when the selected node is still in the model and is not the desktop. Otherwise
    // Back One Level does nothing.
    case Command::BackOneLevel:
        if (Node *node = model.selected(); model.contains(node) && node != model.desktop())
            model.select(node->parent);
        break;
    default:
        break;
    }
}

} // namespace hb::studio
