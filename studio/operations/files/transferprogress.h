// SPDX-License-Identifier: GPL-3.0-or-later
// The progress window of a clone, copy or move: the title the command gives ("Copying "a.zip",
// one moment please..."), the source and target, a bar, and "Cancel". The transfer runs on a
// thread of its own while the window is shown modally; the window closes when it ends. While
// another program holds the zip file, the window says it waits.
#pragma once

#include "studio/operations/files/filetransfer.h"

class QWidget;

namespace hb::studio {

TransferResult runTransferWithProgress(QWidget *parent, const QString &title,
                                       const TransferRequest &request);

} // namespace hb::studio
