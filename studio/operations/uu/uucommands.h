// SPDX-License-Identifier: GPL-3.0-or-later
// "UUEncode Chosen Zip File..." and "UUDecode Encoded File...": the dialogs, then a UUThread or a
// DisUUE. The encode command needs a zip file selected in the tree: a zip file's node, a folder
// inside one, or a link; otherwise a box says so. The save dialog starts in the zip file's folder
// on its name with ".enc". The tasks still running when the operation goes are stopped first.
#pragma once

#include "studio/operations/operation.h"
#include "studio/core/taskregistry.h"

#include <QString>

#include <memory>
#include <vector>

namespace hb::studio {

class UuComponents;

class UuCommands : public Operation
{
public:
    UuCommands();
    ~UuCommands() override;
    std::vector<Command> commands() const override
    {
        return {Command::UUEncode, Command::UUDecode};
    }
    void start(Command command, StudioContext &context) override;

    // The zip file a tree node stands for: its own for a zip node or a link, its zip's for a
    // folder inside one; empty for any other node.
    static QString zipPathOf(const Neighborhood &model, const Node *node);

private:
    void encode(StudioContext &context);
    void decode(StudioContext &context);
    void keep(TaskHandle handle);

    std::shared_ptr<UuComponents> m_components;
    std::vector<TaskHandle> m_tasks;
};

} // namespace hb::studio
