// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/instance.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace hb::platform;

namespace {
// The helper program whose path the build passes in as HB_TESTHELPER. The tests run it as a
// separate process that either claims the instance or sends one request to it.
const QString kHelper = QStringLiteral(HB_TESTHELPER);

// Runs the helper and returns its standard output with the surrounding whitespace trimmed. The
// server under test lives on this thread, so the loop keeps pumping this process's events in 20 ms
// slices while it waits. Without that, the child's requests would never be answered. After 20000
// ms it stops waiting and returns whatever output the helper has written so far.
QByteArray runHelper(const QStringList &args)
{
    QProcess p;
    p.start(kHelper, args);
    // Keep serving our own socket while the child talks to it.
    QElapsedTimer timer;
    timer.start();
    while (p.state() != QProcess::NotRunning && timer.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        p.waitForFinished(10);
    }
    return p.readAllStandardOutput().trimmed();
}
} // namespace

class InstanceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void theSocketIsPrivate();
    void servesPostsExecutesAndRequests();
    void twoStartsAtOnceMakeOneStudio();
    void aStaleSocketIsReplaced();
};

// The path is directly in XDG_RUNTIME_DIR only while that folder is mode 0700. The test opens the
// folder to 0755 and reads the path, then puts back 0700 before any QCOMPARE, which can return
// early, gets a chance to skip the restore. With the folder open, the path falls back to
// TMPDIR/hbstudio-<effective uid>/hbstudio, and that folder must have been made 0700.
void InstanceTest::theSocketIsPrivate()
{
    QCOMPARE(instanceSocketPath(), qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/hbstudio"));
    // A runtime folder others can enter is not used: a folder of our own in the temporary folder is.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    ::chmod(runtime.constData(), 0755);
    const QString fallback = instanceSocketPath();
    ::chmod(runtime.constData(), 0700);
    QCOMPARE(fallback, qEnvironmentVariable("TMPDIR") + QStringLiteral("/hbstudio-") +
                           QString::number(::geteuid()) + QStringLiteral("/hbstudio"));
    struct stat st {};
    // section(0, -2) drops the last path component, so ".../hbstudio-1000/hbstudio" gives
    // ".../hbstudio-1000", the folder whose mode is checked.
    QCOMPARE(::stat(QFile::encodeName(fallback.section(QLatin1Char('/'), 0, -2)).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);
}

// This process claims the primary role. The helper then sends four requests. "POST 1124" emits
// messagePosted with 1124, the DDE EXECUTE line emits ddeExecute with the rest of the line with
// its blanks kept, "DDE Document REQUEST main" is answered "main", and a line matching none of
// these is answered ERROR.
void InstanceTest::servesPostsExecutesAndRequests()
{
    std::unique_ptr<InstanceServer> server;
    QCOMPARE(Instance::claim(&server), Instance::Role::Primary);
    QVERIFY(server);
    QSignalSpy posted(server.get(), &InstanceServer::messagePosted);
    QSignalSpy executed(server.get(), &InstanceServer::ddeExecute);

    QCOMPARE(runHelper({QStringLiteral("request"), QStringLiteral("POST 1124")}), QByteArray("OK"));
    QCOMPARE(runHelper({QStringLiteral("request"),
                        QStringLiteral("DDE Document EXECUTE /home/u/My Files/a b.zip")}),
             QByteArray("OK"));
    QCOMPARE(runHelper({QStringLiteral("request"), QStringLiteral("DDE Document REQUEST main")}),
             QByteArray("main"));
    QCOMPARE(runHelper({QStringLiteral("request"), QStringLiteral("rm -rf /")}), QByteArray("ERROR"));
    QCOMPARE(posted.size(), 1);
    QCOMPARE(posted.first().first().toInt(), 1124);
    QCOMPARE(executed.size(), 1);
    QCOMPARE(executed.first().first().toString(), QStringLiteral("/home/u/My Files/a b.zip"));

    // A second claim in another process finds us.
    QCOMPARE(runHelper({QStringLiteral("claim"), QStringLiteral("0")}), QByteArray("secondary OK"));
    // The secondary claim above posts one message of its own, so the count goes from 1 to 2.
    QCOMPARE(posted.size(), 2);
}

// Four helpers claim at the same moment. Exactly one may come out primary, and the other three
// must find it and report "secondary OK", so the claim has to settle the race for the socket path.
void InstanceTest::twoStartsAtOnceMakeOneStudio()
{
    QList<QProcess *> starts;
    for (int i = 0; i < 4; ++i) {
        auto *p = new QProcess(this);
        p->start(kHelper, {QStringLiteral("claim"), QStringLiteral("3000")});
        starts.append(p);
    }
    QStringList roles;
    for (QProcess *p : starts) {
        QVERIFY(p->waitForFinished(30000));
        roles.append(QString::fromUtf8(p->readAllStandardOutput().trimmed()));
        // Each process is deleted here, once its output has been read.
        delete p;
    }
    QCOMPARE(roles.count(QStringLiteral("primary")), 1);
    QCOMPARE(roles.count(QStringLiteral("secondary OK")), 3);
}

// Binding a socket and closing it without listening leaves a file at the instance path that nobody
// answers on. Claim must still return Primary and then serve requests on that same path.
void InstanceTest::aStaleSocketIsReplaced()
{
    // A socket file left behind by a Studio that died.
    const QByteArray path = QFile::encodeName(instanceSocketPath());
    ::unlink(path.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying at most size - 1 bytes into the zero-initialised address keeps the path terminated,
    // even when it has to be cut short.
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
    QVERIFY(QFile::exists(QString::fromUtf8(path)));

    std::unique_ptr<InstanceServer> server;
    QCOMPARE(Instance::claim(&server), Instance::Role::Primary);
    QCOMPARE(runHelper({QStringLiteral("request"), QStringLiteral("DDE Document REQUEST main")}),
             QByteArray("main"));
}

// A QCoreApplication without widgets is enough for the events that runHelper pumps.
QTEST_GUILESS_MAIN(InstanceTest)
#include "instance_test.moc"
