// SPDX-License-Identifier: GPL-3.0-or-later
// How the extension libraries find and start the system's programs.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace hb::shellext {

// `RootDir` of the product key, read afresh at each call (empty when it cannot be read).
QString installationRoot();

// The argument text of a selection: every path quoted by the command-line rules (so a blank, a
// quote or a backslash stays inside its one argument), in order, joined by single blanks. Paths
// are bytes and stay whole, whatever their length.
QString quotedPaths(const QList<QByteArray> &paths);

// Starts the command line (split by the command-line rules, never through a shell) without
// waiting. The program must be an absolute path: an empty or relative `RootDir` never starts
// whatever the current folder holds. False, with *error = errno, when it cannot start.
bool launchCommandLine(const QString &commandLine, int *error = nullptr);

} // namespace hb::shellext
