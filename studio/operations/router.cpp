// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/router.h"

#include "studio/operations/choosecommands.h"
#include "studio/operations/listviewcommands.h"
#include "studio/operations/neighborhoodcommands.h"
#include "studio/operations/sessioncommands.h"
#include "studio/operations/treecommands.h"

namespace hb::studio {

// Registration order matters: a command listed by two of these operations is routed to the one
// added later.
OperationRouter::OperationRouter()
{
    add(std::make_unique<NeighborhoodCommands>());
    add(std::make_unique<TreeCommands>());
    add(std::make_unique<ChooseCommands>());
    add(std::make_unique<ListViewCommands>());
    add(std::make_unique<SessionCommands>());
}

OperationRouter::~OperationRouter() = default;

// Each command the operation lists gets the operation's pointer in its table slot, overwriting any
// earlier route. The vector then owns the operation, so the raw pointers stay valid for the
// router's life.
void OperationRouter::add(std::unique_ptr<Operation> operation)
{
    for (Command c : operation->commands())
        m_routes[size_t(c)] = operation.get();
    m_operations.push_back(std::move(operation));
}

bool OperationRouter::handles(Command command) const
{
    return m_routes[size_t(command)] != nullptr;
}

// Exactly four commands count as changing zip files; every other command ignores the zip-command
// lock.
bool OperationRouter::changesZipFiles(Command command)
{
    switch (command) {
    case Command::CreateNewFile:
    case Command::IntoSelectedFile:
    case Command::EraseSelected:
    case Command::RepairZip:
        return true;
    default:
        return false;
    }
}

// Checks run in order: an unrouted command is disabled; a zip-changing command is disabled while
// state.zipCommandsEnabled is false; only then does the operation decide.
bool OperationRouter::enabled(Command command, const StudioState &state) const
{
    const Operation *operation = m_routes[size_t(command)];
    if (!operation)
        return false;
    if (changesZipFiles(command) && !state.zipCommandsEnabled)
        return false;
    return operation->enabled(command, state);
}

// Enabled is checked again against the context's current state, so a menu entry that went stale
// since it was greyed or enabled cannot start the command.
bool OperationRouter::start(Command command, StudioContext &context)
{
    if (!enabled(command, context.state()))
        return false;
    m_routes[size_t(command)]->start(command, context);
    return true;
}

// Drops and activations skip the route table and go to the fixed Dropping and Activating members.
void OperationRouter::dropOnTree(const QStringList &paths, StudioContext &context)
{
    m_dropping.dropOnTree(paths, context);
}

void OperationRouter::dropOnList(const QStringList &paths, StudioContext &context)
{
    m_dropping.dropOnList(paths, context);
}

void OperationRouter::activate(const Activation &activation, StudioContext &context)
{
    m_activating.activate(activation, context);
}

} // namespace hb::studio
