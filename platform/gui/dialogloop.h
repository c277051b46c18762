// SPDX-License-Identifier: GPL-3.0-or-later
// A program whose whole life is one dialog.
#pragma once

#include <QDialog>
#include <QEventLoop>

namespace hb::platform {

// Shows the dialog and runs events until it has finished, also when it hid itself before it
// finished (a dialog hidden while its work runs): QDialog::exec() and the last-window-closed rule
// both miss that end.
inline void showUntilFinished(QDialog &dialog)
{
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, [&loop] { loop.exit(); });
    dialog.show();
    loop.exec();
}

} // namespace hb::platform
