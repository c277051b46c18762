// SPDX-License-Identifier: GPL-3.0-or-later
// hbsetupmod: the setup module, run once after an installation; it takes no arguments and ends by
// itself.
#include "platform/folders.h"
#include "platform/gui/widgetmessagebox.h"
#include "setup/module/tnewsetup.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvanta Setup"));
    hb::platform::installWidgetMessageBoxes();
    hb::setup::TNewSetup window(hb::platform::installationFolder());
    QObject::connect(&window, &hb::setup::TNewSetup::finished, &app, &QApplication::quit);
    window.show();
    window.start();
    return app.exec();
}
