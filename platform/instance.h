// SPDX-License-Identifier: GPL-3.0-or-later
// The per-user instance socket: what stands for finding the Studio's main window by class and
// caption, posting it message 1124, and its DDE service "hbstudio" with topic "Document".
//
// One local socket per user, "hbstudio" in $XDG_RUNTIME_DIR, else in a folder of mode 0700 named
// after the user id inside the temporary folder. A successful connection means "the window
// exists". Line protocol, UTF-8, one request a line, each answered with one line:
//   POST 1124                                   -> OK
//   DDE Document EXECUTE <macro first line>     -> OK
//   DDE Document REQUEST main                   -> main
// Checking for a running Studio and starting to listen happen under one lock file, so two starts
// at the same moment never both become the Studio; a stale socket is removed only under that lock.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace hb::platform {

// The socket's path for this user; empty when no private folder can be had.
QString instanceSocketPath();

class InstanceServer : public QObject
{
    Q_OBJECT
public:
    ~InstanceServer() override;
    QString path() const;

Q_SIGNALS:
    void messagePosted(int message);
    void ddeExecute(const QString &macroFirstLine);

private:
    friend class Instance;
    explicit InstanceServer(std::unique_ptr<QLocalServer> server);
    void serve(QLocalSocket *socket);
    QString answer(const QString &request);

    std::unique_ptr<QLocalServer> m_server;
};

class Instance
{
public:
    enum class Role { Primary, Secondary, Failed };

    // Under the instance lock: connects to a running Studio (Secondary), or else removes a stale
    // socket and starts listening (Primary, with the server to keep). Failed when neither works.
    static Role claim(std::unique_ptr<InstanceServer> *server);

    // Sends one request to the running Studio and returns its answer; empty when none answers.
    static QString request(const QString &line, int timeoutMs = 5000);

    static bool postMessage(int message) { return !request(QStringLiteral("POST ") + QString::number(message)).isEmpty(); }
    static bool ddeExecute(const QString &macroFirstLine)
    {
        return !request(QStringLiteral("DDE Document EXECUTE ") + macroFirstLine).isEmpty();
    }
};

} // namespace hb::platform
