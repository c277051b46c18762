// SPDX-License-Identifier: GPL-3.0-or-later
// View and clean-up figures (printed, never asserted):
//  1. from the activation of a 10 MB entry of a 1 GB zip to the started viewer (the View task
//     with the real engines of a copy of the installation; the viewer is a desktop entry of the
//     bench's own desktop);
//  2. the 10 MB write-back after the viewer saved, and whether it grew the zip (same inode) or
//     rewrote it;
//  3. the clean-up of 100,000 files, with the process's peak memory before and after.
// Everything happens in a temporary folder with HOME, TMPDIR and the XDG folders pointed into it.
//   cmake --build build --target studio_view_bench && build/bench/studio_view_bench [ZIP_MB]
#include "platform/textfile.h"
#include "studio/core/neighborhood.h"
#include "studio/operations/cleanup/cleanupwalk.h"
#include "studio/operations/cleanup/foldersinuse.h"
#include "studio/operations/enginetasks/operationsetup.h"
#include "studio/operations/view/viewoperation.h"
#include "studio/operations/view/viewrules.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace hb::studio;

namespace {

long peakKb()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

bool run(const QString &program, const QStringList &args, const QString &folder = {})
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

quint64 inodeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // The engines are programs with windows: without a display they run offscreen.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int zipMb = argc > 1 ? std::max(20, QString::fromLocal8Bit(argv[1]).toInt()) : 1024;
    QTemporaryDir work;
    const QString w = work.path() + u'/';
    for (const char *sub : {"home", "tmp", "config", "data/applications", "sys", "src/big"})
        QDir().mkpath(w + QLatin1String(sub));
    QFile::link(QStringLiteral("/usr/share/mime"), w + QStringLiteral("sys/mime"));
    qputenv("HOME", QFile::encodeName(w + QStringLiteral("home")));
    qputenv("TMPDIR", QFile::encodeName(w + QStringLiteral("tmp")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(w + QStringLiteral("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(w + QStringLiteral("data")));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(w + QStringLiteral("sys")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(w + QStringLiteral("none")));
    qputenv("XDG_CURRENT_DESKTOP", "");
    qputenv("HB_MESSAGEBOX_LOG", QFile::encodeName(w + QStringLiteral("boxes.jsonl")));
    if (!run(QStringLiteral("cp"),
             {QStringLiteral("-a"), QStringLiteral(HB_ROOT_DIR), w + QStringLiteral("inst")})) {
        std::fprintf(stderr, "cannot copy the installation\n");
        return 1;
    }
    const QString inst = w + QStringLiteral("inst/");
    // The viewer appends one line, as an editor that saves does.
    const QString editor = w + QStringLiteral("edit.sh");
    hb::platform::writeFileAtomic(editor, "#!/bin/sh\necho edited >> \"$1\"\n");
    QFile::setPermissions(editor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    hb::platform::writeTextLines(w + QStringLiteral("data/applications/edit.desktop"),
                                 {QStringLiteral("[Desktop Entry]"), QStringLiteral("Name=E"),
                                  QStringLiteral("Exec=") + editor + QStringLiteral(" %f")});
    hb::platform::writeTextLines(
        w + QStringLiteral("config/mimeapps.list"),
        {QStringLiteral("[Default Applications]"), QStringLiteral("text/plain=edit.desktop")});

    // The zip: stored 10 MB blocks of random bytes up to the size asked, and a 10 MB text entry.
    std::printf("making a %d MB zip ...\n", zipMb);
    std::fflush(stdout);
    QByteArray block(10 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()),
                                          block.size() / 4);
    for (int i = 0; i < zipMb / 10 - 1; ++i) {
        block[0] = char(i);
        hb::platform::writeFileAtomic(w + QStringLiteral("src/big/part%1.bin").arg(i), block);
    }
    QByteArray text;
    while (text.size() < block.size())
        text += "A line of the 10 MB text entry that the viewer edits in place.\n";
    hb::platform::writeFileAtomic(w + QStringLiteral("src/big/target.txt"), text);
    const QString zip = w + QStringLiteral("big.zip");
    if (!run(QStringLiteral("zip"), {QStringLiteral("-0qr"), zip, QStringLiteral("big")},
             w + QStringLiteral("src"))) {
        std::fprintf(stderr, "zip failed\n");
        return 1;
    }
    QDir(w + QStringLiteral("src")).removeRecursively();

    std::vector<double> toViewer, writeBack;
    bool grew = true;
    for (int round = 0; round < 3; ++round) {
        const quint64 inodeBefore = inodeOf(zip);
        QElapsedTimer clock;
        qint64 started = -1, ended = -1;
        ViewServices services;
        services.studioFolder = inst;
        services.engines = withOwnEngines({}, inst);
        services.alwaysUpdate = [] { return true; };
        services.showStatus = [&](const QString &s) {
            if (s.startsWith(QStringLiteral("Waiting")))
                started = clock.elapsed();
            else
                ended = clock.elapsed();
        };
        ViewOperation operation(services);
        ViewRequest request;
        request.zipPath = zip;
        request.entryPath = QStringLiteral("big/target.txt");
        clock.start();
        const TaskHandle task = operation.view(request);
        while (!task->hasEnded())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        if (started < 0 || ended < 0) {
            std::fprintf(stderr, "the view did not reach its viewer (see %s)\n",
                         qPrintable(w + QStringLiteral("boxes.jsonl")));
            return 1;
        }
        toViewer.push_back(double(started) / 1000);
        writeBack.push_back(double(ended - started) / 1000);
        grew = grew && inodeOf(zip) == inodeBefore;
    }
    std::printf("activation to started viewer, 10 MB entry of a %d MB zip: median %.3f s "
                "(3 runs)\n",
                zipMb, median(toViewer));
    std::printf("viewer start to written back (editor run + 10 MB write-back): median %.3f s; "
                "zip %s\n",
                median(writeBack), grew ? "grown in place (same inode)" : "rewritten (new inode)");

    // The clean-up: 100 folders of 1,000 files below the temporary folder.
    const QString harbix = harbixFolder();
    for (int f = 0; f < 100; ++f) {
        const QString folder = harbix + QStringLiteral("View/hbs%1/").arg(f, 6, 10, QChar(u'0'));
        QDir().mkpath(folder);
        for (int i = 0; i < 1000; ++i) {
            QFile file(folder + QStringLiteral("f%1.txt").arg(i));
            file.open(QIODevice::WriteOnly);
        }
    }
    const long before = peakKb();
    QElapsedTimer clock;
    clock.start();
    const CleanupCounts counts = emptyTemporaryFolder(harbix, FoldersInUse::instance());
    const double seconds = double(clock.elapsed()) / 1000;
    std::printf("clean-up of 100,000 files: %.3f s, %lld entries deleted, %lld skipped; peak "
                "memory %ld kB before, %ld kB after\n",
                seconds, static_cast<long long>(counts.deleted),
                static_cast<long long>(counts.skipped), before, peakKb());
    return 0;
}
