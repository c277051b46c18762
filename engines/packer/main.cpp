// SPDX-License-Identifier: GPL-3.0-or-later
// hbpacker kavel "<list file>" "<settings file>": the compression engine.
#include "engines/packer/packerprogram.h"
#include "platform/gui/widgetmessagebox.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("hbpacker"));
    hb::platform::installWidgetMessageBoxes();
    return hb::engines::runPacker(QApplication::arguments().mid(1),
                                  [] { return hb::engines::makeLibraryZipWriter(); });
}
