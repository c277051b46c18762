// SPDX-License-Identifier: GPL-3.0-or-later
// hbunpacker kavel "<list file>" "<settings file>": the decompression engine.
#include "engines/unpacker/unpackerprogram.h"
#include "platform/gui/widgetmessagebox.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("hbunpacker"));
    hb::platform::installWidgetMessageBoxes();
    return hb::engines::runUnpacker(QApplication::arguments().mid(1));
}
