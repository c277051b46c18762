// SPDX-License-Identifier: GPL-3.0-or-later
// The Studio's expand and compress tasks against the engines and the library alone:
//   studio_zipops_bench [work folder] [--repeat N]
//
//   expand-all      every entry of a 100,000-entry zip chosen (the list says "*.*"), from
//                   "Expand" to the task's end, against `zipcmd hbunzip 8 --lpszFileSpec=*.*` on
//                   the same zip: within 1.3 x;
//   expand-toggled  the same with one file of the 100,000-file folder unchosen (99,999 item
//                   lines): within 1.5 x that same zipcmd time;
//   list            building the expand list (the groups and the list file's bytes) with one file
//                   toggled: under 100 ms;
//   memory          the Studio's (this process's) peak memory during an expansion above its
//                   memory before it: at most 30 MB;
//   compress        from the last "Next" of the compress wizard to the refreshed tree (the new
//                   zip read into the model), against hbpacker's own time on the same job: at
//                   most 0.3 s more.
// Best of --repeat runs (default 3); every extraction goes into an empty folder. The engines run
// from the build's installation folder with settings files of the bench's own (log mode, so no
// window waits for anyone), on the offscreen platform unless QT_QPA_PLATFORM names another; the zip
// files are made once with Python and kept in the work folder. Every run is checked (the files it
// extracted, zipcmd's exit code, the new zip opened, no box from either side): a run that failed
// is reported as such and never counted as within its bound. Exits 0 when every run did its work
// and every figure is within its bound.
#include "common/enginerun.h"
#include "common/settingsfile.h"
#include "platform/messagebox.h"
#include "studio/core/neighborhood.h"
#include "studio/operations/compress/compressoperation.h"
#include "studio/operations/expand/expandoperation.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

using namespace hb;
using namespace hb::studio;

namespace {

const QString kRoot = QStringLiteral(HB_ROOT_DIR) + u'/';

bool makeZip(const QString &path, int entries)
{
    if (QFile::exists(path))
        return true;
    static const char *script = R"(
import sys, zipfile, os
path, n = sys.argv[1], int(sys.argv[2])
with zipfile.ZipFile(path + '.part', 'w', zipfile.ZIP_DEFLATED) as z:
    for i in range(n):
        z.writestr('file%06d.txt' % i, b'harbel %d ' % i * (i % 40))
os.rename(path + '.part', path)
)";
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"), QString::fromLatin1(script), path, QString::number(entries)});
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

bool makeTree(const QString &folder)
{
    if (QFileInfo::exists(folder + QStringLiteral("/done")))
        return true;
    static const char *script = R"(
import sys, os
root = sys.argv[1]
for d in range(40):
    sub = os.path.join(root, 'part%02d' % d)
    os.makedirs(sub, exist_ok=True)
    for i in range(50):
        with open(os.path.join(sub, 'file%03d.txt' % i), 'wb') as f:
            f.write((b'compress me %d %d\n' % (d, i)) * (200 + 37 * i))
open(os.path.join(root, 'done'), 'w').close()
)";
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), folder});
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

qint64 statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Starts a new peak: the peak memory (VmHWM) is set to the memory in use now.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Until the operation's tasks have ended and the model has read what they left.
template <typename Operation> void waitForTasks(Operation &operation, Neighborhood *model)
{
    while (operation.runningTasks() > 0 || (model && model->isReading())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
}

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

void removeTree(const QString &folder)
{
    QDir(folder).removeRecursively();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString workFolder;
    int repeat = 3;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--repeat" && i + 1 < args.size())
            repeat = std::max(1, args[++i].toInt());
        else
            workFolder = args[i];
    }
    QTemporaryDir temporary;
    if (workFolder.isEmpty())
        workFolder = temporary.path();
    QDir().mkpath(workFolder);
    const QString work = QDir(workFolder).absolutePath() + u'/';
    // The engines are window programs; without a display they run offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The engines' boxes, if any, go to a log instead of waiting for a click.
    const QString engineBoxes = work + QStringLiteral("boxes.log");
    QFile::remove(engineBoxes);
    qputenv("HB_MESSAGEBOX_LOG", QFile::encodeName(engineBoxes));
    // Any box, from the Studio's side or an engine's, means a run did not do its work.
    int studioBoxes = 0;
    platform::setMessageBoxHandler([&studioBoxes](const platform::MessageBoxRequest &box) {
        ++studioBoxes;
        std::fprintf(stderr, "box: %s: %s\n", qPrintable(box.caption), qPrintable(box.text));
        return platform::MessageBoxAnswer{};
    });
    bool worked = true;
    auto failed = [&worked](const char *what) {
        worked = false;
        std::fprintf(stderr, "FAILED: %s\n", what);
    };

    const QString big = work + QStringLiteral("big100k.zip");
    const QString tree = work + QStringLiteral("tree");
    std::printf("making the test data in %s ...\n", qPrintable(work));
    std::fflush(stdout);
    if (!makeZip(big, 100000) || !makeTree(tree)) {
        std::fprintf(stderr, "cannot make the test data\n");
        return 2;
    }
    const QString studioFolder = work + QStringLiteral("studio/");
    QDir().mkpath(studioFolder);
    OperationSetup setup;
    setup.studioFolder = studioFolder;
    setup.engines = common::engineValuesFor(kRoot);
    setup.engines.unzipSettings = work + QStringLiteral("unpack.hbs");
    setup.engines.zipSettings = work + QStringLiteral("pack.hbs");
    common::DecompressionSettings unpack;
    unpack.overwrite = 3;
    unpack.logFile = work + QStringLiteral("unpack.log");
    common::CompressionSettings pack;
    pack.storeFolders = true;
    pack.logFile = work + QStringLiteral("pack.log");
    if (!common::writeDecompressionSettings(setup.engines.unzipSettings, unpack) ||
        !common::writeCompressionSettings(setup.engines.zipSettings, pack)) {
        std::fprintf(stderr, "cannot write the settings files\n");
        return 2;
    }
    setup.steps = [] {
        StepSavers steps;
        steps.set(StepSaver::OpenNewZip, true);
        return steps;
    };

    const QString out = work + QStringLiteral("out");
    // zipcmd alone.
    double zipcmd = 1e9;
    qsizetype zipcmdFiles = 0;
    for (int r = 0; r < repeat; ++r) {
        removeTree(out);
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(QStringLiteral(HB_ZIPCMD),
                {QStringLiteral("hbunzip"), QStringLiteral("8"), big, QStringLiteral("--QuietFlag"),
                 QStringLiteral("--lpszFileSpec=*.*"), QStringLiteral("--lpszDestination=") + out});
        p.waitForFinished(-1);
        zipcmd = std::min(zipcmd, seconds(t));
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            failed("zipcmd hbunzip did not end with exit code 0");
        zipcmdFiles = QDir(out).count() - 2;
    }
    if (zipcmdFiles != 100000)
        failed("zipcmd did not extract 100,000 files");

    Neighborhood model;
    model.setReaderLibraryFolders({kRoot});
    bool opened = false;
    model.OpenZip(big, nullptr, [&](bool ok) { opened = ok; });
    while (model.isReading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    if (!opened) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(big));
        return 2;
    }
    ZipRecord *zip = model.FindZip(big);
    ExpandOperation expand(setup);

    // The best time of the runs; each run must leave `files` files.
    auto timeExpand = [&](qint64 *peakKb, qsizetype files) {
        double best = 1e9;
        for (int r = 0; r < repeat; ++r) {
            removeTree(out);
            const qint64 before = statusKb("VmRSS:");
            resetPeak();
            QElapsedTimer t;
            t.start();
            expand.expand(model, out);
            waitForTasks(expand, &model);
            best = std::min(best, seconds(t));
            *peakKb = std::max(*peakKb, statusKb("VmHWM:") - before);
            if (QDir(out).count() - 2 != files)
                failed("an expansion did not leave the files it was asked for");
        }
        return best;
    };

    qint64 peakKb = 0;
    model.chooseGroup(model.myZipFiles(), true);
    const double all = timeExpand(&peakKb, 100000);
    const qsizetype allFiles = QDir(out).count() - 2;

    model.toggleEntries(zip->ZipNode, {50000});
    double listMs = 1e9;
    qsizetype lines = 0;
    for (int r = 0; r < 5; ++r) {
        QElapsedTimer t;
        t.start();
        const std::vector<ExpandGroupLines> groups = buildExpandGroups(model.openRecords());
        const common::ListText text = common::writeList(expandJob(groups, out));
        listMs = std::min(listMs, double(t.nsecsElapsed()) / 1e6);
        lines = groups.empty() ? 0 : groups.front().items.size();
    }
    const double toggled = timeExpand(&peakKb, 99999);
    const qsizetype toggledFiles = QDir(out).count() - 2;

    // Compress: hbpacker alone on the job, then the same from the wizard's last "Next".
    const common::CompressJob job{
        QFile::encodeName(work + QStringLiteral("engine.zip")), {QFile::encodeName(tree)}, {}, {}};
    double engine = 1e9;
    double studio = 1e9;
    for (int r = 0; r < repeat; ++r) {
        QFile::remove(work + QStringLiteral("engine.zip"));
        QElapsedTimer t;
        t.start();
        const common::EngineOutcome o = common::runEngineJob(
            engineRun(setup.engines.zipEngine, setup.engines.zipSettings, studioFolder, {}), job);
        engine = std::min(engine, seconds(t));
        if (!o.succeeded())
            failed("hbpacker alone did not succeed");

        const QString made = work + QStringLiteral("studio.zip");
        if (ZipRecord *old = model.FindZip(made))
            model.CloseZip(old->ZipNode);
        QFile::remove(made);
        CompressOperation compress(setup);
        compress.wizard().setTarget({made, true, 0});
        compress.wizard().setLists({tree}, {}, {});
        compress.begin();
        // The steps before "Compress Now!" (all off here).
        while (compress.wizard().step() < 4)
            compress.next(&model);
        t.restart();
        compress.next(&model); // the last "Next"
        waitForTasks(compress, &model);
        studio = std::min(studio, seconds(t));
        if (!model.FindZip(made))
            failed("the new zip was not opened");
    }

    if (studioBoxes > 0)
        failed("the Studio's side showed a box");
    if (QFile::exists(engineBoxes))
        failed("an engine showed a box (see boxes.log)");
    const bool allOk = all <= 1.3 * zipcmd;
    const bool toggledOk = toggled <= 1.5 * zipcmd;
    const bool listOk = listMs < 100;
    const bool memoryOk = peakKb <= 30 * 1024;
    const bool compressOk = studio - engine <= 0.3;
    std::printf("100,000 entries, best of %d; load average from /proc/loadavg at the end\n",
                repeat);
    std::printf("zipcmd hbunzip 8 *.*          %7.3f s\n", zipcmd);
    std::printf("expand-all (1 item line)      %7.3f s  %5.2fx  %s (1.3x)  %lld files\n", all,
                all / zipcmd, allOk ? "within" : "OVER", static_cast<long long>(allFiles));
    std::printf("expand-toggled (%lld lines) %7.3f s  %5.2fx  %s (1.5x)  %lld files\n",
                static_cast<long long>(lines), toggled, toggled / zipcmd,
                toggledOk ? "within" : "OVER", static_cast<long long>(toggledFiles));
    std::printf("expand list, one toggled      %7.1f ms         %s (100 ms)\n", listMs,
                listOk ? "within" : "OVER");
    std::printf("memory growth while expanding %7.1f MB         %s (30 MB)\n", peakKb / 1024.0,
                memoryOk ? "within" : "OVER");
    std::printf(
        "compress: hbpacker %.3f s, last Next to refreshed tree %.3f s: +%.3f s %s (0.3 s)\n",
        engine, studio, studio - engine, compressOk ? "within" : "OVER");
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("load average: %s", load.readAll().constData());
    if (!worked) {
        std::printf("SOME RUNS FAILED (see above): the figures do not count\n");
        return 2;
    }
    return allOk && toggledOk && listOk && memoryOk && compressOk ? 0 : 1;
}
