// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/module/setupmodule.h"

#include "common/productkey.h"
#include "common/registration.h"
#include "platform/folders.h"
#include "platform/messagebox.h"
#include "platform/process.h"
#include "platform/textfile.h"
#include "setup/common/setupfiles.h"

namespace hb::setup {

namespace {

const QString kTitle = QStringLiteral("Orvanta Setup");

} // namespace

QStringList SetupModule::lines()
{
    return {QStringLiteral("Integrating Harbel with Windows..."),
            QStringLiteral("Forming the Zip Neighborhood..."),
            QStringLiteral("Choosing Zip Preferences..."),
            QStringLiteral("Choosing Unzip Preferences..."),
            QStringLiteral("Updating HTML Help ActiveX Control..."),
            QStringLiteral("Updating Windows Common Controls Library...")};
}

QString SetupModule::editorCommandLine(const QString &program, const QString &settings) const
{
    const QString engines = m_folder + common::engineFolderName() + QLatin1Char('/');
    return engines + program + QStringLiteral(" \"") + engines + settings + QLatin1Char('"');
}

void SetupModule::startAndWait(const QString &commandLine)
{
    // The program's path is not quoted: the longest blank-separated prefix that names a program
    // in the module's folder runs, never one found through PATH.
    QString program;
    QStringList arguments;
    if (!platform::resolveUnquotedProgram(commandLine, m_folder, &program, &arguments)) {
        platform::showStandardErrorBox(
            kTitle, QStringLiteral("Cannot start \"") + commandLine + QStringLiteral("\"."),
            platform::systemErrorText(ENOENT));
        return;
    }
    int error = 0;
    const platform::ExitStatus status = platform::runProgram(program, arguments, {}, &error);
    if (!status.exited && error)
        platform::showStandardErrorBox(
            kTitle, QStringLiteral("Cannot start \"") + program + QStringLiteral("\"."),
            platform::systemErrorText(error));
}

void SetupModule::run(ModuleWindow &window)
{
    // 1. The registration and the template its "New" row names.
    window.markLine(0);
    const common::RegistrationResult registration =
        common::registerShell(common::RegistrationPaths{m_folder, platform::userTemplatesFolder()});
    if (!registration.probeFailed && !registration.ok())
        platform::showStandardErrorBox(kTitle, registration.message());
    platform::FileError error;
    QString copiedTo;
    if (!copyNewFileTemplate(m_folder, nullptr, &copiedTo, &error))
        platform::showStandardErrorBox(kTitle, error.message());

    // 2. The search; what it found joins the favourites there were.
    window.markLine(1);
    const QStringList found = window.search();
    QStringList favorites;
    platform::readTextLines(m_folder + QStringLiteral("favedirs.txt"), &favorites);
    favorites = mergeFavoriteFolders(mergeFavoriteFolders({}, favorites), found);
    for (const char *name : {"favedirs.txt", "favedirs.thr"})
        if (!platform::writeTextLines(m_folder + QLatin1String(name), favorites, &error)) {
            platform::showStandardErrorBox(kTitle, error.message());
            break;
        }

    // 3, 4. The preference editors, one after the other.
    window.markLine(2);
    startAndWait(editorCommandLine(common::files::packerSetup(), common::files::packerSettings()));
    window.markLine(3);
    startAndWait(
        editorCommandLine(common::files::unpackerSetup(), common::files::unpackerSettings()));

    // 5, 6. The platform's updaters have nothing to do here: their lines are marked and done.
    window.markLine(4);
    window.markLine(5);
}

} // namespace hb::setup
