// SPDX-License-Identifier: GPL-3.0-or-later
// hbunpacker kavel "<list file>" "<settings file>": the decompression engine.
//
// Exit codes (the callers of the engine ignore them; a caller that wants the outcome reads them):
//   0  every extraction succeeded (an empty list too); also after "For internal use only."
//   1  the work did not start: list or settings file missing, a settings file that cannot be
//      read or holds an action or overwrite choice the engine refuses, a log file that cannot be
//      created, no zip library
//   2  an extraction failed (an entry not written, nothing matched, a password that did not
//      open an entry; shown or logged) or the user cancelled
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
