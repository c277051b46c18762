// SPDX-License-Identifier: GPL-3.0-or-later
// The Studio program's own small commands, routed like every other: the user mode, the setup
// wizard, the two help commands, the maker's web and mail addresses, and the two about boxes.
#pragma once

#include "studio/operations/operation.h"

namespace hb::studio {

class Studio;

class StudioCommands : public Operation
{
public:
    explicit StudioCommands(Studio &studio) : m_studio(studio) {}
    std::vector<Command> commands() const override;
    void start(Command command, StudioContext &context) override;

private:
    Studio &m_studio;
};

} // namespace hb::studio
