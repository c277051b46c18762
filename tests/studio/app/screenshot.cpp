// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the Studio in its two user modes: studio_app_screenshot <advanced|simple> <out.png>.
// Starts the Studio's windows on a private folder with two open zip files and a favourite folder.
// Run under a display (Xvfb); not a test.
#include "studio/app/studio.h"
#include "studio/core/mainwindow.h"
#include "platform/textfile.h"
#include "tests/studio/core/ziptestdata.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

using namespace hb::studio;
using hb::studio::test::makeZip;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Any first argument other than exactly "advanced", or none at all, gives the picture of the
    // simple mode.
    const bool advanced = argc > 1 && QByteArray(argv[1]) == "advanced";
    // Without a second argument the picture is saved as studio.png in the working folder.
    const QString out = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("studio.png");
    // The Studio reads every option file from this private folder, so the picture does not depend
    // on the user's own settings; the folder is removed when dir goes out of scope.
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    const QString zips = folder + QStringLiteral("zips/");
    QDir().mkpath(zips);
    makeZip(zips + QStringLiteral("project.zip"), {{QStringLiteral("readme.txt"), 3000},
                                                   {QStringLiteral("setup.cfg"), 800},
                                                   {QStringLiteral("src/main.cpp"), 22000},
                                                   {QStringLiteral("src/window.cpp"), 15000},
                                                   {QStringLiteral("docs/manual.html"), 40000}});
    makeZip(
        zips + QStringLiteral("photos 1999.zip"),
        {{QStringLiteral("beach.jpg"), 90000, true}, {QStringLiteral("harbour.jpg"), 70000, true}});
    using hb::platform::writeTextLines;
    // Six lines in the tree-text layout: the desktop, drives and network texts, then noBitmap
    // FALSE, coolBars TRUE and webStyle TRUE.
    writeTextLines(folder + QStringLiteral("treetext.txt"),
                   {QStringLiteral("Harbel Desktop"), QStringLiteral("My Zip Files"),
                    QStringLiteral("My Favorite Zip Files"), QStringLiteral("FALSE"),
                    QStringLiteral("TRUE"), QStringLiteral("TRUE")});
    QStringList steps(10, QStringLiteral("FALSE"));
    steps[0] = QStringLiteral("TRUE");
    steps[9] = advanced ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    writeTextLines(folder + QStringLiteral("savestep.txt"), steps);
    // The zips folder is the one favourite folder; favename.thr pairs that folder with the name
    // shown for it in the tree.
    writeTextLines(folder + QStringLiteral("favedirs.thr"), {zips});
    writeTextLines(folder + QStringLiteral("favename.thr"), {zips, QStringLiteral("Projects")});

    Studio::Setup setup;
    setup.studioFolder = folder;
    // project.zip is opened at the first showing; photos 1999.zip is reached only through the
    // favourite folder.
    setup.arguments = {zips + QStringLiteral("project.zip")};
    setup.unzipLibraryFolders = {QStringLiteral(HB_ROOT_DIR)};
    setup.registerShell = false;
    Studio studio(setup);
    studio.create();
    studio.mainWindow()->resize(900, 560);
    studio.showMainWindow();
    // Opening and scanning run while the event loop runs, so the window is grabbed after 1500 ms;
    // quit() then ends exec(), whose result is returned.
    QTimer::singleShot(1500, &app, [&] {
        studio.mainWindow()->grab().save(out);
        app.quit();
    });
    return app.exec();
}
