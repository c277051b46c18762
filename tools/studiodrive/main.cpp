// SPDX-License-Identifier: GPL-3.0-or-later
// studiodrive: runs the Studio in this process and carries out steps on it, one step per
// argument, in order, each waiting for the Studio to settle (tools/studiodrive/studiodriver.h).
// For tests and reviews; never installed.
//
//   studiodrive [--folder DIR] STEP... [--args ARG...]
//
//   --folder DIR   the Studio's own folder (its option files; its libraries when it holds them,
//                  else the build's): by default the installation folder of the build; point it
//                  at a copy or an empty folder for runs that write
//   --args ARG...  the Studio's own command-line arguments (zip files, "$FIND$"); with "$EXE$"
//                  first, the self-extracting package wizard alone, driven by set and click
//                  steps (window "TxWizard"); the step it ends on is printed last; with
//                  "$REPAIR$" first, the repair wizard alone, as the program runs it (the
//                  steps that need the main window are refused; "program ended" is printed
//                  when the wizard ends the program)
//
// Boxes and file dialogs are answered as in any program under test: HB_MESSAGEBOX_LOG /
// HB_MESSAGEBOX_ANSWERS and HB_FILEDIALOG_LOG / HB_FILEDIALOG_ANSWERS; without them a box is
// written to standard error and answered with its default button, and a file dialog is cancelled.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise. Exits 0 when every step
// was carried out, 1 naming the first step that could not be, 2 for a wrong command line.
#include "platform/filenames.h"
#include "studio/app/findwait.h"
#include "studio/app/studio.h"
#include "studio/core/mainwindow.h"
#include "studio/core/shutdown.h"
#include "studio/packaging/sfx/sfxoperation.h"
#include "studio/packaging/sfx/txwizard.h"
#include "studio/operations/repair/repairwindows.h"
#include "tools/studiodrive/studiodriver.h"

#include <QApplication>
#include <QTextStream>

#include <cstdio>

using namespace hb;
using namespace hb::studio;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: studiodrive [--folder DIR] STEP... [--args ARG...]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Arguments keep their bytes: paths that are not UTF-8 are paths too.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << platform::fileNameFromBytes(argv[i]);
    QApplication app(argc, argv);

    QString folder = QStringLiteral(HB_ROOT_DIR) + u'/';
    QStringList steps;
    QStringList studioArguments;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == u"--args") {
            studioArguments = arguments.mid(i + 1);
            break;
        }
        if (a == u"--folder") {
            if (++i >= arguments.size())
                return usage();
            folder = platform::absoluteFilePath(arguments[i]);
            if (!folder.endsWith(u'/'))
                folder += u'/';
        } else if (a == u"--help" || a == u"-h") {
            usage();
            return 0;
        } else {
            steps << a;
        }
    }

    // "$EXE$": the self-extracting package wizard is the whole program.
    if (studioArguments.value(0) == u"$EXE$") {
        std::unique_ptr<sfx::TxWizard> wizard = sfx::createExeMaker(folder, studioArguments.mid(1));
        wizard->show();
        QTextStream out(stdout);
        StudioDriver driver(
            out, [&wizard] { return wizard->building() || wizard->step() == sfx::kBuildStep; });
        int exitCode = driver.settle() ? 0 : 1;
        for (qsizetype i = 0; exitCode == 0 && i < steps.size(); ++i) {
            const QString why = driver.run(steps[i]);
            if (!why.isEmpty()) {
                out.flush();
                std::fprintf(stderr, "studiodrive: step %lld '%s': %s\n",
                             static_cast<long long>(i + 1),
                             qPrintable(StudioDriver::escaped(steps[i])), qPrintable(why));
                exitCode = 1;
            }
        }
        out << "step " << wizard->step() << ' ' << sfx::pageOfStep(wizard->step()) << '\n';
        out.flush();
        wizard->waitForBuilder();
        endProcessAtOnce(exitCode);
    }

    Studio::Setup setup;
    setup.studioFolder = folder;
    setup.arguments = studioArguments;
    // The libraries of the folder when it holds them, else the build's.
    setup.unzipLibraryFolders = {folder, QStringLiteral(HB_ROOT_DIR) + u'/'};
    setup.registerShell = false;
    // The engines of the folder when it holds them, else the build's.
    if (!platform::fileStatus(folder + QStringLiteral("ExecutableEngine")).directory)
        setup.engineInstallation = QStringLiteral(HB_ROOT_DIR) + u'/';
    Studio studio(setup);
    QTextStream out(stdout);
    // The wait window of a find request is shown and closed before the first step: say so.
    QObject::connect(&studio, &Studio::findWaitShown, [&out, &studio] {
        out << "shown TFindWait " << StudioDriver::escaped(studio.findWait()->windowTitle())
            << '\n';
        out.flush();
    });
    std::unique_ptr<RepairWindows> repairMode;
    if (studioArguments.value(0) == u"$REPAIR$") {
        repairMode = std::make_unique<RepairWindows>(RepairWindows::Mode::Program,
                                                     setup.unzipLibraryFolders);
        repairMode->endProgram = [&out] { out << "program ended\n"; };
        repairMode->progressWindow();
        const QString target = studioArguments.value(1);
        repairMode->showWizard(target.isEmpty() ? target : platform::absoluteFilePath(target));
    } else {
        studio.create();
        studio.showMainWindow();
    }

    StudioDriver driver(studio, out);
    int exitCode = 0;
    if (!driver.settle()) {
        std::fprintf(stderr, "studiodrive: the Studio did not settle after its start\n");
        exitCode = 1;
    }
    for (qsizetype i = 0; exitCode == 0 && i < steps.size(); ++i) {
        const QString why = driver.run(steps[i]);
        if (!why.isEmpty()) {
            out.flush();
            std::fprintf(stderr, "studiodrive: step %lld '%s': %s\n", static_cast<long long>(i + 1),
                         qPrintable(StudioDriver::escaped(steps[i])), qPrintable(why));
            exitCode = 1;
        }
    }
    out.flush();
    // Tasks are never joined and a killed one may still wait: end here, as the Studio does.
    endProcessAtOnce(exitCode);
}
