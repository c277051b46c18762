// SPDX-License-Identifier: GPL-3.0-or-later
// Pause, Resume, Cancel and closing the window, in process: the engine's window with its worker
// and the real reading library (the scripted writer for hbpacker, and once the real writer). The
// worker is met inside the library call (in a progress callback) so that the buttons act in the
// middle of an operation. Also the priority of the library's helper threads.
#include "common/unzipfile.h"
#include "engines/frame/tengineform.h"
#include "engines/packer/packerengine.h"
#include "engines/tester/testerengine.h"
#include "engines/unpacker/unpackerengine.h"
#include "platform/messagebox.h"
#include "platform/textfile.h"
#include "platform/threads.h"
#include "tests/engines/scriptedwriter.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

using namespace hb::engines;

namespace {

const QStringList kLibraryFolders{QStringLiteral(HB_LIBRARY_FOLDER)};

QApplication &app()
{
    static int argc = 1;
    static char name[] = "engines_pause_test";
    static char *argv[] = {name, nullptr};
    static QApplication *instance = new QApplication(argc, argv);
    return *instance;
}

template <typename Pred>
bool waitFor(Pred pred, int ms = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void idle(int ms)
{
    waitFor([] { return false; }, ms);
}

// The worker waits here until the test thread has pressed its button.
struct Meeting
{
    std::atomic<bool> reached{false}, released{false};
    void meet()
    {
        reached = true;
        while (!released)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

// A zip with one entry of random data (size bytes) and a small one.
void makeZip(const QString &path, int size)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("python3"),
                                {QStringLiteral("-c"),
                                 QStringLiteral("import os, sys, zipfile\n"
                                                "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                                                "z.writestr('big.bin', os.urandom(int(sys.argv[2])))\n"
                                                "z.writestr('small.txt', 'small')\n"
                                                "z.close()\n"),
                                 path, QString::number(size)}),
              0);
}

QByteArray entryData(const QString &zip, const char *name)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, QString::fromLatin1(name)});
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

QByteArray fileData(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A writer that calls hook on the worker at each minor progress point of the writer it wraps.
class HookedWriter : public ZipWriter
{
public:
    HookedWriter(ZipWriter &inner, std::function<void()> hook)
        : m_inner(inner), m_hook(std::move(hook))
    {
    }
    int run(int op, const ZipWriterProperties &p, const ZipWriterCallbacks &cb,
            hb::platform::PauseGate *gate) override
    {
        ZipWriterCallbacks c = cb;
        c.minor = [this, orig = cb.minor](const QString &t, int percent) {
            m_hook();
            return orig ? orig(t, percent) : false;
        };
        return m_inner.run(op, p, c, gate);
    }

private:
    ZipWriter &m_inner;
    std::function<void()> m_hook;
};

class EnginesInProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app();
        hb::platform::setMessageBoxHandler([this](const hb::platform::MessageBoxRequest &r) {
            boxes << r.text;
            return hb::platform::MessageBoxAnswer{};
        });
    }
    void TearDown() override { hb::platform::setMessageBoxHandler({}); }
    QString path(const QString &name) const { return dir.filePath(name); }
    QString writeList(const QStringList &lines)
    {
        const QString p = path(QStringLiteral("list.txt"));
        EXPECT_TRUE(hb::platform::writeTextLines(p, lines));
        return p;
    }

    QTemporaryDir dir;
    QStringList boxes;
};

} // namespace

// The worker's end runs a tick at once: the program ends with the engine's exit code although
// the window's timer would not tick again for an hour (a second timer only guards against a hang).
TEST_F(EnginesInProcess, TheWorkersEndEndsTheProgramWithoutWaitingForTheTimer)
{
    std::atomic<bool> ran{false};
    EngineProgress progress;
    EngineController controller(progress, [&](EngineControl &) { ran = true; }, 3);
    TEngineForm form({testerTitle(), QStringLiteral(":/engines/find.png"), 12}, controller,
                     [] { return 7; });
    form.timer.setInterval(3600 * 1000);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    guard.start(120000);
    form.begin();
    EXPECT_EQ(QApplication::exec(), 7);
    EXPECT_TRUE(ran.load());
    EXPECT_TRUE(progress.done.load());
}

TEST_F(EnginesInProcess, PauseStopsTheUnpackerAndResumeFinishesIt)
{
    const QString zip = path(QStringLiteral("big.zip"));
    makeZip(zip, 24 << 20);
    const QString dest = path(QStringLiteral("out"));
    ListFile list;
    ASSERT_TRUE(list.open(writeList({zip, dest, QStringLiteral("*.*"), QStringLiteral("$")})));

    hb::common::DecompressionSettings settings;
    settings.overwrite = 3;
    TUnzipFile unzip(kLibraryFolders);
    EngineProgress progress;
    UnpackerEngine engine(settings, unzip, progress, nullptr);
    Meeting meeting;
    const auto major = unzip.OnMajorCallback;
    unzip.OnMajorCallback = [&](const QString &t, int p) {
        if (!meeting.reached)
            meeting.meet(); // the library's first progress point, before any entry is written
        return major(t, p);
    };
    EngineController controller(progress, [&](EngineControl &c) { engine.run(c, list); }, 3);
    TEngineForm form({unpackerTitle(), QStringLiteral(":/engines/extract.png"), 12}, controller);
    form.begin();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Orvanta Unzip"));
    EXPECT_EQ(form.size(), QSize(368, 136));

    ASSERT_TRUE(waitFor([&] { return meeting.reached.load(); }));
    form.bPause->click();
    EXPECT_EQ(form.bPause->text(), QStringLiteral("Resume"));
    EXPECT_FALSE(form.bCancel->isEnabled());
    meeting.released = true;

    // Whatever the worker did up to its next progress point, it then stands still.
    idle(400);
    const quint64 before = progress.changes();
    idle(600);
    EXPECT_EQ(progress.changes(), before);
    EXPECT_FALSE(progress.done.load());
    EXPECT_LT(QFileInfo(dest + QStringLiteral("/big.bin")).size(), qint64(24 << 20));

    form.bPause->click();
    EXPECT_EQ(form.bPause->text(), QStringLiteral("Pause"));
    EXPECT_TRUE(form.bCancel->isEnabled());
    ASSERT_TRUE(waitFor([&] { return progress.done.load(); }));
    form.tick();
    EXPECT_EQ(engine.exitCode(), 0);
    EXPECT_EQ(fileData(dest + QStringLiteral("/big.bin")), entryData(zip, "big.bin"));
    EXPECT_EQ(fileData(dest + QStringLiteral("/small.txt")), QByteArray("small"));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

TEST_F(EnginesInProcess, CancelDuringTheSecondZipLeavesTheThird)
{
    QStringList zips;
    for (int i = 1; i <= 3; ++i) {
        zips << path(QStringLiteral("z%1.zip").arg(i));
        makeZip(zips.last(), 1 << 20);
    }
    // The test engine: the third zip is never opened.
    {
        ListFile list;
        ASSERT_TRUE(list.open(writeList(zips)));
        TUnzipFile unzip(kLibraryFolders);
        EngineProgress progress;
        TesterEngine engine(unzip, progress);
        Meeting meeting;
        std::set<QString> seen;
        const auto major = unzip.OnMajorCallback;
        unzip.OnMajorCallback = [&](const QString &t, int p) {
            seen.insert(unzip.lpszZipFile);
            if (unzip.lpszZipFile == zips[1] && !meeting.reached)
                meeting.meet();
            return major(t, p);
        };
        EngineController controller(progress, [&](EngineControl &c) { engine.run(c, list); }, 3);
        TEngineForm form({testerTitle(), QStringLiteral(":/engines/find.png"), 12}, controller);
        form.begin();
        ASSERT_TRUE(waitFor([&] { return meeting.reached.load(); }));
        form.bCancel->click();
        EXPECT_EQ(form.bCancel->text(), QStringLiteral("Wait..."));
        EXPECT_FALSE(form.bCancel->isEnabled());
        meeting.released = true;
        ASSERT_TRUE(waitFor([&] { return progress.done.load(); }));
        form.tick();
        EXPECT_EQ(seen, (std::set<QString>{zips[0], zips[1]}));
        EXPECT_EQ(engine.exitCode(), 2);
    }
    // The decompression engine: nothing of the third zip is extracted.
    {
        QStringList lines;
        for (int i = 0; i < 3; ++i)
            lines << zips[i] << path(QStringLiteral("d%1").arg(i)) << QStringLiteral("*.*")
                  << QStringLiteral("$");
        ListFile list;
        ASSERT_TRUE(list.open(writeList(lines)));
        hb::common::DecompressionSettings settings;
        TUnzipFile unzip(kLibraryFolders);
        EngineProgress progress;
        UnpackerEngine engine(settings, unzip, progress, nullptr);
        Meeting meeting;
        const auto major = unzip.OnMajorCallback;
        unzip.OnMajorCallback = [&](const QString &t, int p) {
            if (unzip.lpszZipFile == zips[1] && !meeting.reached)
                meeting.meet();
            return major(t, p);
        };
        EngineController controller(progress, [&](EngineControl &c) { engine.run(c, list); }, 3);
        TEngineForm form({unpackerTitle(), QStringLiteral(":/engines/extract.png"), 12}, controller);
        form.begin();
        ASSERT_TRUE(waitFor([&] { return meeting.reached.load(); }));
        form.bCancel->click();
        meeting.released = true;
        ASSERT_TRUE(waitFor([&] { return progress.done.load(); }));
        form.tick();
        EXPECT_EQ(fileData(path(QStringLiteral("d0/big.bin"))), entryData(zips[0], "big.bin"));
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("d2"))));
        EXPECT_EQ(engine.exitCode(), 2);
    }
}

TEST_F(EnginesInProcess, PackerPausesAtTheGateAndClosingWhilePausedCancels)
{
    const QStringList lines{QStringLiteral("/z.zip"), QStringLiteral("$"), QStringLiteral("/f1"),
                            QStringLiteral("$"), QStringLiteral("/a"), QStringLiteral("/b"),
                            QStringLiteral("/c"), QStringLiteral("$")};
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "close while paused" : "pause and resume");
        ListFile list;
        ASSERT_TRUE(list.open(writeList(lines)));
        hb::test::ScriptedZipWriter writer;
        Meeting meeting;
        std::atomic<int> items{0};
        writer.beforeItem = [&](const QString &item) {
            if (item == QStringLiteral("/a"))
                meeting.meet();
            ++items;
        };
        EngineProgress progress;
        PackerEngine engine(applyCompressionSettings(hb::common::CompressionSettings()), writer,
                            progress, nullptr);
        EngineController controller(progress, [&](EngineControl &c) { engine.run(c, list); }, 5);
        TEngineForm form({packerTitle(), QStringLiteral(":/engines/copy.png"), 12}, controller);
        form.begin();
        ASSERT_TRUE(waitFor([&] { return meeting.reached.load(); }));
        form.bPause->click();
        meeting.released = true;
        idle(300);
        const int stoppedAt = items.load();
        idle(300);
        EXPECT_EQ(items.load(), stoppedAt);
        EXPECT_FALSE(progress.done.load());
        if (close) {
            EXPECT_FALSE(form.close()); // refused while the worker runs
            EXPECT_FALSE(controller.isPaused());
            EXPECT_TRUE(controller.isCancelling());
        } else {
            form.bPause->click();
        }
        ASSERT_TRUE(waitFor([&] { return progress.done.load(); }));
        form.tick();
        ASSERT_EQ(writer.calls.size(), 1);
        EXPECT_EQ(hb::test::itemTexts(writer.calls[0].properties.exactItems),
                  (QStringList{QStringLiteral("F:/f1"), QStringLiteral("N:/a"),
                               QStringLiteral("N:/b"), QStringLiteral("N:/c")}));
        EXPECT_EQ(progress.snapshot().lowerText,
                  close ? QStringLiteral("Adding:  /f1") : QStringLiteral("Adding:  /c"));
        EXPECT_EQ(engine.exitCode(), close ? 2 : 0); // closing cancelled the run
    }
}

// The real writer: Pause holds the compression of a large file inside the library (its threads
// stop at the gate), and Resume ends with an archive that tests correctly and holds the file.
TEST_F(EnginesInProcess, PauseStopsThePackerAndResumeGivesACorrectArchive)
{
    const QString source = path(QStringLiteral("big.bin"));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray block(1 << 20, Qt::Uninitialized);
        quint32 x = 12345;
        for (int mb = 0; mb < 48; ++mb) {
            for (char &c : block) {
                x = x * 1103515245u + 12345u;
                c = char(x >> 24 & 0x3f); // compressible, but not trivially
            }
            f.write(block);
        }
    }
    const QString zip = path(QStringLiteral("packed.zip"));
    ListFile list;
    ASSERT_TRUE(list.open(writeList({zip, QStringLiteral("$"), QStringLiteral("$"), source,
                                     QStringLiteral("$")})));
    std::unique_ptr<ZipWriter> library = makeLibraryZipWriter(kLibraryFolders);
    Meeting meeting;
    // Meets the worker at the library's first progress point.
    HookedWriter writer(*library, [&] {
        if (!meeting.reached)
            meeting.meet();
    });
    hb::common::CompressionSettings settings;
    settings.compressionFactor = 6;
    EngineProgress progress;
    PackerEngine engine(applyCompressionSettings(settings), writer, progress, nullptr);
    EngineController controller(progress, [&](EngineControl &c) { engine.run(c, list); }, 3);
    TEngineForm form({packerTitle(), QStringLiteral(":/engines/copy.png"), 12}, controller);
    form.begin();
    ASSERT_TRUE(waitFor([&] { return meeting.reached.load(); }));
    form.bPause->click();
    meeting.released = true;
    idle(400);
    const quint64 before = progress.changes();
    idle(600);
    EXPECT_EQ(progress.changes(), before);
    EXPECT_FALSE(progress.done.load());
    form.bPause->click();
    ASSERT_TRUE(waitFor([&] { return progress.done.load(); }, 120000));
    form.tick();
    EXPECT_EQ(QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-tqq"), zip}), 0);
    EXPECT_EQ(entryData(zip, "big.bin"), fileData(source));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(engine.exitCode(), 0);
}

namespace {

// The nice value of every thread of this process, by task id (field 19 of its stat line).
std::map<pid_t, int> threadNices()
{
    std::map<pid_t, int> nices;
    const QStringList tasks =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        const QByteArray stat =
            fileData(QStringLiteral("/proc/self/task/") + task + QStringLiteral("/stat"));
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        // After the name: state (field 3) ... nice (field 19).
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 16)
            nices[pid_t(task.toInt())] = fields[16].toInt();
    }
    return nices;
}

QByteArray threadName(pid_t tid)
{
    return fileData(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
}

// Records, at each progress point of the worker, the nice values of the threads that appeared
// since it was made and are not the worker itself: the library's helper threads. They keep the
// program's name (std::thread names nothing); Qt's own threads, which the window may start
// meanwhile, carry names of their own and are left out.
struct HelperWatch
{
    std::map<pid_t, int> before = threadNices();
    std::map<pid_t, int> helpers;
    void sample()
    {
        const pid_t self = pid_t(::syscall(SYS_gettid));
        const QByteArray programName = threadName(pid_t(::getpid()));
        for (const auto &[tid, nice] : threadNices())
            if (tid != self && !before.count(tid) && threadName(tid) == programName)
                helpers[tid] = nice;
    }
};

} // namespace

// The engine's worker runs at the settings' priority (4, "Lower"), and the threads the library
// starts for its operation, reading and writing, run at the worker's value, not the program's.
TEST_F(EnginesInProcess, LibraryHelperThreadsTakeTheWorkersPriority)
{
    const int expected = hb::platform::niceForPriority(4, hb::platform::startNice());
    const QString src = path(QStringLiteral("src"));
    QDir().mkpath(src);
    for (int i = 0; i < 4; ++i) {
        QFile f(src + QStringLiteral("/f%1.bin").arg(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray block(4 << 20, Qt::Uninitialized);
        quint32 x = 777u + quint32(i);
        for (char &c : block) {
            x = x * 1103515245u + 12345u;
            c = char(x >> 24 & 0x1f);
        }
        f.write(block);
    }
    const QString zip = path(QStringLiteral("helpers.zip"));
    // Runs an engine's worker at priority 4 to its end; every helper seen ran at its value.
    const auto runAtLower = [&](auto &engine, EngineProgress &progress, ListFile &list,
                                const HelperWatch &watch) {
        EngineController controller(
            progress, [&](EngineControl &c) { engine.run(c, list); }, 4);
        TEngineForm form({QStringLiteral("Priority"), QStringLiteral(":/engines/copy.png"), 12},
                         controller);
        form.begin();
        ASSERT_TRUE(waitFor([&] { return progress.done.load(); }, 120000));
        form.tick();
        EXPECT_EQ(engine.exitCode(), 0);
        ASSERT_FALSE(watch.helpers.empty()) << "no helper thread was seen";
        for (const auto &[tid, nice] : watch.helpers)
            EXPECT_EQ(nice, expected) << "helper " << tid;
    };

    // Writing: the compression pipeline's helpers.
    {
        ListFile list;
        ASSERT_TRUE(list.open(
            writeList({zip, QStringLiteral("$"), src, QStringLiteral("$"), QStringLiteral("$")})));
        std::unique_ptr<ZipWriter> library = makeLibraryZipWriter(kLibraryFolders);
        HelperWatch watch;
        HookedWriter writer(*library, [&] { watch.sample(); });
        EngineProgress progress;
        PackerEngine engine(applyCompressionSettings(hb::common::CompressionSettings()), writer,
                            progress, nullptr);
        runAtLower(engine, progress, list, watch);
    }
    // Reading: the extraction helpers of a test run.
    {
        ListFile list;
        ASSERT_TRUE(list.open(writeList({zip})));
        TUnzipFile unzip(kLibraryFolders);
        EngineProgress progress;
        TesterEngine engine(unzip, progress);
        HelperWatch watch;
        const auto minor = unzip.OnMinorCallback;
        unzip.OnMinorCallback = [&](const QString &t, int p) {
            watch.sample();
            return minor(t, p);
        };
        runAtLower(engine, progress, list, watch);
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}
