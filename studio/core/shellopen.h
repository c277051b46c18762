// SPDX-License-Identifier: GPL-3.0-or-later
// The shell's "open" verb: the default application of the target's MIME type (a file's type, or
// "x-scheme-handler/<scheme>" for an address) from the user's and the system's mimeapps.list, its
// desktop entry's Exec line with the target put in for %f %F %u %U, started without a shell.
#pragma once

#include <QString>
#include <QStringList>

namespace hb::studio {

// What "open" gives back, as the shell's call does: above 32 on success, 32 or less on failure.
constexpr int kShellOpenNoAssociation = 31;
constexpr int kShellOpenFileNotFound = 2;
constexpr int kShellOpenStarted = 42;

// Opens target (a file path or an address such as "https://..." or "mailto:...") with the default
// application of its type, in workingFolder. Does not wait.
int shellOpen(const QString &target, const QString &workingFolder = {});

// The desktop entry file (full path) of mimeType's application (platform/associations.h), or
// empty.
QString defaultApplicationFor(const QString &mimeType);

// The program and arguments of a desktop entry's Exec line for target: the line is split by the
// desktop entry quoting rules, %f %F %u %U become target, %% a "%", other field codes are dropped.
// Empty when the line names no program.
QStringList execArguments(const QString &execLine, const QString &target);

} // namespace hb::studio
