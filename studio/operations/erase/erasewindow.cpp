// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/erase/erasewindow.h"

#include "studio/operations/erase/tferase.h"

#include <QWidget>

namespace hb::studio {

TfErase *eraseWindowOf(QWidget *mainWindow)
{
    // Only a direct child named "TfErase" counts; with no main window there is none.
    return mainWindow ? mainWindow->findChild<TfErase *>(QStringLiteral("TfErase"),
                                                         Qt::FindDirectChildrenOnly)
                      : nullptr;
}

namespace {

TfErase *windowFor(QWidget *mainWindow)
{
    TfErase *window = eraseWindowOf(mainWindow);
    // The window is made on first need as a child of mainWindow, which then owns it; later calls
    // find the same one.
    return window ? window : new TfErase(mainWindow);
}

} // namespace

std::unique_ptr<EraseCommand> makeEraseCommand(QWidget *mainWindow, QStringList libraryFolders)
{
    EraseWindowHooks hooks;
    hooks.begin = [mainWindow](const std::shared_ptr<engines::EngineProgress> &progress) {
        windowFor(mainWindow)->begin(ZipErase::taskName(), progress);
    };
    hooks.finish = [mainWindow] {
        // finish never makes a window: when none exists there is nothing to hide.
        if (TfErase *window = eraseWindowOf(mainWindow))
            window->finish();
    };
    auto command = std::make_unique<EraseCommand>(std::move(libraryFolders), std::move(hooks));
    // The raw pointer lets onStarted read the command's lastProgress; the lambda is stored in that
    // command, so it does not outlive it.
    EraseCommand *raw = command.get();
    command->onStarted = [mainWindow, raw](const TaskHandle &task) {
        windowFor(mainWindow)->watch(task, raw->lastProgress());
    };
    return command;
}

} // namespace hb::studio
