// SPDX-License-Identifier: GPL-3.0-or-later
// OperationRouter: the one place every command, drop and activation of the main window goes
// through. A command no operation has registered for is shown greyed: what is not built yet needs
// no list of its own. The commands that change zip files are greyed together while a task holds
// the zip-command lock, whatever their operation says.
#pragma once

#include "studio/operations/activation.h"
#include "studio/operations/dropping.h"
#include "studio/operations/operation.h"

#include <array>
#include <memory>
#include <vector>

namespace hb::studio {

class OperationRouter
{
public:
    // A router with the operations of the main window body (tree, list, choosing, favourites,
    // drops, activations).
    OperationRouter();
    ~OperationRouter();
    OperationRouter(const OperationRouter &) = delete;
    OperationRouter &operator=(const OperationRouter &) = delete;

    // Routes the operation's commands to it (a later registration of a command wins).
    void add(std::unique_ptr<Operation> operation);
    bool handles(Command command) const;
    bool enabled(Command command, const StudioState &state) const;
    // Runs the command when it is handled and enabled now; false otherwise.
    bool start(Command command, StudioContext &context);

    // Files dropped on the tree, and on the contents list.
    void dropOnTree(const QStringList &paths, StudioContext &context);
    void dropOnList(const QStringList &paths, StudioContext &context);
    // A row of the contents list activated (double click, or single click in web style).
    void activate(const Activation &activation, StudioContext &context);

    // The commands that change zip files.
    static bool changesZipFiles(Command command);

private:
    std::vector<std::unique_ptr<Operation>> m_operations;
    std::array<Operation *, size_t(Command::Count)> m_routes{};
    Dropping m_dropping;
    Activating m_activating;
};

} // namespace hb::studio
