// SPDX-License-Identifier: GPL-3.0-or-later
// hbwizard [ilk | $RELAUNCH$]: the setup wizard, configuring the installation it lives in.
#include "platform/folders.h"
#include "platform/gui/widgetmessagebox.h"
#include "setup/wizard/tfsetup.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvanta Setup Wizard"));
    hb::platform::installWidgetMessageBoxes();
    using namespace hb::setup;
    TfSetup window(hb::platform::installationFolder(),
                   wizardStartFrom(QApplication::arguments().mid(1)));
    if (!window.checkStudio())
        return 0;
    window.exec();
    return 0;
}
