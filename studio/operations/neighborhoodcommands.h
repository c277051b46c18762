// SPDX-License-Identifier: GPL-3.0-or-later
// The favourites and the linked zip files: "Update Favorites" and the tree pop-up's "Refresh
// Neighborhood" (greyed while a scan runs; the pop-up's only on the favourites root), "Open All
// Linked Files" from the File menu and the tree pop-up, and "Stop Opening Linked Files".
#pragma once

#include "studio/operations/operation.h"

namespace hb::studio {

class NeighborhoodCommands : public Operation
{
public:
    std::vector<Command> commands() const override;
    bool enabled(Command command, const StudioState &state) const override;
    void start(Command command, StudioContext &context) override;
};

} // namespace hb::studio
