// SPDX-License-Identifier: GPL-3.0-or-later
// "Find File in Zip" over 200 open zip files of 5,000 entries each (1,000,000 names):
//   studio_findfile_bench [work folder]
// For a text that matches every entry and one that matches few, it prints the time from "Go!"
// to the painted result list (best of 3), with the number of rows. The zip file is made once
// with Python into the work folder and copied 200 times. Runs on the offscreen platform unless
// another is set.
#include "studio/core/mainwindow.h"
#include "studio/search/foundmodels.h"
#include "studio/search/tfsearch.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdio>

using namespace hb::studio;

namespace {

constexpr int kZips = 200;
constexpr int kEntries = 5000;

bool makeZip(const QString &path)
{
    // An existing file is taken as finished, so a work folder passed in keeps its zip files from
    // run to run.
    if (QFile::exists(path))
        return true;
    // The script writes to a ".part" name and renames it at the end, so an interrupted run never
    // leaves a file that the existence test above would accept; names run from dir00/file00000.txt
    // to dir49/file04999.txt, stored and empty.
    static const char *script = R"(
import sys, zipfile
path, n = sys.argv[1], int(sys.argv[2])
with zipfile.ZipFile(path + '.part', 'w', zipfile.ZIP_STORED) as z:
    for i in range(n):
        z.writestr('dir%02d/file%05d.txt' % (i % 50, i), b'')
import os
os.rename(path + '.part', path)
)";
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"), QString::fromLatin1(script), path, QString::number(kEntries)});
    // No time limit: the script runs until it ends, and only exit code 0 counts.
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication exists, since the platform is chosen as it starts.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    QTemporaryDir tmp;
    // The temporary folder is made even when a work folder is given; it is only used when none is.
    const QString work = args.isEmpty() ? tmp.path() : args[0];
    const QString first = work + QStringLiteral("/zip000.zip");
    if (!makeZip(first)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(first));
        return 1;
    }
    QStringList zips{first};
    for (int i = 1; i < kZips; ++i) {
        // Padded to three digits: zip001.zip to zip199.zip; copies already there are kept.
        const QString copy = work + QStringLiteral("/zip%1.zip").arg(i, 3, 10, QLatin1Char('0'));
        if (!QFile::exists(copy) && !QFile::copy(first, copy))
            return 1;
        zips << copy;
    }

    QTemporaryDir studio;
    TMain::Setup setup;
    setup.studioFolder = studio.path() + u'/';
    setup.unzipLibraryFolders = {QStringLiteral(HB_ROOT_DIR)};
    TMain window(setup);
    window.show();
    // Each OpenZip callback counts down, and the loop ends at the 200th whatever its result, so
    // the number of open zip files is checked afterwards.
    int left = kZips;
    QEventLoop loop;
    for (const QString &zip : zips)
        window.model().OpenZip(zip, nullptr, [&](bool) {
            if (--left == 0)
                loop.quit();
        });
    loop.exec();
    if (window.model().openZips().size() != kZips) {
        std::fprintf(stderr, "only %lld zip files opened\n",
                     static_cast<long long>(window.model().openZips().size()));
        return 1;
    }

    TfSearch search(window.model(), &window);
    search.show();
    // Lets the shown search window finish its layout before the widgets are looked up by object
    // name.
    QCoreApplication::processEvents();
    auto *text = search.findChild<QLineEdit *>(QStringLiteral("fFile"));
    auto *go = search.findChild<QPushButton *>(QStringLiteral("goFile"));
    const struct
    {
        const char *label;
        const char *text;
    } cases[] = {{"every entry", "*.txt"}, {"few entries", "file0042*"}};
    bool fast = true;
    for (const auto &c : cases) {
        text->setText(QString::fromLatin1(c.text));
        double best = 1e9;
        for (int round = 0; round < 3; ++round) {
            QElapsedTimer timer;
            timer.start();
            go->click();
            // repaint() paints at once, so the painting falls inside the timed span.
            search.fileList()->viewport()->repaint();
            best = std::min(best, timer.nsecsElapsed() / 1e6);
        }
        fast = fast && best < 500;
        std::printf("find-file %s (\"%s\"): %d rows over %d zip files x %d entries, from Go! to "
                    "the painted list in %.1f ms (best of 3)\n",
                    c.label, c.text, search.fileResults()->rowCount(), kZips, kEntries, best);
    }
    std::printf("under 0.5 s: %s\n", fast ? "yes" : "no");
    // The "under 0.5 s" answer is printed only; the exit code is 0 either way.
    return 0;
}
