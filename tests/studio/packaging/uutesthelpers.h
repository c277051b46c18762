// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers of the UU/XX tests: files in a temporary folder and a record of the events.
#pragma once

#include "studio/packaging/uu/uudecode.h"
#include "studio/packaging/uu/uuencode.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <random>
#include <vector>

namespace uutest {

// Returns an empty array when the file cannot be opened, so a missing file and an empty file read
// the same to callers.
inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString &path, const QByteArray &bytes)
{
    // Creates the parent folders first, so a path into a new subfolder of the temporary folder can
    // be written.
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile f(path);
    // Truncate drops older, longer content; success needs both the open and a write of every byte.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray randomBytes(int size, unsigned seed)
{
    // A fixed seed gives the same bytes on every run, so a failing case can be repeated with the
    // same data.
    std::mt19937 rng(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        out[i] = char(rng() & 0xFF);
    return out;
}

// The four arguments of one OnError call, kept in the order they arrive.
struct ErrorRecord
{
    QString fn;
    QString msg;
    QString volume;
    int code = 0;
};

// Collects the errors a component reports.
template <typename Component> std::shared_ptr<std::vector<ErrorRecord>> recordErrors(Component &c)
{
    // The vector is shared by the handler stored in c.OnError and by the caller, so it stays alive
    // as long as either holds it; assigning OnError replaces any handler set before.
    auto errors = std::make_shared<std::vector<ErrorRecord>>();
    c.OnError = [errors](Component *, const QString &fn, const QString &msg, const QString &volume,
                         int code) {
        errors->push_back({fn, msg, volume, code});
    };
    return errors;
}

// Keeps the report order, so a test can compare the whole sequence of codes.
inline std::vector<int> codesOf(const std::vector<ErrorRecord> &errors)
{
    std::vector<int> codes;
    for (const ErrorRecord &e : errors)
        codes.push_back(e.code);
    return codes;
}

// Runs a program and returns its exit code (-1 when it did not start or end).
inline int run(const QString &program, const QStringList &args, QByteArray *out = nullptr,
               const QString &workingFolder = {})
{
    QProcess p;
    if (!workingFolder.isEmpty())
        p.setWorkingDirectory(workingFolder);
    p.start(program, args);
    // Waits for the start, then up to 120000 ms for the end; a timeout returns -1 and leaves out
    // untouched.
    if (!p.waitForStarted() || !p.waitForFinished(120000))
        return -1;
    if (out)
        *out = p.readAllStandardOutput();
    // A crash gives -1 even though exitCode() would still return a number.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace uutest
