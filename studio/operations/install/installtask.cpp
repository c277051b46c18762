// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/install/installtask.h"

#include "common/enginerun.h"
#include "common/settingsfile.h"
#include "platform/filenames.h"
#include "studio/core/neighborhood.h"
#include "studio/core/studiologging.h"
#include "studio/operations/cleanup/foldersinuse.h"
#include "studio/operations/cleanup/openwhileinuse.h"
#include "studio/operations/enginetasks/operationsetup.h"
#include "studio/operations/view/privatesettings.h"
#include "studio/operations/view/viewrules.h"

#include <QFile>

namespace hb::studio {

namespace installtext {
QString notAZip()
{
    return QStringLiteral("Please select a zip file to install.");
}
QString notAZipCaption()
{
    return QStringLiteral("INSTALL Error");
}
QString noSetup()
{
    return QStringLiteral("This zip file does not support automatic installation. Please "
                          "contact your file vendor for an updated file.");
}
QString noSetupCaption()
{
    return QStringLiteral("Orvanta Install");
}
QString engineMissing()
{
    return QStringLiteral("Orvanta Zip Install Module missing. Please re-install Harbel.");
}
QString engineMissingCaption()
{
    return QStringLiteral("ZIP-INSTALL Error");
}
// Appends the folder, in quotes, after the shared unable-to-open text, so the user still learns
// where the extracted files are.
QString cannotOpen(const QString &destination)
{
    return viewtext::unableToOpen() + QStringLiteral("\n\nThe extracted files are in \"") +
           destination + QStringLiteral("\".");
}
} // namespace installtext

// For example, "C:/a.zip" gives the task name "Installing: C:/a.zip".
QString Install::taskName(const QString &zipPath)
{
    return QStringLiteral("Installing: ") + zipPath;
}

Install::Install(InstallServices services, QString zipPath, QStringList items, SetupProgram program)
    : Task(taskName(zipPath)), m_services(std::move(services)), m_zipPath(std::move(zipPath)),
      m_items(std::move(items)), m_program(std::move(program))
{
}

// The token in using_ keeps the folder in use; it is released on every early return below, and
// only the success path hands it on to the launched program, so a failed install leaves the folder
// free for clean-up.
void Install::run()
{
    // The folder stays in use while the task runs and while the program it launched lives.
    std::shared_ptr<void> using_;
    // makeAndUse both creates the folder through the lambda and registers it as in use, so no
    // clean-up can remove it between its creation and the extraction; an empty answer means no
    // folder could be made.
    const QString destination = FoldersInUse::instance().makeAndUse(
        [] { return MakeTempFolder(QStringLiteral("Install")); }, &using_);
    if (destination.isEmpty()) {
        showBox(QStringLiteral("No temporary folder could be made in \"") + harbixFolder() +
                    QStringLiteral("\" (the Studio's temporary folder)."),
                installtext::engineMissingCaption(), platform::MsgIcon::Error);
        return;
    }

    QString password;
    if (m_program.encrypted) {
        // The dialog must run on the user-interface thread, so it goes through synchronize; a
        // missing callback or a failed synchronize ends the task with no box.
        if (!m_services.askPassword || !synchronize([&] { password = m_services.askPassword(); }))
            return;
        if (password.isEmpty())
            return; // an empty password ends the task silently
    }
    PrivateSettings settings;
    // The password reaches the engine only through this settings file, so it is written before the
    // engine starts and must be removed once the engine has ended.
    if (!settings.writeDecompression(common::DecompressionSettings::forViewOrInstall(password))) {
        showBox(settings.errorText(), installtext::engineMissingCaption(),
                platform::MsgIcon::Error);
        return;
    }
    common::EngineRun run = engineRun(m_services.engines.unzipEngine, settings.path(),
                                      m_services.studioFolder, installtext::noSetupCaption());
    // The engine's message boxes are routed through the task's own showBox, so they appear like
    // every other box of this task.
    run.showBox = [this](const platform::MessageBoxRequest &request) { showBox(request); };
    common::ExtractJob job;
    job.layout = common::ExtractLayout::Install;
    // A single group extracts the chosen items from the zip into the fresh folder, with both paths
    // converted to the platform's file-name bytes.
    job.groups = {common::ExtractGroup{platform::fileNameBytes(m_zipPath), platform::fileNameBytes(destination),
                                       m_items}};
    const common::EngineOutcome outcome = common::runEngineJob(run, job);
    settings.remove(); // the engine has ended: the password goes with the file
    // NotStarted is the one status that means the engine itself could not be run, so only it gets
    // the missing-engine box.
    if (outcome.status == common::EngineOutcome::Status::NotStarted) {
        showBox(installtext::engineMissing(), installtext::engineMissingCaption(),
                platform::MsgIcon::Error);
        return;
    }
    if (!outcome.started())
        return; // the names left out have had their box; nothing ran
    // The engine has shown its own failures; whatever it extracted is offered to the user.
    openSetupProgram(destination, std::move(using_));
}

void Install::openSetupProgram(const QString &destination, std::shared_ptr<void> folderInUse)
{
    // The setup program's stored path inside the zip is appended to the extraction folder, giving
    // the file that is to be opened.
    const QString file = destination + m_program.innerPath;
    QString program;
    if (!openWhileInUse(file, destination, std::move(folderInUse), &program)) {
        // The message names the folder holding the file, not the file itself: for
        // ".../Install1/sub/setup.exe" it shows ".../Install1/sub/"; a path without "/" gives
        // lastIndexOf -1 and therefore an empty text.
        showBox(installtext::cannotOpen(file.left(file.lastIndexOf(u'/') + 1)),
                installtext::noSetupCaption(), platform::MsgIcon::Error);
        return;
    }
    qCInfo(lcStudio).noquote() << displayName() << "setup program handed to" << program;
}

} // namespace hb::studio
