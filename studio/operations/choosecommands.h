// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing whole groups and folders: "Select All" / "Unselect All" of the View menu on the
// selected node and of the tree pop-up on its node (enabled on "My Zip Files", the favourites root
// and favourite folders), and the list pop-up's "Select All" / "Deselect All" on the folder shown.
#pragma once

#include "studio/operations/operation.h"

namespace hb::studio {

class ChooseCommands : public Operation
{
public:
    std::vector<Command> commands() const override;
    bool enabled(Command command, const StudioState &state) const override;
    void start(Command command, StudioContext &context) override;
};

} // namespace hb::studio
