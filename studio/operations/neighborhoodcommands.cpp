// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/neighborhoodcommands.h"

#include "studio/core/neighborhood.h"

namespace hb::studio {

std::vector<Command> NeighborhoodCommands::commands() const
{
    return {Command::UpdateFavorites, Command::TreeRefreshNeighborhood, Command::OpenAllLinked,
            Command::TreeOpenAllLinked, Command::StopOpeningLinked};
}

bool NeighborhoodCommands::enabled(Command command, const StudioState &state) const
{
    // popupNode may be null, so each tree pop-up command checks for a node before reading its
    // kind.
    const Node *node = state.popupNode;
    switch (command) {
    case Command::UpdateFavorites:
        return !state.scanRunning;
    case Command::TreeRefreshNeighborhood:
        // Refreshing from the tree pop-up is allowed only on the favourites root, and only while
        // no scan runs.
        return !state.scanRunning && node && node->kind == NodeKind::FavoritesRoot;
    case Command::OpenAllLinked:
        return !state.readingAllLinks;
    case Command::TreeOpenAllLinked:
        // Opening the linked files from the tree is allowed only on the desktop, the favourites
        // root or a favourites folder, and only while no read of all links is running.
        return !state.readingAllLinks && node &&
               (node->kind == NodeKind::Desktop || node->kind == NodeKind::FavoritesRoot ||
                node->kind == NodeKind::FavoriteFolder);
    // StopOpeningLinked lands here, so it is never greyed.
    default:
        return true;
    }
}

void NeighborhoodCommands::start(Command command, StudioContext &context)
{
    Neighborhood &model = context.model();
    switch (command) {
    case Command::UpdateFavorites:
    case Command::TreeRefreshNeighborhood:
        // Both the menu entry and the pop-up entry run the same refresh.
        model.RefreshNeighborhood();
        break;
    case Command::OpenAllLinked:
        // The File menu command works on the selected node, while the pop-up command below works
        // on the node the pop-up was opened on.
        model.OpenAllLinkedFiles(model.selected());
        break;
    case Command::TreeOpenAllLinked:
        model.OpenAllLinkedFiles(context.state().popupNode);
        break;
    case Command::StopOpeningLinked:
        model.stopOpeningLinkedFiles();
        break;
    default:
        break;
    }
}

} // namespace hb::studio
