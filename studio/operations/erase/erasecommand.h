// SPDX-License-Identifier: GPL-3.0-or-later
// "Erase Selected Files" (menu) and the toolbar button "Delete all chosen files in all open zip
// files": after the question, the zip-changing commands are greyed at once (a quick second click
// finds them greyed) and a ZipErase task is started with what is chosen now.
#pragma once

#include "engines/frame/engineprogress.h"
#include "studio/core/taskregistry.h"
#include "studio/operations/erase/ziperase.h"
#include "studio/operations/operation.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace hb::studio {

class EraseCommand : public Operation
{
public:
    // window: the erase window's part. Each task gets its own progress state.
    EraseCommand(QStringList libraryFolders, EraseWindowHooks window);

    std::vector<Command> commands() const override;
    void start(Command command, StudioContext &context) override;

    // The task started last and its progress state (the window, tests).
    const TaskHandle &lastTask() const { return m_last; }
    const std::shared_ptr<engines::EngineProgress> &lastProgress() const { return m_progress; }
    // Hears each task started (the window watches its end: a killed task's own calls do nothing).
    std::function<void(const TaskHandle &)> onStarted;

private:
    QStringList m_folders;
    EraseWindowHooks m_window;
    std::shared_ptr<engines::EngineProgress> m_progress;
    TaskHandle m_last;
};

} // namespace hb::studio
