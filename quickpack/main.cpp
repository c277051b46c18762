// SPDX-License-Identifier: GPL-3.0-or-later
// hbquickpack "<path>"...  |  hbquickpack $ "<zip>" "<path>"...: the quick compress dialog.
#include "platform/folders.h"
#include "platform/gui/widgetmessagebox.h"
#include "quickpack/quickpack.h"
#include "quickpack/tcontextzip.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("hbquickpack"));
    hb::platform::installWidgetMessageBoxes();
    using namespace hb::quickpack;
    // The sources as the command line holds them: names need not be UTF-8.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    QuickPack job(arguments, hb::platform::ownFolder(),
                  ZipEngine::fromRegistry(hb::platform::installationFolder()),
                  hb::platform::currentFolderBytes());
    return runQuickPack(job);
}
