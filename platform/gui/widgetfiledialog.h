// SPDX-License-Identifier: GPL-3.0-or-later
// Real Qt file dialogs for the file-dialog function (platform/filedialog.h), for programs with
// windows. installWidgetMessageBoxes() installs them too.
#pragma once

namespace hb::platform {

// Makes showFileDialog() open real dialogs in this process. Call once, after QApplication exists.
void installWidgetFileDialogs();

} // namespace hb::platform
