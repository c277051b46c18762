// SPDX-License-Identifier: GPL-3.0-or-later
// hbquickunpack "<path>"...: the quick decompress program behind the file manager's
// "Decompress..." entry.
#include "platform/folders.h"
#include "platform/gui/widgetmessagebox.h"
#include "quickunpack/quickunpack.h"
#include "quickunpack/tcontextunzip.h"
#include "quickunpack/zipprobe.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // The QApplication must exist before any widget or message box is made.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("hbquickunpack"));
    // Installed before runQuickUnpack, whose boxes go through platform::messageBox.
    hb::platform::installWidgetMessageBoxes();
    using namespace hb::quickunpack;
    // mid(1) drops the program path. The constructor probes each remaining path with zipItems.
    QuickUnpack job(QApplication::arguments().mid(1), hb::platform::ownFolder(),
                    UnzipEngine::fromRegistry(hb::platform::installationFolder()),
                    [](const QString &path) { return zipItems(path); });
    // The dialog's exit code becomes the process exit status.
    return runQuickUnpack(job);
}
