// SPDX-License-Identifier: GPL-3.0-or-later
// From the start of hbshellhost to the start of the program it launches: a file manager's
// "Compress into Zip..." on one file, 20 runs, median and worst.
//
//   build/bench/shellext_hostlaunch_bench [runs]   (or: cmake --build build --target
//   bench_shellhost)
//
// The bench copies the installation folder into a temporary folder, points HOME and the XDG
// folders there (never at the user's own), registers the copy, and puts itself in place of
// hbquickpack: started under that name it writes the monotonic clock and ends. Each run starts
// the host with "invoke <compress class> a.txt" and waits for that time to appear. The figure is
// wall time on a machine that may be shared, so the load average is printed beside it.
#include "common/registration.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <unistd.h>

namespace {

long long nowNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

QString stampPath(const QString &program)
{
    return program + QStringLiteral(".started");
}

QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("?");
}

} // namespace

int main(int argc, char **argv)
{
    const QByteArray self(argv[0]);
    if (self.endsWith("/hbquickpack")) {
        // The stand-in: when did it start?
        const long long started = nowNs();
        QFile out(stampPath(QFile::decodeName(self)));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
            return 1;
        out.write(QByteArray::number(started) + '\n');
        return 0;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    const QString base = work.path() + QLatin1Char('/');
    for (const char *sub : {"home", "config", "data", "runtime", "view"})
        QDir().mkpath(base + QLatin1String(sub));
    qputenv("HOME", QFile::encodeName(base + QStringLiteral("home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + QStringLiteral("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(base + QStringLiteral("data")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(base + QStringLiteral("runtime")));
    qputenv("HB_MESSAGEBOX_LOG", QFile::encodeName(base + QStringLiteral("boxes.jsonl")));

    const QString install = base + QStringLiteral("Harbel98/");
    if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-RL"), QStringLiteral(HB_ROOT_DIR),
                                                 install.chopped(1)}) != 0)
        return 1;
    const QString standIn = install + QStringLiteral("hbquickpack");
    QFile::remove(standIn);
    if (!QFile::copy(QFile::decodeName(self), standIn))
        return 1;
    QFile::setPermissions(standIn, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!hb::common::registerShell({install, base + QStringLiteral("home/")}).ok()) {
        std::fprintf(stderr, "registration failed\n");
        return 1;
    }
    QFile(base + QStringLiteral("view/a.txt")).open(QIODevice::WriteOnly);

    std::printf("load average before: %s\n", loadAverage().constData());
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QFile::remove(stampPath(standIn));
        QProcess host;
        host.setWorkingDirectory(base + QStringLiteral("view"));
        const long long start = nowNs();
        host.start(install + QStringLiteral("hbshellhost"),
                   {QStringLiteral("invoke"),
                    QStringLiteral("{11C853F0-92D0-11D1-9561-00207811CFC1}"),
                    QStringLiteral("a.txt")});
        if (!host.waitForFinished(30000) || host.exitCode() != 0) {
            std::fprintf(stderr, "run %d: the host failed\n", i + 1);
            return 1;
        }
        QFile stamp(stampPath(standIn));
        for (int wait = 0; wait < 3000 && !(stamp.exists() && stamp.size() > 0); ++wait)
            QThread::usleep(1000);
        if (!stamp.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "run %d: the program did not start\n", i + 1);
            return 1;
        }
        ms.push_back(double(stamp.readAll().trimmed().toLongLong() - start) / 1e6);
    }
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.size() % 2
                              ? sorted[sorted.size() / 2]
                              : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2;
    std::printf(
        "host start to program start, %d runs: median %.1f ms, worst %.1f ms, best %.1f ms\n", runs,
        median, sorted.back(), sorted.front());
    std::printf("load average after: %s\n", loadAverage().constData());
    std::printf("target: under 100 ms -> %s\n", sorted.back() < 100.0 ? "met" : "missed");
    return 0;
}
