// SPDX-License-Identifier: GPL-3.0-or-later
// Moving in the tree: "Expand All" / "Collapse All" on the selected node, the tree pop-up's
// "Expand" / "Collapse" on its node, and "Back One Level".
#pragma once

#include "studio/operations/operation.h"

namespace hb::studio {

class TreeCommands : public Operation
{
public:
    std::vector<Command> commands() const override;
    void start(Command command, StudioContext &context) override;
};

} // namespace hb::studio
