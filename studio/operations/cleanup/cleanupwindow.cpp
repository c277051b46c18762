// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/cleanup/cleanupwindow.h"

#include "studio/operations/erase/erasewindow.h"
#include "studio/operations/erase/tferase.h"

#include <QWidget>

namespace hb::studio {

std::unique_ptr<CleanupCommand> makeCleanupCommand(QWidget *mainWindow)
{
    auto window = [mainWindow] {
        TfErase *w = eraseWindowOf(mainWindow);
        return w ? w : new TfErase(mainWindow);
    };
    CleanupWindowHooks hooks;
    hooks.begin = [window](const std::shared_ptr<engines::EngineProgress> &progress) {
        window()->begin(Cleanup::eraseType(), progress);
    };
    hooks.finish = [mainWindow] {
        if (TfErase *w = eraseWindowOf(mainWindow))
            w->finish();
    };
    auto command = std::make_unique<CleanupCommand>(std::move(hooks));
    CleanupCommand *raw = command.get();
    command->onStarted = [window, raw](const TaskHandle &task) {
        window()->watch(task, raw->lastProgress());
    };
    return command;
}

} // namespace hb::studio
