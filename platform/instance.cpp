// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/instance.h"

#include "platform/filenames.h"
#include "platform/folders.h"
#include "platform/logging.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hb::platform {

namespace {

// A folder that only this user can enter, checked without following links.
bool isPrivateFolder(const QString &path)
{
    struct stat st
    {
    };
    // lstat keeps a symbolic link from passing as the folder. The owner must be the effective
    // user, and the mode must grant nothing to group or others.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

class LockFile
{
public:
    explicit LockFile(const QString &path)
    {
        // O_NOFOLLOW refuses a symbolic link at the lock path. Mode 0600 applies only when the
        // file is created.
        m_fd = ::open(QFile::encodeName(path).constData(),
                      O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        // flock waits for the exclusive lock and is retried when a signal interrupts it. The lock
        // lasts until the destructor closes the descriptor.
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~LockFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

QString readLine(QLocalSocket &socket, int timeoutMs)
{
    // Each wait gets the full timeoutMs, and a timeout gives an empty string.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return {};
    }
    return QString::fromUtf8(socket.readLine()).trimmed();
}

} // namespace

QString instanceSocketPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Used only when it is absolute and private to this user. Otherwise the path is in the temp
    // folder, e.g. /tmp/hbstudio-1000/hbstudio for uid 1000.
    if (!runtime.isEmpty() && runtime.startsWith(QLatin1Char('/')) && isPrivateFolder(runtime))
        return runtime + QStringLiteral("/hbstudio");
    const QString folder =
        systemTempFolder() + QStringLiteral("hbstudio-") + QString::number(::geteuid());
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    if (!isPrivateFolder(folder))
        return {};
    return folder + QStringLiteral("/hbstudio");
}

InstanceServer::InstanceServer(std::unique_ptr<QLocalServer> server) : m_server(std::move(server))
{
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        // One signal can stand for several queued connections, so all of them are taken.
        while (QLocalSocket *socket = m_server->nextPendingConnection())
            serve(socket);
    });
}

InstanceServer::~InstanceServer()
{
    if (m_server)
        m_server->close();
}

QString InstanceServer::path() const
{
    return m_server ? m_server->fullServerName() : QString();
}

void InstanceServer::serve(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        while (socket->canReadLine()) {
            // A request's path keeps its bytes (platform/filenames.h).
            const QString line = fileNameFromBytes(socket->readLine()).chopped(1);
            socket->write(
                answer(line.endsWith(QLatin1Char('\r')) ? line.chopped(1) : line).toUtf8() + '\n');
            socket->flush();
        }
    });
}

QString InstanceServer::answer(const QString &request)
{
    const QString post = QStringLiteral("POST ");
    const QString execute = QStringLiteral("DDE Document EXECUTE ");
    if (request.startsWith(post)) {
        bool ok = false;
        // "POST 42" emits messagePosted(42). "POST x" fails toInt and answers ERROR without
        // emitting anything.
        const int message = request.mid(post.size()).toInt(&ok);
        if (!ok)
            return QStringLiteral("ERROR");
        Q_EMIT messagePosted(message);
        return QStringLiteral("OK");
    }
    if (request.startsWith(execute)) {
        Q_EMIT ddeExecute(request.mid(execute.size()));
        return QStringLiteral("OK");
    }
    if (request == QStringLiteral("DDE Document REQUEST main"))
        return QStringLiteral("main");
    return QStringLiteral("ERROR");
}

Instance::Role Instance::claim(std::unique_ptr<InstanceServer> *server)
{
    const QString path = instanceSocketPath();
    if (path.isEmpty())
        return Role::Failed;
    // The lock serializes claims, so two processes starting together cannot both find no server
    // and both listen. It is released when claim returns.
    const LockFile lock(path + QStringLiteral(".lock"));
    if (!lock.held())
        return Role::Failed;
    {
        QLocalSocket probe;
        probe.connectToServer(path);
        // A server that accepts within 2000 ms belongs to a running primary, so this process
        // becomes secondary.
        if (probe.waitForConnected(2000)) {
            probe.disconnectFromServer();
            return Role::Secondary;
        }
    }
    // Nobody answers: whatever socket file is there is stale.
    QLocalServer::removeServer(path);
    auto local = std::make_unique<QLocalServer>();
    local->setSocketOptions(QLocalServer::UserAccessOption);
    if (!local->listen(path)) {
        qCWarning(lcPlatform) << "cannot listen on" << path << local->errorString();
        return Role::Failed;
    }
    server->reset(new InstanceServer(std::move(local)));
    return Role::Primary;
}

QString Instance::request(const QString &line, int timeoutMs)
{
    const QString path = instanceSocketPath();
    if (path.isEmpty())
        return {};
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return {};
    QString clean = line;
    // CR and LF are removed because the server ends each request at a newline. fileNameBytes keeps
    // escaped path bytes intact for the server's fileNameFromBytes.
    clean.remove(QLatin1Char('\r'));
    clean.remove(QLatin1Char('\n'));
    socket.write(fileNameBytes(clean) + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return {};
    const QString reply = readLine(socket, timeoutMs);
    socket.disconnectFromServer();
    return reply;
}

} // namespace hb::platform
