// SPDX-License-Identifier: GPL-3.0-or-later
// Install: the task that extracts a whole zip into a fresh folder with the decompression engine
// and opens the setup program found in it through the desktop's program for its type (a
// Windows-program runner the user installed, for example). Without one, the user is told where
// the files are. The folder stays in use while the task runs and while the program it launched
// lives, so a clean-up leaves it alone.
#pragma once

#include "common/productkey.h"
#include "studio/core/task.h"
#include "studio/operations/install/setupsearch.h"

#include <functional>

namespace hb::studio {

struct InstallServices
{
    QString studioFolder; // ends with "/": list files
    common::EngineValues engines;
    // Shows the password dialog modally (user-interface thread); the remembered password after
    // it (empty: cancelled).
    std::function<QString()> askPassword;
};

class Install : public Task
{
public:
    Install(InstallServices services, QString zipPath, QStringList items, SetupProgram program);
    static QString taskName(const QString &zipPath);

protected:
    void run() override;

private:
    void openSetupProgram(const QString &destination, std::shared_ptr<void> folderInUse);

    InstallServices m_services;
    QString m_zipPath;
    QStringList m_items;
    SetupProgram m_program;
};

namespace installtext {
QString notAZip();        // "Please select a zip file to install."
QString notAZipCaption(); // "INSTALL Error"
QString noSetup();
QString noSetupCaption(); // "Orvanta Install"
QString engineMissing();
QString engineMissingCaption(); // "ZIP-INSTALL Error"
QString cannotOpen(const QString &destination);
} // namespace installtext

} // namespace hb::studio
