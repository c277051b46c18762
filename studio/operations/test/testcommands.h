// SPDX-License-Identifier: GPL-3.0-or-later
// TestCommands: "Test Selected Files", routed like every command. There is no dialog: the zip
// list (every open zip file with chosen items, each once, in opening order) is taken from the
// model at once and a ZipTest task tests those zip files as wholes.
#pragma once

#include "studio/operations/enginetasks/operationsetup.h"
#include "studio/operations/enginetasks/taskkeeper.h"
#include "studio/operations/operation.h"

#include <functional>

namespace hb::studio {

class TestCommands : public Operation
{
public:
    explicit TestCommands(OperationSetup setup) : m_setup(std::move(setup)) {}

    std::vector<Command> commands() const override { return {Command::TestSelected}; }
    void start(Command command, StudioContext &context) override;

    // Starts the task; tests replace it.
    std::function<void(const QStringList &zipFiles)> startTask;
    // The tasks this command started that have not ended yet.
    int runningTasks() { return m_tasks.running(); }

private:
    OperationSetup m_setup;
    TaskKeeper m_tasks;
};

} // namespace hb::studio
