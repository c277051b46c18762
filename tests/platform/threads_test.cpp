// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/threads.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

using namespace hb::platform;
using namespace std::chrono_literals;

namespace {
const QString kHelper = QStringLiteral(HB_TESTHELPER);
}

TEST(ThreadPriority, LevelsMoveFromTheStartValue)
{
    const struct
    {
        int base;
        int expected[7];
    } cases[] = {
        {0, {-10, -5, -2, 0, 5, 10, 19}},
        {10, {0, 5, 8, 10, 15, 19, 19}},
        {-15, {-20, -20, -17, -15, -10, -5, 19}},
    };
    for (const auto &c : cases) {
        for (int p = 0; p <= 6; ++p)
            EXPECT_EQ(niceForPriority(p, c.base), c.expected[p]) << c.base << " " << p;
        EXPECT_EQ(niceForPriority(42, c.base), c.base);
    }

    // Each level applied on a thread of its own (lowering the nice value again needs privileges).
    const int start = startNice();
    for (int p : {3, 4, 5, 6}) {
        std::thread([p, start] {
            EXPECT_TRUE(setCurrentThreadPriority(p)) << p;
            EXPECT_EQ(currentThreadNice(), niceForPriority(p, start)) << p;
            EXPECT_EQ(currentThreadIsIdle(), p == 6) << p;
        }).join();
    }
    // A higher priority takes effect, or goes part of the way, or stays at the start value.
    std::thread([start] {
        const bool ok = setCurrentThreadPriority(0);
        if (ok) {
            EXPECT_EQ(currentThreadNice(), niceForPriority(0, start));
        }
        EXPECT_LE(currentThreadNice(), start);
        EXPECT_GE(currentThreadNice(), niceForPriority(0, start));
    }).join();
    // Only the calling thread changes.
    EXPECT_EQ(currentThreadNice(), start);
}

namespace {

struct LevelResult
{
    int nice = 0;
    bool idle = false;
    bool granted = false;
};

// Runs the helper through prefix (prlimit, setpriv, nice ...) for the seven levels; empty when it
// did not run.
std::map<int, LevelResult> levelsUnder(const QStringList &prefix, int *startNiceSeen)
{
    QProcess p;
    const QStringList command = prefix + QStringList{kHelper,
                                                     QStringLiteral("priority"),
                                                     QStringLiteral("0"),
                                                     QStringLiteral("1"),
                                                     QStringLiteral("2"),
                                                     QStringLiteral("3"),
                                                     QStringLiteral("4"),
                                                     QStringLiteral("5"),
                                                     QStringLiteral("6")};
    p.start(command.first(), command.mid(1));
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    std::map<int, LevelResult> results;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 2 && f[0] == "start")
            *startNiceSeen = f[1].toInt();
        else if (f.size() == 4)
            results[f[0].toInt()] = {f[1].toInt(), f[2] == "1", f[3] == "1"};
    }
    return results;
}

QStringList unprivileged()
{
    if (::geteuid() != 0)
        return {};
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        return {QStringLiteral("<no setpriv>")};
    return {setpriv, QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
            QStringLiteral("--clear-groups")};
}

} // namespace

// A program started with "nice -n 10" keeps 10 for normal and goes down from there; a higher
// priority goes as far up as the process may: all the way with privileges, to the limit
// RLIMIT_NICE sets, or nowhere.
TEST(ThreadPriority, ProgramStartedUnderNiceKeepsItsValue)
{
    // The cases below start the helper under "nice -n 10" and expect it to start at 10.
    errno = 0;
    if (const int own = ::getpriority(PRIO_PROCESS, 0); own != 0 && errno == 0)
        GTEST_SKIP() << "the test itself runs at nice " << own << ", not 0";
    const QString nice = QStandardPaths::findExecutable(QStringLiteral("nice"));
    const QString prlimit = QStandardPaths::findExecutable(QStringLiteral("prlimit"));
    if (nice.isEmpty() || prlimit.isEmpty())
        GTEST_SKIP() << "nice and prlimit (coreutils, util-linux) are needed";
    const QStringList niceTen{nice, QStringLiteral("-n"), QStringLiteral("10")};
    const QStringList user = unprivileged();
    if (user.value(0) == QStringLiteral("<no setpriv>"))
        GTEST_SKIP() << "running as root and setpriv is missing: cannot drop privileges";

    const struct
    {
        const char *what;
        QStringList prefix;
        int higher[3]; // the nice values of levels 0, 1, 2
    } cases[] = {
        {"no limit permits a higher priority",
         QStringList{prlimit, QStringLiteral("--nice=0:0")} + user + niceTen,
         {10, 10, 10}},
        {"RLIMIT_NICE permits down to 5",
         QStringList{prlimit, QStringLiteral("--nice=15:15")} + user + niceTen,
         {5, 5, 8}},
        {"privileged", niceTen, {0, 5, 8}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "privileged" && ::geteuid() != 0)
            continue; // only root may lower the nice value without a limit
        int start = -100;
        const std::map<int, LevelResult> r = levelsUnder(c.prefix, &start);
        if (r.empty() && std::string(c.what) == "RLIMIT_NICE permits down to 5") {
            // Raising the hard limit needs CAP_SYS_RESOURCE, which containers often drop.
            std::cerr << "case skipped: RLIMIT_NICE cannot be raised here\n";
            continue;
        }
        ASSERT_EQ(r.size(), 7u) << "the helper did not run (can nobody reach the build folder?)";
        EXPECT_EQ(start, 10);
        for (int p = 0; p <= 2; ++p) {
            EXPECT_EQ(r.at(p).nice, c.higher[p]) << p;
            EXPECT_EQ(r.at(p).granted, c.higher[p] == niceForPriority(p, 10)) << p;
        }
        EXPECT_EQ(r.at(3).nice, 10);
        EXPECT_EQ(r.at(4).nice, 15);
        EXPECT_EQ(r.at(5).nice, 19);
        EXPECT_EQ(r.at(6).nice, 19);
        for (int p = 0; p <= 6; ++p)
            EXPECT_EQ(r.at(p).idle, p == 6) << p;
    }
}

TEST(PauseGate, StopsWorkersUntilResumeAndCancelReleasesThem)
{
    PauseGate gate;
    std::atomic<int> progress{0};
    std::atomic<bool> stop{false};
    auto work = [&] {
        while (!stop && gate.pass())
            ++progress;
    };
    std::thread a(work), b(work);
    while (progress < 1000)
        std::this_thread::yield();
    gate.pause();
    std::this_thread::sleep_for(50ms); // lets both workers reach the gate
    const int held = progress;
    std::this_thread::sleep_for(100ms);
    EXPECT_LE(progress - held, 2); // at most one step each already past the check
    EXPECT_TRUE(gate.isPaused());
    gate.resume();
    while (progress < held + 1000)
        std::this_thread::yield();
    gate.pause();
    gate.cancel(); // a paused gate lets cancelled workers out
    a.join();
    b.join();
    EXPECT_TRUE(gate.isCancelled());
    EXPECT_FALSE(gate.pass());
}
