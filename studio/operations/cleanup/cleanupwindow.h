// SPDX-License-Identifier: GPL-3.0-or-later
// The clean-up command with the erase window, as the Studio registers it: the one TfErase of the
// main window (made on first use) shows the clean-up with its own EraseType, and is hidden when
// the task ends however it ends.
#pragma once

#include "studio/operations/cleanup/cleanupcommand.h"

#include <memory>

class QWidget;

namespace hb::studio {

std::unique_ptr<CleanupCommand> makeCleanupCommand(QWidget *mainWindow);

} // namespace hb::studio
