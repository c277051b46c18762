// SPDX-License-Identifier: GPL-3.0-or-later
// The Studio's commands on whole zip files, timed the way the Studio runs them, against the peer
// that does the same work:
//   studio_zipfiles_bench [work folder [case...]]   (cases: comment, copy, erase; all by default)
//   comment    a new comment on a 1 GB zip file of 100,000 entries, written by the comment
//              editor (code 3 with AddCommentFlag): goal under 0.5 s;
//   erase      the ZipErase task erasing a folder of 100,000 entries chosen as a whole in the
//              Zip Neighborhood (one library call, then the zip file read again), against one
//              "zipcmd hbzip 2" of the same exact names: goal within 2 x;
//   safe copy  the repair's safe copy of the 1 GB zip file, and
//   clone      a Clone of it (both a whole-file transfer beside the source), against "cp" of the
//              same file: goal within 1.2 x.
// Each time is the best of five runs (the erase works on a fresh copy each time). The zip files
// are made once with Python into the work folder (default: a folder under the temporary folder)
// and kept there; everything else written is removed. Prints one line per case with the wall and
// processor times (this process's threads and its children's: zipcmd, cp), their ratios and
// whether the goal was met; exits 1 when a goal was missed.
#include "platform/messagebox.h"
#include "studio/core/neighborhood.h"
#include "studio/core/taskregistry.h"
#include "studio/operations/erase/erasecommand.h"
#include "studio/operations/files/filetransfer.h"
#include "studio/operations/files/zipcomments.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <functional>

using namespace hb::studio;

namespace {

const QString kLib = QStringLiteral(HB_ROOT_DIR);

bool python(const char *script, const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("python3"),
            QStringList{QStringLiteral("-c"), QString::fromLatin1(script)} + arguments);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// 100,000 stored entries of 10,700 bytes each in 100 folders: a little over 1 GB.
bool makeLarge(const QString &path)
{
    if (QFile::exists(path))
        return true;
    return python(R"(
import os, sys, zipfile
path = sys.argv[1]
block = os.urandom(10700)
with zipfile.ZipFile(path + '.part', 'w', zipfile.ZIP_STORED) as z:
    for i in range(100000):
        z.writestr('folder%03d/file%06d.bin' % (i % 100, i), block)
os.rename(path + '.part', path)
)",
                  {path});
}

// A folder "big/" of 100,000 small entries beside ten at the top level; and the exact-item file
// of the folder's names for zipcmd (one "N" item per name, zero-ended, then an empty item).
bool makeFolderZip(const QString &path, const QString &items)
{
    if (QFile::exists(path) && QFile::exists(items))
        return true;
    return python(R"(
import os, sys, zipfile
path, items = sys.argv[1], sys.argv[2]
names = ['big/file%06d.txt' % i for i in range(100000)]
with zipfile.ZipFile(path + '.part', 'w', zipfile.ZIP_DEFLATED) as z:
    for i in range(10):
        z.writestr('top%d.txt' % i, b'top ' * 100)
    for n in names:
        z.writestr(n, n.encode() * 3)
with open(items, 'wb') as f:
    f.write(b''.join(b'N' + n.encode() + b'\0' for n in names) + b'\0')
os.rename(path + '.part', path)
)",
                  {path, items});
}

bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QProcess::execute(QStringLiteral("cp"), {from, to}) == 0;
}

// User and system time of this process (every thread) and of its ended children, in seconds.
double cpuSeconds()
{
    double s = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        s += double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
             double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    return s;
}

struct Timing
{
    double wall = -1; // seconds; negative when a run failed
    double cpu = -1;
};

// The best of five runs of fn (wall and processor time each at its best); prepare runs before
// each, untimed.
Timing best(const std::function<bool()> &fn, const std::function<bool()> &prepare = {})
{
    Timing out{1e9, 1e9};
    for (int i = 0; i < 5; ++i) {
        if (prepare && !prepare())
            return {};
        QElapsedTimer t;
        const double cpu = cpuSeconds();
        t.start();
        if (!fn())
            return {};
        out.wall = std::min(out.wall, double(t.nsecsElapsed()) / 1e9);
        out.cpu = std::min(out.cpu, cpuSeconds() - cpu);
    }
    return out;
}

int g_missed = 0;

// The goal is judged on the wall time, and on the processor time as well when the wall time
// missed it (a machine shared with other work slows the wall time of either side at random).
void report(const char *what, const Timing &t, const Timing &peer, const char *peerName,
            double goal)
{
    if (t.wall < 0 || (peerName && peer.wall < 0)) {
        std::printf("%-10s failed\n", what);
        ++g_missed;
        return;
    }
    if (!peerName) {
        const bool met = t.wall <= goal;
        std::printf("%-10s wall %7.3f s  cpu %7.3f s   goal under %.1f s: %s\n", what, t.wall,
                    t.cpu, goal, met ? "met" : "MISSED");
        g_missed += met ? 0 : 1;
        std::fflush(stdout);
        return;
    }
    const double wallRatio = t.wall / peer.wall;
    const double cpuRatio = peer.cpu > 0 ? t.cpu / peer.cpu : 0;
    const bool met = wallRatio <= goal || (peer.cpu > 0 && cpuRatio <= goal);
    std::printf("%-10s wall %7.3f s  cpu %7.3f s   %-6s wall %7.3f s  cpu %7.3f s   ratio wall "
                "%5.2f cpu %5.2f   goal %.1f x: %s\n",
                what, t.wall, t.cpu, peerName, peer.wall, peer.cpu, wallRatio, cpuRatio, goal,
                met ? "met" : "MISSED");
    std::fflush(stdout);
    g_missed += met ? 0 : 1;
}

bool waitFor(const std::function<bool()> &done)
{
    // Not a busy loop: its processor time would be counted against the task it waits for.
    for (QCoreApplication::processEvents(); !done(); QCoreApplication::processEvents())
        QThread::usleep(200);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QDir::tempPath() + QStringLiteral("/hb-zipfiles-bench");
    QDir().mkpath(work);
    const QString large = work + QStringLiteral("/large.zip");
    const QString folderZip = work + QStringLiteral("/folder.zip");
    const QString items = work + QStringLiteral("/folder.items");
    std::printf("making the zip files in %s (once)...\n", qPrintable(work));
    std::fflush(stdout);
    if (!makeLarge(large) || !makeFolderZip(folderZip, items)) {
        std::fprintf(stderr, "cannot make the zip files\n");
        return 2;
    }
    // The question of the erase is answered Yes; the library's boxes are printed.
    hb::platform::setMessageBoxHandler([](const hb::platform::MessageBoxRequest &r) {
        if (r.buttons.size() < 2)
            std::fprintf(stderr, "box: %s: %s\n", qPrintable(r.caption), qPrintable(r.text));
        hb::platform::MessageBoxAnswer a;
        a.button = r.buttons.empty() ? hb::platform::MsgButton::Ok : r.buttons.front();
        return a;
    });

    QStringList cases;
    for (int i = 2; i < argc; ++i)
        cases << QString::fromLocal8Bit(argv[i]);
    const auto wanted = [&](const char *name) {
        return cases.isEmpty() || cases.contains(QLatin1String(name));
    };

    // The comment: the editor as the comment window drives it.
    if (wanted("comment")) {
        ZipCommentEditor editor({kLib});
        int n = 0;
        const Timing t = best([&] {
            return editor.begin(large) &&
                   editor.accept(QStringLiteral("Comment number %1").arg(++n));
        });
        report("comment", t, {}, nullptr, 0.5);
    }

    // The safe copy and the clone against cp.
    if (wanted("copy")) {
        const QString copy = work + QStringLiteral("/copy.zip");
        const Timing cp = best([&] { return copyFile(large, copy); });
        QFile::remove(copy);
        const QString safe = large + QStringLiteral(".safecopy.zip");
        const Timing safeCopy = best(
            [&] {
                TransferRequest r{large, safe, false, ExistingTarget::NewName};
                return transferFile(r).ok();
            },
            [&] { return !QFile::exists(safe) || QFile::remove(safe); });
        QFile::remove(safe);
        report("safe copy", safeCopy, cp, "cp", 1.2);
        const QString clone = work + QStringLiteral("/Clone of large.zip");
        const Timing cloneTime = best(
            [&] {
                TransferRequest r{large, clone, false, ExistingTarget::NewName};
                return transferFile(r).ok();
            },
            [&] { return !QFile::exists(clone) || QFile::remove(clone); });
        QFile::remove(clone);
        report("clone", cloneTime, cp, "cp", 1.2);
    }

    // The erase of a whole folder: the ZipErase task against zipcmd.
    if (wanted("erase")) {
        const QString copy = work + QStringLiteral("/erase.zip");
        const Timing peer = best(
            [&] {
                QProcess p;
                p.start(QStringLiteral(HB_ZIPCMD),
                        {QStringLiteral("hbzip"), QStringLiteral("2"), copy,
                         QStringLiteral("--QuietFlag"), QStringLiteral("--exactFile=") + items});
                p.waitForFinished(-1);
                return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
            },
            [&] { return copyFile(folderZip, copy); });

        Neighborhood model;
        model.setReaderLibraryFolders({kLib});
        EraseCommand command({kLib}, {});
        struct Context : StudioContext
        {
            Neighborhood *tree;
            Neighborhood &model() override { return *tree; }
            StudioState state() override { return {}; }
            void showStatus(const QString &) override {}
            void setViewStyle(int) override {}
            void stepViewStyle() override {}
            void setSortKey(int) override {}
            void stepSortKey() override {}
            void showTaskList() override {}
            void terminateStudio() override {}
            QObject *dialogParent() override { return nullptr; }
            void compressDropped(const CompressDrop &) override {}
            void viewEntry(const ViewRequest &) override {}
        } context;
        context.tree = &model;
        const Timing task = best(
            [&] {
                command.start(Command::EraseSelected, context);
                if (!command.lastTask())
                    return false;
                waitFor([&] { return command.lastTask()->hasEnded() && !model.isReading(); });
                const FolderRecord *top = model.FindFolder(copy, rootFolderPath());
                return top && top->count() == 10 && !model.FindFolder(copy, QStringLiteral("big/"));
            },
            [&] {
                if (ZipRecord *open = model.FindZip(copy))
                    model.CloseZip(open->ZipNode);
                if (!copyFile(folderZip, copy))
                    return false;
                bool opened = false;
                model.OpenZip(copy, nullptr, [&](bool ok) { opened = ok; });
                waitFor([&] { return !model.isReading(); });
                ZipRecord *record = model.FindZip(copy);
                if (!opened || !record)
                    return false;
                for (int i = 0; i < record->ZipNode->childCount(); ++i)
                    if (record->ZipNode->child(i)->text == u"big")
                        model.ChooseTree(record->ZipNode->child(i));
                return buildEraseJobs(model.openRecords()).size() == 1;
            });
        report("erase", task, peer, "zipcmd", 2.0);
        model.stopTasks();
        QFile::remove(copy);
    }
    return g_missed ? 1 : 0;
}
