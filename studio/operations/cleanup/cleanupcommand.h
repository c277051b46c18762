// SPDX-License-Identifier: GPL-3.0-or-later
// "Delete Temporary Files" (menu) and the tool button "Erase temporary files": an Erase task every
// time, each with its own progress state (a Cancel in the window reaches only the task it shows).
#pragma once

#include "studio/operations/cleanup/cleanuptask.h"
#include "studio/operations/enginetasks/taskkeeper.h"
#include "studio/operations/operation.h"

namespace hb::studio {

class CleanupCommand : public Operation
{
public:
    explicit CleanupCommand(CleanupWindowHooks window) : m_window(std::move(window)) {}

    std::vector<Command> commands() const override { return {Command::DeleteTemporary}; }
    void start(Command command, StudioContext &context) override;
    // The start without a context (the clean-up at start-up).
    TaskHandle startCleanup();

    const std::shared_ptr<engines::EngineProgress> &lastProgress() const { return m_progress; }
    std::function<void(const TaskHandle &)> onStarted;

private:
    CleanupWindowHooks m_window;
    TaskKeeper m_keeper;
    std::shared_ptr<engines::EngineProgress> m_progress;
};

} // namespace hb::studio
