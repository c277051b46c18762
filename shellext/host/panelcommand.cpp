// SPDX-License-Identifier: GPL-3.0-or-later
// panel: the Control Panel opening one applet of libhbpanel.so.
#include "shellext/host/commands.h"

#include "shellext/host/extensionlibrary.h"
#include "shellext/host/hostsupport.h"

namespace hb::shellext::host {

int panelCommand(const QList<QByteArray> &rest, const QString &folder)
{
    bool numeric = false;
    // Exactly one argument that parses as a whole number is needed. Anything else is a wrong
    // command line (exit 2), and no library is loaded.
    const long wanted = rest.size() == 1 ? rest.first().toLong(&numeric) : 0;
    if (!numeric)
        return 2;
    // The library is unloaded when this function returns, after CPL_Exit.
    ExtensionLibrary library(folder, QStringLiteral("libhbpanel.so"));
    auto applet = reinterpret_cast<CPlAppletFn>(library.symbol("CPlApplet"));
    if (!applet)
        return fail(
            QStringLiteral("The Control Panel library \"libhbpanel.so\" could not be loaded: ") +
            library.error());
    // CPL_Init returning 0 means the library did not start; no applet is inquired then.
    if (applet(nullptr, CPL_Init, 0, 0) == 0)
        return fail(QStringLiteral("The Control Panel library \"libhbpanel.so\" did not start."));
    const long count = applet(nullptr, CPL_GetCount, 0, 0);
    long number = -1;
    QList<std::intptr_t> data;
    // Every applet is inquired, even after a match, so its data is known for CPL_Stop. The first
    // named applet whose data equals wanted is chosen: with data 10 and 20 and wanted 20, number
    // is 1.
    for (long i = 0; i < count; ++i) {
        CplAppletInfo info{sizeof(CplAppletInfo), 0, nullptr, nullptr, nullptr, -1};
        applet(nullptr, CPL_NewInquire, i, reinterpret_cast<std::intptr_t>(&info));
        data.append(info.appletData);
        if (info.name && info.appletData == wanted && number < 0)
            number = i;
    }
    int rc = 0;
    if (number < 0)
        rc = fail(QStringLiteral("The Control Panel library has no applet ") +
                  QString::number(wanted) + QLatin1Char('.'));
    else if (applet(nullptr, CPL_DblClk, number, wanted) != 0)
        rc = 1; // the applet showed why
    // Stop and exit run whether or not an applet was found or opened.
    for (long i = 0; i < count; ++i)
        applet(nullptr, CPL_Stop, i, data.at(i));
    applet(nullptr, CPL_Exit, 0, 0);
    return rc;
}

} // namespace hb::shellext::host
