// SPDX-License-Identifier: GPL-3.0-or-later
// Opening large zip files in the Studio's main window body, and filling the contents list:
//   studio_neighborhood_bench [work folder]
// Each case runs in a process of its own (so that its peak memory is its own):
//   open-100k  OpenZip of 100,000 entries in 2,000 folders;
//   open-1m    OpenZip of 1,000,000 entries in 10,000 folders;
//   fill-20k   filling the report view with a folder of 20,000 files (best of 5).
// For an opening it prints the time from the request until the zip file is read, mapped, listed
// and painted; the longest gap between the ticks of a 10 ms timer on the user-interface thread
// meanwhile (how long the window could not answer); and the process's peak memory.
// The zip files are made once with Python into the work folder and kept there.
// Runs on the offscreen platform unless another is set.
#include "studio/core/contentsview.h"
#include "studio/core/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <sys/resource.h>

using namespace hb::studio;

namespace {

bool makeZip(const QString &path, int folders, int perFolder)
{
    if (QFile::exists(path))
        return true;
    static const char *script = R"(
import sys, zipfile
path, folders, per = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with zipfile.ZipFile(path + '.part', 'w', zipfile.ZIP_STORED) as z:
    for f in range(folders):
        base = 'folder%05d/' % f if folders > 1 else 'big/'
        if folders > 1 and f % 10:
            base = 'group%04d/' % (f // 10) + base
        for i in range(per):
            z.writestr(base + 'file%05d.txt' % i, b'x' * (i % 50))
import os
os.rename(path + '.part', path)
)";
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path,
                                        QString::number(folders), QString::number(perFolder)});
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

// User and system time of the whole process (every thread), in milliseconds: comparable on a
// machine that other work keeps busy, where the wall time is not.
double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double peakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

TMain::Setup setupIn(const QString &folder)
{
    TMain::Setup setup;
    setup.studioFolder = folder + u'/';
    setup.unzipLibraryFolders = {QStringLiteral(HB_ROOT_DIR)};
    return setup;
}

int openCase(const QString &zip, const char *label)
{
    QTemporaryDir studio;
    TMain window(setupIn(studio.path()));
    window.resize(1000, 650);
    window.show();
    QCoreApplication::processEvents();
    const double before = peakMb();

    // The user-interface thread's pulse: the longest time between two ticks.
    QElapsedTimer pulse;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestGap = std::max(longestGap, pulse.restart()); });
    bool opened = false;
    QEventLoop loop; // the window's own event loop, as a running Studio has it
    QElapsedTimer timer;
    const double cpuBefore = cpuMs();
    timer.start();
    pulse.start();
    ticker.start();
    window.model().OpenZip(zip, nullptr, [&](bool ok) {
        opened = ok;
        loop.quit();
    });
    loop.exec();
    // Listed and painted: the selection's list fill and the tree's layout.
    window.selectionSettled();
    QCoreApplication::processEvents();
    window.tree()->viewport()->repaint();
    window.contents()->reportView()->viewport()->repaint();
    const qint64 openMs = timer.elapsed();
    const double cpu = cpuMs() - cpuBefore;
    longestGap = std::max(longestGap, pulse.elapsed());
    ticker.stop();
    if (!opened)
        return 1;
    std::printf("%s: %lld entries opened in %lld ms (%.0f ms of processor time); longest "
                "user-interface stall %lld ms; peak memory %.1f MB (%.1f MB before opening)\n",
                label, static_cast<long long>(window.model().FindZip(zip)->EntryCount),
                static_cast<long long>(openMs), cpu, static_cast<long long>(longestGap), peakMb(),
                before);
    return 0;
}

int fillCase(const QString &zip)
{
    QTemporaryDir studio;
    TMain window(setupIn(studio.path()));
    window.resize(1000, 650);
    window.show();
    QEventLoop loop;
    window.model().OpenZip(zip, nullptr, [&](bool) { loop.quit(); });
    loop.exec();
    Node *folder = window.model().FindZip(zip)->ZipNode->child(0);
    window.model().select(folder);
    QCoreApplication::processEvents();
    double best = 1e9;
    QElapsedTimer timer;
    for (int round = 0; round < 5; ++round) {
        timer.restart();
        window.contents()->fillFor(folder);
        QCoreApplication::processEvents();
        window.contents()->reportView()->viewport()->repaint();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    std::printf("fill-20k: the list filled with a folder of 20,000 files in %.1f ms (best of 5), "
                "rows %d\n",
                best, window.contents()->contentsModel()->rowCount());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() == 3 && args[0] == u"--case") {
        const QString which = args[1];
        if (which == u"fill-20k")
            return fillCase(args[2]);
        return openCase(args[2], which == u"open-1m" ? "open-1m" : "open-100k");
    }

    QTemporaryDir tmp;
    const QString work = args.isEmpty() ? tmp.path() : args[0];
    struct Case
    {
        const char *name;
        const char *file;
        int folders, perFolder;
    } cases[] = {{"open-100k", "entries100k.zip", 2000, 50},
                 {"open-1m", "entries1m.zip", 10000, 100},
                 {"fill-20k", "folder20k.zip", 1, 20000}};
    for (const Case &c : cases) {
        const QString zip = work + u'/' + QLatin1String(c.file);
        if (!makeZip(zip, c.folders, c.perFolder)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(zip));
            return 1;
        }
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--case"), QLatin1String(c.name), zip});
        if (!run.waitForFinished(-1) || run.exitCode() != 0)
            return 1;
    }
    return 0;
}
