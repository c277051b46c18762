// SPDX-License-Identifier: GPL-3.0-or-later
// hbshellhost plays the shell for the extension libraries, on one thread:
//
//   invoke <class> [--] [paths]   initialise, menu query, command string, invoke offset 0
//   drop <zip> [--] [paths]       load the zip's drop handler, drag enter, drop
//   panel <n>                     the Control Panel: initialise, count, new inquire, double-click
//                                 on the applet whose data is n, stop, exit
//   --list [--] [paths]           "class<TAB>menu text" for each entry the shell would show
//
// Relative paths are taken from the current folder. Libraries load from the host's own folder.
// Exit codes: 0 as the shell sees success (an entry the selection does not take shows a box
// saying what it takes and starts nothing); 1 for an unknown class, a library that will not load
// or does not answer as an extension must, a command that failed; 2 for a wrong command line.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdio>

namespace hb::shellext {

// Runs the command; out receives what --list prints. folder is where libraries load from.
int runShellHost(const QList<QByteArray> &arguments, const QString &folder, std::FILE *out);

} // namespace hb::shellext
