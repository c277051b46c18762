// SPDX-License-Identifier: GPL-3.0-or-later
// hbtester kavel "<list file>": the test engine.
//
// Exit codes (the callers of the engine ignore them; a caller that wants the outcome reads them):
//   0  every zip of the list tested clean (an empty list too); also after "For internal use only."
//   1  the work did not start: list file missing, no zip library
//   2  a zip failed its test (damaged, truncated, missing or unreadable, an entry that could not
//      be decrypted; the library has shown why) or the user cancelled
#include "engines/tester/testerprogram.h"
#include "platform/gui/widgetmessagebox.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("hbtester"));
    hb::platform::installWidgetMessageBoxes();
    return hb::engines::runTester(QApplication::arguments().mid(1));
}
