// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the search windows: studio_search_screenshot <out folder>. Writes the search window
// on both pages with results, the settings window on each page, and the hard-disk search window
// during a walk (held in a folder of a generated tree). Run under a display (Xvfb); not a test.
#include "platform/textfile.h"
#include "studio/app/studio.h"
#include "studio/core/mainwindow.h"
#include "studio/search/favessearch/tffavessearch.h"
#include "studio/search/settings/tfsettings.h"
#include "studio/search/tfsearch.h"
#include "tests/studio/core/ziptestdata.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

using namespace hb::studio;
using hb::studio::test::makeZip;

namespace {

// Spins a local event loop for ms milliseconds, so paints, queued calls and the progress ticks of
// the running scans and walks are handled; a plain sleep would block the GUI thread and the grabs
// would show stale widgets.
void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // With no argument the pictures go to the current folder; the trailing slash lets each file
    // name be appended directly.
    const QString out = (argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".")) + u'/';
    // The temporary folder and everything made under it are removed when main returns.
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    const QString zips = folder + QStringLiteral("zips/");
    const QString old = folder + QStringLiteral("archive/1998/");
    QDir().mkpath(zips);
    QDir().mkpath(old);
    // Two files named project.zip in different folders, with entries and a file name holding
    // "report", so the "report" search below has several results.
    makeZip(zips + QStringLiteral("project.zip"), {{QStringLiteral("readme.txt"), 3000},
                                                   {QStringLiteral("report.doc"), 800},
                                                   {QStringLiteral("src/main.cpp"), 22000},
                                                   {QStringLiteral("docs/report-1998.html"), 400}});
    makeZip(old + QStringLiteral("project.zip"), {{QStringLiteral("report.txt"), 500}});
    makeZip(zips + QStringLiteral("old_report_1998.zip"), {{QStringLiteral("a.txt"), 10}});
    makeZip(zips + QStringLiteral("photos.zip"), {{QStringLiteral("beach.jpg"), 9000}});
    using hb::platform::writeTextLines;
    writeTextLines(folder + QStringLiteral("treetext.txt"),
                   {QStringLiteral("Harbel Desktop"), QStringLiteral("My Zip Files"),
                    QStringLiteral("Zip Neighborhood"), QStringLiteral("FALSE"),
                    QStringLiteral("TRUE"), QStringLiteral("FALSE")});
    // The favedirs and favename files are written before the Studio is built from a setup that
    // names this folder.
    writeTextLines(folder + QStringLiteral("favedirs.txt"), {zips, old});
    writeTextLines(folder + QStringLiteral("favedirs.thr"), {zips});
    writeTextLines(folder + QStringLiteral("favename.txt"), {zips, QStringLiteral("Projects")});
    // favename pairs a folder with its display name, so the zips folder appears as "Projects".
    writeTextLines(folder + QStringLiteral("favename.thr"), {zips, QStringLiteral("Projects")});

    Studio::Setup setup;
    setup.studioFolder = folder;
    setup.arguments = {zips + QStringLiteral("project.zip"), old + QStringLiteral("project.zip")};
    setup.unzipLibraryFolders = {QStringLiteral(HB_ROOT_DIR)};
    setup.registerShell = false;
    Studio studio(setup);
    studio.create();
    studio.mainWindow()->resize(900, 560);
    studio.showMainWindow();
    // Starts the favourites scan; the wait after it gives the scan time to end before any picture
    // is taken.
    studio.mainWindow()->model().RefreshNeighborhood();
    wait(1500);

    // The search window: both pages with results.
    studio.mainWindow()->action(Command::Find)->trigger();
    auto *search = studio.mainWindow()->findChild<TfSearch *>();
    search->findChild<QLineEdit *>(QStringLiteral("fFile"))->setText(QStringLiteral("report"));
    search->findChild<QPushButton *>(QStringLiteral("goFile"))->click();
    // Gives the results time to appear before the grab.
    wait(300);
    search->grab().save(out + QStringLiteral("tfsearch-file.png"));
    // The second search is run from the first tab.
    search->findChild<QTabBar *>(QStringLiteral("Tabs"))->setCurrentIndex(0);
    search->findChild<QLineEdit *>(QStringLiteral("fZip"))->setText(QStringLiteral("*.zip"));
    search->findChild<QPushButton *>(QStringLiteral("goZip"))->click();
    wait(300);
    search->grab().save(out + QStringLiteral("tfsearch-zip.png"));
    // Hidden so that the settings window is not covered by it.
    search->hide();

    // The settings window, each page.
    TfSettings *settings = studio.settings();
    studio.mainWindow()->action(Command::Settings)->trigger();
    // Used only to name the pictures, in tab order; the loop's 5 is this array's length.
    const char *pages[] = {"visual", "stepsavers", "zip-folders", "zip-folder-names", "engine"};
    for (int page = 0; page < 5; ++page) {
        settings->findChild<QTabBar *>(QStringLiteral("Tabs"))->setCurrentIndex(page);
        wait(300);
        settings->grab().save(out +
                              QStringLiteral("tfsettings-%1.png").arg(QLatin1String(pages[page])));
    }

    // The hard-disk search during a walk over a tree, held in one folder for the picture.
    const QString tree = folder + QStringLiteral("disk/");
    // Of i from 0 to 39, every third one (0, 3, …, 39, 14 in all) gets a zip file, so the list of
    // found folders fills up.
    for (int i = 0; i < 40; ++i) {
        const QString sub = tree + QStringLiteral("users/u%1/docs/").arg(i);
        QDir().mkpath(sub);
        if (i % 3 == 0)
            makeZip(sub + QStringLiteral("mail.zip"), {{QStringLiteral("m.txt"), 10}});
    }
    // Named so that it sorts after "users" and is entered once those folders have been read.
    QDir().mkpath(tree + QStringLiteral("zz/hold/"));
    std::atomic<bool> release{false};
    // Index 2 is the zip-folders page, which holds the SearchDisks button.
    settings->findChild<QTabBar *>(QStringLiteral("Tabs"))->setCurrentIndex(2);
    settings->findChild<QPushButton *>(QStringLiteral("SearchDisks"))->click();
    TfFavesSearch *disks = settings->diskSearch();
    // Only the generated tree is walked, not the machine's drives.
    disks->roots = [tree] { return std::vector<std::string>{tree.toStdString()}; };
    const std::string hold = QString(tree + QStringLiteral("zz/hold")).toStdString();
    disks->onEnterFolder = [&release, hold](const std::string &entered) {
        // A prefix test: rfind from position 0 only matches at the start, so "zz/hold/" and
        // anything below it are held.
        if (entered.rfind(hold, 0) == 0)
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    // Lets the walk reach the held folder and the window show its progress before the grab.
    wait(1500);
    disks->grab().save(out + QStringLiteral("tffavessearch-walking.png"));
    // Released before Cancel so the walk can finish and its thread is not left waiting in the
    // callback.
    release = true;
    wait(500);
    settings->findChild<QPushButton *>(QStringLiteral("Cancel"))->click();
    return 0;
}
