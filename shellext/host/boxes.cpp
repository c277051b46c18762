// SPDX-License-Identifier: GPL-3.0-or-later
// libhbshellhostboxes.so: real message boxes for hbshellhost, loaded only when one is shown. The
// application object it makes lives until the host ends.
#include "platform/gui/widgetmessagebox.h"
#include "platform/messagebox.h"

#include <QApplication>

extern "C" __attribute__((visibility("default"))) void
hbShellHostShowBox(const hb::platform::MessageBoxRequest *request,
                   hb::platform::MessageBoxAnswer *answer)
{
    static int argc = 1;
    static char name[] = "hbshellhost";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        new QApplication(argc, argv); // kept for the life of the process
        hb::platform::installWidgetMessageBoxes();
    }
    *answer = hb::platform::showMessageBox(*request);
}
