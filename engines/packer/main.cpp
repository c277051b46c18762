// SPDX-License-Identifier: GPL-3.0-or-later
// hbpacker kavel "<list file>" "<settings file>": the compression engine.
//
// Exit codes (the callers of the engine ignore them; a caller that wants the outcome reads them):
//   0  every library call succeeded, or there was nothing to call (empty sections), or a "bring
//      up to date" found nothing newer (HB_ZE_NONE: the zip is already current); also after
//      "For internal use only."
//   1  the work did not start: list or settings file missing, a settings file that cannot be
//      read or holds an action the engine refuses, a log file that cannot be created, no zip
//      library
//   2  a library call failed (the library has shown or logged why; "nothing to add" for an add
//      counts) or the user cancelled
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
