// SPDX-License-Identifier: GPL-3.0-or-later
// hbtester kavel "<list file>": the test engine.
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
