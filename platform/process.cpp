// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process.h"

#include "platform/logging.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace hb::platform {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

ExitStatus statusFrom(int raw)
{
    ExitStatus status;
    if (WIFEXITED(raw)) {
        status.exited = true;
        status.code = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        status.signal = WTERMSIG(raw);
    }
    return status;
}

QString absoluteIn(const QString &path, const QString &folder)
{
    if (path.startsWith(QLatin1Char('/')) || folder.isEmpty())
        return path;
    return folder.endsWith(QLatin1Char('/')) ? QString(folder + path)
                                             : QString(folder + QLatin1Char('/') + path);
}

bool isExecutableFile(const QString &path)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    return ::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(name.constData(), X_OK) == 0;
}

} // namespace

QStringList splitCommandLine(const QString &commandLine)
{
    QStringList args;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    const qsizetype n = commandLine.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = commandLine.at(i);
        if (!quoted && isBlank(c)) {
            if (inArgument) {
                args.append(current);
                current.clear();
                inArgument = false;
            }
            ++i;
            continue;
        }
        inArgument = true;
        if (c == QLatin1Char('\\')) {
            qsizetype count = 0;
            while (i < n && commandLine.at(i) == QLatin1Char('\\')) {
                ++count;
                ++i;
            }
            if (i < n && commandLine.at(i) == QLatin1Char('"')) {
                current += QString(count / 2, QLatin1Char('\\'));
                if (count % 2) {
                    current += QLatin1Char('"');
                    ++i;
                }
                // An even count leaves the quote to toggle quoting below.
            } else {
                current += QString(count, QLatin1Char('\\'));
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            ++i;
            continue;
        }
        current += c;
        ++i;
    }
    if (inArgument)
        args.append(current);
    return args;
}

QString quoteArgument(const QString &argument)
{
    const bool needsQuotes = argument.isEmpty() || argument.contains(QLatin1Char(' ')) ||
                             argument.contains(QLatin1Char('\t')) ||
                             argument.contains(QLatin1Char('"'));
    if (!needsQuotes)
        return argument;
    QString out = QStringLiteral("\"");
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"')) {
            out += QString(backslashes * 2 + 1, QLatin1Char('\\'));
            out += c;
        } else {
            out += QString(backslashes, QLatin1Char('\\'));
            out += c;
        }
        backslashes = 0;
    }
    out += QString(backslashes * 2, QLatin1Char('\\'));
    out += QLatin1Char('"');
    return out;
}

QString joinCommandLine(const QStringList &arguments)
{
    QStringList quotedArgs;
    quotedArgs.reserve(arguments.size());
    for (const QString &a : arguments)
        quotedArgs.append(quoteArgument(a));
    return quotedArgs.join(QLatin1Char(' '));
}

bool resolveUnquotedProgram(const QString &commandLine, const QString &baseFolder,
                            QString *program, QStringList *arguments)
{
    const QString line = commandLine.trimmed();
    if (line.startsWith(QLatin1Char('"'))) {
        const QStringList parts = splitCommandLine(line);
        if (parts.isEmpty())
            return false;
        const QString candidate = absoluteIn(parts.first(), baseFolder);
        if (!isExecutableFile(candidate))
            return false;
        *program = QFileInfo(candidate).absoluteFilePath();
        *arguments = parts.mid(1);
        return true;
    }
    // Try "a", "a b", "a b c" ... as Windows does with an unquoted path holding blanks.
    qsizetype pos = 0;
    while (pos <= line.size()) {
        qsizetype blank = line.indexOf(QLatin1Char(' '), pos);
        if (blank < 0)
            blank = line.size();
        const QString candidate = absoluteIn(line.left(blank), baseFolder);
        if (isExecutableFile(candidate)) {
            *program = QFileInfo(candidate).absoluteFilePath();
            *arguments = splitCommandLine(line.mid(blank));
            return true;
        }
        if (blank >= line.size())
            break;
        pos = blank + 1;
    }
    return false;
}

StartResult startProgram(const QString &program, const QStringList &arguments,
                         const QString &workingFolder)
{
    StartResult result;
    const QString path = absoluteIn(program, workingFolder);
    std::vector<QByteArray> storage;
    storage.reserve(static_cast<size_t>(arguments.size()) + 1);
    storage.push_back(QFile::encodeName(path));
    for (const QString &a : arguments)
        storage.push_back(a.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // No handle is inherited but the standard ones.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    QByteArray folder;
    if (!workingFolder.isEmpty()) {
        folder = QFile::encodeName(workingFolder);
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        result.error = rc;
        qCDebug(lcPlatform) << "cannot start" << path << rc;
        return result;
    }
    result.pid = pid;
    return result;
}

StartResult startCommandLine(const QString &commandLine, const QString &workingFolder)
{
    const QStringList parts = splitCommandLine(commandLine);
    if (parts.isEmpty()) {
        StartResult r;
        r.error = ENOENT;
        return r;
    }
    return startProgram(parts.first(), parts.mid(1), workingFolder);
}

ExitStatus waitForProgram(pid_t pid)
{
    int raw = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &raw, 0);
        if (r == pid)
            return statusFrom(raw);
        if (r < 0 && errno == EINTR)
            continue;
        return {};
    }
}

bool waitForProgram(pid_t pid, int timeoutMs, ExitStatus *status)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        int raw = 0;
        const pid_t r = ::waitpid(pid, &raw, WNOHANG);
        if (r == pid) {
            if (status)
                *status = statusFrom(raw);
            return true;
        }
        if (r < 0 && errno != EINTR) {
            if (status)
                *status = {};
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

bool programIsRunning(pid_t pid)
{
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return false;
    return info.si_pid == 0;
}

ExitStatus runProgram(const QString &program, const QStringList &arguments,
                      const QString &workingFolder, int *startError)
{
    const StartResult started = startProgram(program, arguments, workingFolder);
    if (startError)
        *startError = started.error;
    if (!started.ok())
        return {};
    return waitForProgram(started.pid);
}

bool startDetached(const QString &program, const QStringList &arguments,
                   const QString &workingFolder, int *startError)
{
    const StartResult started = startProgram(program, arguments, workingFolder);
    if (startError)
        *startError = started.error;
    if (!started.ok())
        return false;
    // Reap the child whenever it ends, so it never lingers as a zombie.
    const pid_t pid = started.pid;
    std::thread([pid] { waitForProgram(pid); }).detach();
    return true;
}

} // namespace hb::platform
