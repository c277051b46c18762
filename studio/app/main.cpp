// SPDX-License-Identifier: GPL-3.0-or-later
// hbstudio: the Studio. The first argument chooses the mode: "$EXE$" the self-extracting package
// wizard alone, "$REPAIR$" the repair wizard alone, anything else the main window, which first
// hands its command line to a Studio already running.
#include "platform/gui/widgetmessagebox.h"
#include "platform/filenames.h"
#include "platform/folders.h"
#include "platform/instance.h"
#include "platform/messagebox.h"
#include "studio/app/applogging.h"
#include "studio/app/splash.h"
#include "studio/app/studio.h"
#include "studio/core/handofffile.h"
#include "studio/core/mainwindow.h"
#include "studio/core/shutdown.h"
#include "studio/core/startvalues.h"
#include "studio/packaging/sfx/sfxoperation.h"
#include "studio/operations/repair/repairwindows.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

using namespace hb;
using namespace hb::studio;

namespace {

// A second start: the arguments go into the hand-off file of the running Studio, which is then
// told to read it. Paths of existing files are made absolute first: the running Studio has a
// working folder of its own.
int handOff(const QString &studioFolder, const QStringList &arguments)
{
    QStringList lines;
    for (const QString &argument : arguments) {
        const bool file = !argument.isEmpty() && !argument.startsWith(u'$') &&
                          platform::fileStatus(argument).exists;
        lines << (file ? platform::absoluteFilePath(argument) : argument);
    }
    if (!appendHandOff(handOffFile(studioFolder), lines))
        qCWarning(lcStudioApp) << "cannot write the hand-off file";
    // Nothing waits for the running Studio to act on it.
    platform::Instance::postMessage(kHandOffMessage);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Every mode: the task registry and the ten engine values, before the first argument is
    // looked at.
    readStartValues();
    // Arguments are file names: their bytes are kept, whatever they are.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << platform::fileNameFromBytes(argv[i]);

    QApplication app(argc, argv);
    platform::installWidgetMessageBoxes();
    const QString folder = platform::ownFolder();
    QApplication::setWindowIcon(QIcon(folder + QStringLiteral("hbstudio.ico")));
    const QString first = arguments.value(0);

    if (first == u"$EXE$") {
        // Traced once the wizard's own loop runs, i.e. the window is up.
        QTimer::singleShot(0, [] {
            qCInfo(lcStudioApp).noquote()
                << "wizard alone shown:" << QCoreApplication::applicationName();
        });
        return sfx::runExeMaker(folder, arguments.mid(1));
    }
    if (first == u"$REPAIR$") {
        // The repair wizard is the program: no single-instance check, no main window.
        QCoreApplication::setApplicationName(QStringLiteral("Harbel Repair"));
        RepairWindows repair(RepairWindows::Mode::Program, {});
        repair.endProgram = [] { QCoreApplication::quit(); };
        repair.progressWindow();
        const QString target = arguments.value(1);
        repair.showWizard(target.isEmpty() ? target : platform::absoluteFilePath(target));
        // A repair may still run when "Close" ends the program: it ends with it.
        endProcessAtOnce(app.exec());
    }

    // Zip files are only ever opened for reading here, so files on read-only media can be read.

    // The hand-off file exists before this Studio can be found, so no second start finds it
    // missing and drops its lines.
    ensureHandOffFile(handOffFile(folder));
    std::unique_ptr<platform::InstanceServer> server;
    switch (platform::Instance::claim(&server)) {
    case platform::Instance::Role::Secondary:
        return handOff(folder, arguments);
    case platform::Instance::Role::Failed:
        qCWarning(lcStudioApp) << "no instance socket: this Studio cannot be found by others";
        break;
    case platform::Instance::Role::Primary:
        break;
    }

    auto splash = std::make_unique<TfSplash>(folder);
    splash->show();
    splash->repaint();

    Studio studio({folder, arguments, {}, true, {}});
    studio.attach(server.get());
    studio.create([&splash] { splash->step(); });
    splash.reset();

    // The program ends when the main window closes, whatever other windows are open.
    QApplication::setQuitOnLastWindowClosed(false);
    studio.mainWindow()->onClosed = [] { QCoreApplication::quit(); };
    studio.showMainWindow();
    const int exitCode = app.exec();
    // Task threads are never joined, and an abandoned one may still wait for its engine: the
    // process ends here without tearing down the windows and the model under them.
    endProcessAtOnce(exitCode);
}
