// SPDX-License-Identifier: GPL-3.0-or-later
// hbinstall [--quiet]                installs this installation folder for the user, or refreshes
//                                    an older copy, then runs the copy's setup module
// hbinstall --start [files...]       the same when needed, then starts the copy's Studio with
//                                    the files
// hbinstall --remove [--quiet]       removes the user's installation
//
// --quiet leaves the setup module and the closing box out (scripted installs, tests); failures
// are shown in a box whatever it says. Exit codes: 0 done, 1 failed or refused.
#include "platform/folders.h"
#include "platform/gui/widgetmessagebox.h"
#include "platform/messagebox.h"
#include "platform/process.h"
#include "setup/common/studiocheck.h"
#include "setup/install/installer.h"
#include "setup/install/installlayout.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <memory>

namespace {

using namespace hb;

const QString kCaption = QStringLiteral("Orvanta Install");

void failureBox(const QString &text)
{
    platform::messageBox(text, kCaption, platform::MsgIcon::Error);
}

int install(bool quiet, bool start, const QStringList &files)
{
    const setup::InstallOutcome outcome =
        setup::Installer(platform::installationFolder()).install();
    if (!outcome.ok) {
        failureBox(QStringLiteral("Harbel 98 could not be installed.\n\n") +
                   outcome.error.message());
        return 1;
    }
    const QString copy = setup::userCopyFolder();
    if (quiet) {
        const char *what = outcome.copy == setup::InstallOutcome::Copy::Made        ? "Installed"
                           : outcome.copy == setup::InstallOutcome::Copy::Refreshed ? "Refreshed"
                                                                                    : "Up to date";
        std::printf("%s: %s\n", what, copy.toLocal8Bit().constData());
        std::fflush(stdout);
    }
    // The setup module runs after a new copy (always for a plain install, which asks for it).
    const bool runModule = !quiet && (!start || outcome.copy == setup::InstallOutcome::Copy::Made);
    if (runModule) {
        int error = 0;
        const platform::ExitStatus status =
            platform::runProgram(copy + QStringLiteral("hbsetupmod"), {}, {}, &error);
        if (!status.exited && error) {
            failureBox(QStringLiteral("The setup module \"") + copy +
                       QStringLiteral("hbsetupmod\" could not be started: ") +
                       platform::systemErrorText(error));
            return 1;
        }
    }
    if (start) {
        int error = 0;
        if (!platform::startDetached(copy + QStringLiteral("hbstudio"), files, {}, &error)) {
            failureBox(QStringLiteral("The Studio \"") + copy +
                       QStringLiteral("hbstudio\" could not be started: ") +
                       platform::systemErrorText(error));
            return 1;
        }
    }
    return 0;
}

int remove(bool quiet)
{
    if (setup::studioRunning()) {
        failureBox(QStringLiteral("Please close Harbel before removing it."));
        return 1;
    }
    const setup::RemovalOutcome outcome = setup::removeInstallation();
    QString text = QStringLiteral("Harbel 98 has been removed for this user.");
    if (!outcome.kept.isEmpty())
        text += QStringLiteral("\n\nThese files are not the installation's and stay:\n") +
                outcome.kept.join(QLatin1Char('\n'));
    if (!outcome.failures.isEmpty()) {
        failureBox(QStringLiteral("Harbel 98 could not be removed completely.\n\n") +
                   outcome.failures.join(QLatin1Char('\n')) +
                   (outcome.kept.isEmpty() ? QString()
                                           : QStringLiteral("\n\nThese files stay:\n") +
                                                 outcome.kept.join(QLatin1Char('\n'))));
        return 1;
    }
    if (quiet)
        std::printf("%s\n", text.toLocal8Bit().constData());
    else
        platform::messageBox(text, kCaption, platform::MsgIcon::Information);
    return 0;
}

bool haveDisplay()
{
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
           qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char **argv)
{
    // Without a display (a scripted install) the boxes go to standard error.
    std::unique_ptr<QCoreApplication> app;
    if (haveDisplay()) {
        app = std::make_unique<QApplication>(argc, argv);
        hb::platform::installWidgetMessageBoxes();
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("hbinstall"));
    bool quiet = false, start = false, removal = false;
    QStringList files;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (const QString &argument : arguments) {
        if (start)
            files.append(argument); // after --start every word is a file, whatever it looks like
        else if (argument == QStringLiteral("--quiet"))
            quiet = true;
        else if (argument == QStringLiteral("--start"))
            start = true;
        else if (argument == QStringLiteral("--remove"))
            removal = true;
        else {
            std::fprintf(stderr,
                         "usage: hbinstall [--quiet] [--start [files...]] | --remove [--quiet]\n");
            return 1;
        }
    }
    if (removal && start) {
        std::fprintf(stderr, "hbinstall: --remove and --start exclude each other\n");
        return 1;
    }
    return removal ? remove(quiet) : install(quiet, start, files);
}
