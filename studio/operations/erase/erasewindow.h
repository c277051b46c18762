// SPDX-License-Identifier: GPL-3.0-or-later
// The erase command with its window, as the Studio registers it: TfErase is made on first use,
// shown by each task and hidden when the task ends, however it ends.
#pragma once

#include "studio/operations/erase/erasecommand.h"

#include <QStringList>

#include <memory>

class QWidget;

namespace hb::studio {

class TfErase;

// mainWindow owns the window (a child of it, made on first use).
std::unique_ptr<EraseCommand> makeEraseCommand(QWidget *mainWindow, QStringList libraryFolders);

// The erase window of that command, once made (tests, screenshots).
TfErase *eraseWindowOf(QWidget *mainWindow);

} // namespace hb::studio
