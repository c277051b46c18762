// SPDX-License-Identifier: GPL-3.0-or-later
// Command lines and processes for Qt programs: the rules and the start of platform/core
// (commandline.h, spawn.h) with QString paths and arguments. Command lines are one string, split
// by the Windows rules; programs are started directly (never through a shell), with stdin from
// /dev/null and no inherited descriptor but 0, 1 and 2.
#pragma once

#include "platform/core/spawn.h"

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace hb::platform {

// Splits a command line by the Windows rules: blanks (space, tab) separate arguments unless inside
// double quotes; 2n backslashes before a quote give n backslashes and the quote toggles quoting,
// 2n+1 give n backslashes and a literal quote; other backslashes are literal. "" gives an empty
// argument; a missing closing quote runs to the end of the line.
QStringList splitCommandLine(const QString &commandLine);

// Quotes one argument so that splitCommandLine() gives it back unchanged.
QString quoteArgument(const QString &argument);
QString joinCommandLine(const QStringList &arguments);

// For a program path that is not quoted and may hold blanks ("C:\Program Files\x.exe -a" on
// Windows): tries the blank-separated prefixes of the command line from the longest, each
// resolved against baseFolder when relative (never through PATH), and takes the first that is an
// executable regular file; a quoted program ends at its closing quote (hb::core::
// resolveCommandLine). On success, *program is its absolute path and *arguments the rest of the
// line split as above. Returns false when no prefix names a program.
bool resolveUnquotedProgram(const QString &commandLine, const QString &baseFolder,
                            QString *program, QStringList *arguments);

using StartResult = hb::core::StartResult;

// Starts program (an absolute path, or relative to workingFolder) with the arguments; the working
// folder is workingFolder, or the caller's when empty. The child must be waited for.
StartResult startProgram(const QString &program, const QStringList &arguments,
                         const QString &workingFolder = {});

// Splits the command line; the first argument is the program.
StartResult startCommandLine(const QString &commandLine, const QString &workingFolder = {});

using ExitStatus = hb::core::ExitStatus;

// Waits for the child without a time-out.
ExitStatus waitForProgram(pid_t pid);

// Waits at most timeoutMs; returns false while the child still runs.
bool waitForProgram(pid_t pid, int timeoutMs, ExitStatus *status);

// True while the child has not ended (it is not reaped by this call).
bool programIsRunning(pid_t pid);

// Starts and waits; ExitStatus::exited is false when the program could not start (*startError).
ExitStatus runProgram(const QString &program, const QStringList &arguments,
                      const QString &workingFolder = {}, int *startError = nullptr);

// Starts without waiting; the child is reaped in the background. Returns false when it could not
// start.
bool startDetached(const QString &program, const QStringList &arguments,
                   const QString &workingFolder = {}, int *startError = nullptr);

} // namespace hb::platform
