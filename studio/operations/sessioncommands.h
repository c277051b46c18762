// SPDX-License-Identifier: GPL-3.0-or-later
// The Studio session: "Task List..." and "Terminate!".
#pragma once

#include "studio/operations/operation.h"

namespace hb::studio {

class SessionCommands : public Operation
{
public:
    std::vector<Command> commands() const override;
    void start(Command command, StudioContext &context) override;
};

} // namespace hb::studio
