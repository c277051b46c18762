// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process.h"

#include "platform/core/commandline.h"
#include "platform/filenames.h"
#include "platform/logging.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <sys/wait.h>
#include <thread>

namespace hb::platform {

namespace {

// Arguments and paths go to the system as file names do (platform/filenames.h): valid text as
// UTF-8, and the escaped bytes of a name that is not UTF-8 as those bytes, so any name a program
// was given reaches the next one unchanged.
std::string toBytes(const QString &text)
{
    return fileNameBytes(text).toStdString();
}

QString fromBytes(const std::string &bytes)
{
    // Reverse of toBytes; the view is given the string's length, so the whole byte string is read,
    // embedded zero bytes included.
    return fileNameFromBytes(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

// Converts each element with toBytes, so a name that is not UTF-8 keeps its raw bytes here too.
std::vector<std::string> toUtf8(const QStringList &list)
{
    std::vector<std::string> out;
    out.reserve(size_t(list.size()));
    for (const QString &s : list)
        out.push_back(toBytes(s));
    return out;
}

QStringList fromUtf8(const std::vector<std::string> &list)
{
    QStringList out;
    out.reserve(qsizetype(list.size()));
    for (const std::string &s : list)
        out.append(fromBytes(s));
    return out;
}

std::string pathBytes(const QString &path)
{
    return toBytes(path);
}

} // namespace

// The split is done on the byte form in hb::core, then each argument is turned back into a
// QString.
QStringList splitCommandLine(const QString &commandLine)
{
    return fromUtf8(hb::core::splitCommandLine(toBytes(commandLine)));
}

QString quoteArgument(const QString &argument)
{
    return fromBytes(hb::core::quoteArgument(toBytes(argument)));
}

QString joinCommandLine(const QStringList &arguments)
{
    return fromBytes(hb::core::joinCommandLine(toUtf8(arguments)));
}

bool resolveUnquotedProgram(const QString &commandLine, const QString &baseFolder,
                            QString *program, QStringList *arguments)
{
    std::string path;
    std::vector<std::string> args;
    // The command line is converted with toStdString (UTF-8) while the base folder goes through
    // pathBytes; the resolved path comes back as bytes, is decoded with the local file-name
    // encoding and is then made absolute by QFileInfo.
    if (!hb::core::resolveCommandLine(commandLine.trimmed().toStdString(), pathBytes(baseFolder),
                                      &path, &args))
        return false;
    *program = QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).absoluteFilePath();
    *arguments = fromUtf8(args);
    return true;
}

StartResult startProgram(const QString &program, const QStringList &arguments,
                         const QString &workingFolder)
{
    hb::core::StartOptions options;
    options.workingFolder = pathBytes(workingFolder);
    const StartResult result =
        hb::core::startProcess(pathBytes(program), toUtf8(arguments), options);
    // A failed start is only logged at debug level; the caller reads the errno in result.error.
    if (!result.ok())
        qCDebug(lcPlatform) << "cannot start" << program << result.error;
    return result;
}

StartResult startCommandLine(const QString &commandLine, const QString &workingFolder)
{
    const QStringList parts = splitCommandLine(commandLine);
    // An empty or blank command line splits into nothing; it is reported as ENOENT, as for a
    // program that does not exist, with the rest of the result left at its defaults.
    if (parts.isEmpty()) {
        StartResult r;
        r.error = ENOENT;
        return r;
    }
    return startProgram(parts.first(), parts.mid(1), workingFolder);
}

ExitStatus waitForProgram(pid_t pid)
{
    return hb::core::waitForProcess(pid);
}

bool waitForProgram(pid_t pid, int timeoutMs, ExitStatus *status)
{
    // Polls with WNOHANG instead of blocking so the time-out can be kept; the pause doubles from 1
    // ms up to 50 ms (1, 2, 4, 8, 16, 32, 50, 50...), so a quick child is seen soon and a long
    // wait wakes at most about 20 times a second.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        int raw = 0;
        const pid_t r = ::waitpid(pid, &raw, WNOHANG);
        if (r == pid) {
            if (status)
                *status = hb::core::exitStatusFrom(raw);
            return true;
        }
        // Any waitpid error but EINTR, such as a pid that is not a waitable child, ends the wait
        // as finished with a default status; EINTR falls through to another round.
        if (r < 0 && errno != EINTR) {
            if (status)
                *status = {};
            return true;
        }
        // The deadline is checked after a poll, so a timeoutMs of 0 still polls once.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

bool programIsRunning(pid_t pid)
{
    siginfo_t info{};
    // WNOWAIT leaves an ended child waitable, so a later waitForProgram still collects its status;
    // with WNOHANG a running child gives 0 and si_pid stays 0 from the zeroed info, while an error
    // reads as not running.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return false;
    return info.si_pid == 0;
}

ExitStatus runProgram(const QString &program, const QStringList &arguments,
                      const QString &workingFolder, int *startError)
{
    const StartResult started = startProgram(program, arguments, workingFolder);
    // Set from the start result whether or not the start succeeded.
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
    // The thread holds its own copy of pid and blocks until the child ends; because it reaps the
    // child, the caller must not wait for that pid itself.
    std::thread([pid] { waitForProgram(pid); }).detach();
    return true;
}

} // namespace hb::platform
