// SPDX-License-Identifier: GPL-3.0-or-later
// Real dialogs for the message-box function, for programs with windows.
#pragma once

namespace hb::platform {

// Makes showMessageBox() and showFileDialog() (platform/filedialog.h) open real dialogs in this
// process. Call once, after QApplication exists.
void installWidgetMessageBoxes();

} // namespace hb::platform
