// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the compress and expand wizards and of a running compress task. Run under a display
// (Xvfb); not a test:
//   studio_zipops_screenshot <folder> [tree to compress]
// writes <folder>/tcwizard-step1.png ... step4.png (the compress wizard on each step, with trees,
// folders and files listed), tewizard.png (the expand wizard with a target typed) and
// task-list.png (the task list while a compress task runs) and screen.png (the whole screen at
// that moment: the main window, the task list and the engine's own progress window). The engines
// are the build's; the compress task keeps folder names (settings of its own, in a temporary
// folder), so no name clash stops it. A screen of 1600x900 or more keeps the windows apart.
#include "common/productkey.h"
#include "common/settingsfile.h"
#include "studio/core/mainwindow.h"
#include "studio/core/taskregistry.h"
#include "studio/core/taskswindow.h"
#include "studio/operations/compress/compresscommands.h"
#include "studio/operations/compress/tcwizard.h"
#include "studio/operations/expand/expandcommands.h"
#include "studio/operations/expand/tewizard.h"
#include "studio/operations/wizardviews/shellviews.h"
#include "tests/studio/core/ziptestdata.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace hb::studio;

namespace {

bool grab(QWidget *window, const QString &path)
{
    QTest::qWait(500);
    const QPixmap shot = window ? window->grab() : QGuiApplication::primaryScreen()->grabWindow(0);
    const bool ok = shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "cannot write", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const QString bigTree =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/usr/include");
    QDir().mkpath(out);
    QTemporaryDir dir;
    const QString root = QStringLiteral(HB_ROOT_DIR) + u'/';
    const QString folder = dir.path() + u'/';
    const QString zip = folder + QStringLiteral("Project files.zip");
    test::makeZip(zip, {{QStringLiteral("readme.txt"), 3000},
                        {QStringLiteral("docs/manual.html"), 40000},
                        {QStringLiteral("docs/release notes 10:30.txt"), 12000}});

    TMain::Setup mainSetup;
    mainSetup.studioFolder = folder;
    mainSetup.unzipLibraryFolders = {root};
    TMain main(mainSetup);
    main.resize(900, 560);
    main.show();
    main.model().OpenZip(zip, nullptr);
    (void)QTest::qWaitFor([&] { return !main.model().isReading(); }, 30000);
    main.model().select(main.model().FindZip(zip)->ZipNode);

    OperationSetup setup;
    setup.studioFolder = folder;
    setup.engines = hb::common::engineValuesFor(root);
    hb::common::CompressionSettings packing;
    packing.storeFolders = true;
    setup.engines.zipSettings = folder + QStringLiteral("hbpacker.hbs");
    if (!hb::common::writeCompressionSettings(setup.engines.zipSettings, packing)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(setup.engines.zipSettings));
        return 1;
    }
    setup.steps = [] {
        StepSavers steps;
        for (StepSaver s : {StepSaver::OpenNewZip, StepSaver::CompressTrees,
                            StepSaver::CompressFolders, StepSaver::CompressFiles})
            steps.set(s, true);
        return steps;
    };
    setup.sortKey = [] { return 1; };
    setup.viewStyle = [] { return 4; };

    CompressCommands compress(setup);
    CompressWizard &w = compress.operation().wizard();
    w.addAll(SourceList::Trees,
             {QStringLiteral("/usr/share/doc/bash"), QStringLiteral("/usr/share/X11")});
    w.add(SourceList::Folders, QStringLiteral("/etc/apt"));
    w.addAll(SourceList::Files,
             {QStringLiteral("/etc/hostname"), QStringLiteral("/etc/os-release")});
    compress.start(Command::IntoSelectedFile, main);
    TcWizard *wizard = compress.wizard();
    wizard->findChild<ShellFolderTree *>(QStringLiteral("Tree98"))
        ->selectPath(QStringLiteral("/usr/share/doc"));
    wizard->findChild<ShellFolderTree *>(QStringLiteral("Folder98"))
        ->selectPath(QStringLiteral("/etc/apt"));
    wizard->findChild<ShellFolderTree *>(QStringLiteral("Files98"))
        ->selectPath(QStringLiteral("/etc"));
    for (int step = 1; step <= 4; ++step) {
        grab(wizard, out + QStringLiteral("/tcwizard-step%1.png").arg(step));
        if (step < 4)
            wizard->nextButton()->click();
    }
    wizard->findChild<QPushButton *>(QStringLiteral("ToolbarButton972"))->click();

    ExpandCommands expand(setup);
    main.model().chooseGroup(main.model().myZipFiles(), true);
    expand.start(Command::UnzipSelected, main);
    TeWizard *unzip = expand.wizard();
    unzip->folderTree()->selectPath(QDir::homePath());
    unzip->targetField()->setText(QDir::homePath() + QStringLiteral("/Unzipped/Project files"));
    grab(unzip, out + QStringLiteral("/tewizard.png"));
    unzip->findChild<QPushButton *>(QStringLiteral("ToolbarButton972"))->click();

    // A compress task that runs a while: a large tree into a new zip.
    w.setTarget({folder + QStringLiteral("Headers.zip"), true, 0});
    w.setLists({bigTree}, {}, {});
    compress.operation().begin();
    while (compress.operation().next(&main.model()) == CompressOperation::NextResult::Moved) {
    }
    (void)QTest::qWaitFor([] { return HasActiveTasks(); }, 5000);
    main.showTaskList();
    TTasks *tasks = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<TTasks *>(top); t && t->isVisible())
            tasks = t;
    if (tasks)
        tasks->move(main.frameGeometry().right() + 10, 0); // beside the main window
    QTest::qWait(1000);
    grab(tasks, out + QStringLiteral("/task-list.png"));
    grab(nullptr, out + QStringLiteral("/screen.png"));
    if (!HasActiveTasks())
        std::printf("the compress task had ended before the pictures were taken\n");
    (void)QTest::qWaitFor([&] { return compress.operation().runningTasks() == 0; }, 300000);
    return 0;
}
