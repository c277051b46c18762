// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a large zip file into the Zip Neighborhood and filling the contents list:
//   studio_neighborhood_bench [work folder]
// 1. OpenZip of 100,000 entries in 2,000 folders, through the main window, until the tree is
//    filled and laid out; the peak memory of the process afterwards.
// 2. Filling the list with a folder of 20,000 files (report view, sorted by name), laid out.
// Runs on the offscreen platform unless another is set.
#include "studio/core/contentsview.h"
#include "studio/core/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdio>
#include <sys/resource.h>

using namespace hb::studio;

namespace {

bool makeZip(const QString &path, int folders, int perFolder)
{
    static const char *script = R"(
import sys, zipfile
path, folders, per = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with zipfile.ZipFile(path, 'w', zipfile.ZIP_STORED) as z:
    for f in range(folders):
        base = 'folder%04d/' % f if folders > 1 else 'big/'
        if folders > 1 and f % 10:
            base = 'group%03d/' % (f // 10) + base
        for i in range(per):
            z.writestr(base + 'file%05d.txt' % i, b'x' * (i % 50))
)";
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path,
                                        QString::number(folders), QString::number(perFolder)});
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

long peakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
    const QString big = work + QStringLiteral("/entries100k.zip");
    const QString wide = work + QStringLiteral("/folder20k.zip");
    if (!QFile::exists(big) && !makeZip(big, 2000, 50))
        return 1;
    if (!QFile::exists(wide) && !makeZip(wide, 1, 20000))
        return 1;

    TMain::Setup setup;
    setup.studioFolder = tmp.path() + u'/';
    setup.unzipLibraryFolders = {QStringLiteral(HB_ROOT_DIR)};
    TMain window(setup);
    window.resize(900, 600);
    window.show();
    QCoreApplication::processEvents();
    const long before = peakKb();

    QElapsedTimer timer;
    timer.start();
    if (!window.model().OpenZip(big, nullptr))
        return 1;
    window.model().setExpandedBelow(window.model().FindZip(big)->ZipNode, true);
    QCoreApplication::processEvents();
    window.tree()->viewport()->repaint();
    const qint64 openMs = timer.elapsed();
    const long after = peakKb();
    std::printf("OpenZip 100,000 entries in 2,000 folders, tree filled: %lld ms\n",
                static_cast<long long>(openMs));
    std::printf("peak memory: %.1f MB (%.1f MB before opening)\n", after / 1024.0, before / 1024.0);

    if (!window.model().OpenZip(wide, nullptr))
        return 1;
    Node *folder = window.model().FindZip(wide)->ZipNode->child(0);
    window.model().select(folder);
    QCoreApplication::processEvents();
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        timer.restart();
        window.contents()->fillFor(folder);
        QCoreApplication::processEvents();
        window.contents()->reportView()->viewport()->repaint();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    std::printf("fill the list with a folder of 20,000 files: %.1f ms (best of 5), rows %d\n", best,
                window.contents()->contentsModel()->rowCount());
    return 0;
}
