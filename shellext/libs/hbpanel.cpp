// SPDX-License-Identifier: GPL-3.0-or-later
// libhbpanel.so: the Control Panel library with two applets, "Orvanta Unzip" (0) and "Orvanta Zip"
// (1); opening one starts the matching preference editor on the settings file of the
// installation. The paths come from `RootDir`, read each time they are needed.
#include "shellext/frame/launch.h"
#include "shellext/frame/shellabi.h"
#include "common/productkey.h"
#include "platform/messagebox.h"
#include "platform/process.h"

#include <QByteArray>
#include <QFileInfo>

#include <mutex>

namespace {

using namespace hb::shellext;
namespace files = hb::common::files;

struct Applet
{
    const char *name;
    const char *description;
    QString (*editor)();
    QString (*settings)();
    const char *errorText;
    const char *errorCaption;
};

const Applet kApplets[] = {
    {"Orvanta Unzip", "Configures how zip files are to be decompressed.", files::unpackerSetup,
     files::unpackerSettings,
     "Error launching decompression configuration engine. Please re-install Harbel.",
     "Orvanta Unzip"},
    {"Orvanta Zip", "Configures how zip files are to be created and modified.", files::packerSetup,
     files::packerSettings,
     "Error launching compression configuration engine. Please re-install Harbel.", "Orvanta Zip"},
};

// The kept icon: the Studio's icon file, found at initialisation (empty when missing).
std::mutex g_iconMutex;
QByteArray g_icon;

long initialise()
{
    const QString icon = installationRoot() + QStringLiteral("hbstudio.ico");
    std::lock_guard lock(g_iconMutex);
    g_icon = QFileInfo(icon).isFile() && icon.startsWith(QLatin1Char('/')) ? QFile::encodeName(icon)
                                                                           : QByteArray();
    return 1;
}

long newInquire(std::intptr_t number, CplAppletInfo *info)
{
    // Only the two applets are described; any other number fills nothing.
    if (!info || number < 0 || number > 1 || info->size < sizeof(CplAppletInfo))
        return 0;
    const Applet &applet = kApplets[number];
    std::lock_guard lock(g_iconMutex);
    info->flags = 0;
    info->icon = g_icon.constData();
    info->name = applet.name;
    info->description = applet.description;
    info->appletData = number;
    return 0;
}

long open(std::intptr_t appletData)
{
    const Applet &applet = kApplets[appletData == 1 ? 1 : 0];
    const QString engines = installationRoot() + hb::common::engineFolderName() + QLatin1Char('/');
    const QString line = hb::platform::quoteArgument(engines + applet.editor()) + QLatin1Char(' ') +
                         hb::platform::quoteArgument(engines + applet.settings());
    if (launchCommandLine(line))
        return 0;
    hb::platform::messageBox(QLatin1String(applet.errorText), QLatin1String(applet.errorCaption),
                             hb::platform::MsgIcon::Error);
    return 1;
}

} // namespace

extern "C" __attribute__((visibility("default"))) long
CPlApplet(void *, std::uint32_t message, std::intptr_t parameter1, std::intptr_t parameter2)
{
    switch (message) {
    case CPL_Init:
        return initialise();
    case CPL_GetCount:
        return 2;
    case CPL_NewInquire:
        return newInquire(parameter1, reinterpret_cast<CplAppletInfo *>(parameter2));
    case CPL_DblClk:
        return open(parameter2);
    case CPL_Exit: {
        std::lock_guard lock(g_iconMutex);
        g_icon.clear();
        return 0;
    }
    default:
        return 0;
    }
}
