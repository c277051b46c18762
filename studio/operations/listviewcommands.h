// SPDX-License-Identifier: GPL-3.0-or-later
// The contents list's four view styles and four sort keys, and the two toolbar buttons that step
// through them.
#pragma once

#include "studio/operations/operation.h"

namespace hb::studio {

class ListViewCommands : public Operation
{
public:
    std::vector<Command> commands() const override;
    void start(Command command, StudioContext &context) override;
};

} // namespace hb::studio
