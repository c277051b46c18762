// SPDX-License-Identifier: GPL-3.0-or-later
// Test helpers: a private copy of the installation folder and an environment that keeps programs
// out of the real home folder, registry store and desktop files.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <QVariantMap>

#include <memory>
#include <string>

namespace hb::test {

// The installation folder the build made (never run programs from it: they write into their own
// folder). Ends with "/".
QString buildInstallationFolder();

// The names of a zip's entries as unzip -Z1 lists them, sorted.
QStringList unzipNames(const QString &zip);

// A fresh temporary sandbox: <root>/home, <root>/tmp, <root>/config, <root>/data, <root>/cache,
// <root>/runtime (mode 0700), and, when asked, <root>/Harbel98/ holding a real copy of the
// installation folder (links resolved, modes kept).
class Sandbox
{
public:
    explicit Sandbox(bool withInstallation = true);
    ~Sandbox();

    bool isValid() const;
    QString root() const; // ends with "/"
    QString home() const;
    QString tempFolder() const;
    QString installFolder() const; // the copy, ending with "/"; empty without one
    QString engineFolder() const;  // installFolder() + "ExecutableEngine/"

    // The process environment with HOME, TMPDIR, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME,
    // XDG_RUNTIME_DIR and XDG_TEMPLATES_DIR in the sandbox, QT_QPA_PLATFORM=offscreen, LC_ALL=C.
    QProcessEnvironment environment() const;

    // Points this process's own environment at the sandbox (for in-process tests of code that
    // reads HOME, TMPDIR or the XDG variables); restored by the destructor.
    void applyToThisProcess();

private:
    struct Data;
    std::unique_ptr<Data> d;
};

struct ProgramRun
{
    bool started = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program with the sandbox's environment plus extra "NAME=value" items, waiting at most
// timeoutMs. The message-box log (HB_MESSAGEBOX_LOG) and answers can be passed as extra items.
ProgramRun runProgram(const Sandbox &sandbox, const QString &program, const QStringList &arguments,
                      const QStringList &extraEnvironment = {}, const QString &workingFolder = {},
                      int timeoutMs = 60000);

// For tests of what a user may not write. Root writes whatever the modes say, so as root the
// sandbox (and all in it) is given to the unprivileged user 65534 and the words that run a program
// as that user are returned ("setpriv" and its options; the program follows them). Otherwise
// nothing changes and the list is empty.
QStringList runAsUnprivileged(const Sandbox &sandbox);

// A table case's description as a test name: its letters and digits only.
std::string caseName(const char *description);

// Reads a message-box log written by a program (one JSON object a line).
QList<QVariantMap> readMessageBoxLog(const QString &path);

} // namespace hb::test
