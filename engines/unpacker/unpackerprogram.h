// SPDX-License-Identifier: GPL-3.0-or-later
// hbunpacker kavel "<list file>" "<settings file>": the whole program.
//
// Exit codes: 0 done; 1 refused at the start (not "kavel" gives 0 after its box, as the other
// engines do), with "Directive(s) not found.", an unreadable settings file, a log file that cannot
// be created, or an action or overwrite setting outside 1..3; 2 done, but an extraction reported a
// failure or was cancelled.
#pragma once

#include <QStringList>

namespace hb::engines {

// Needs a QApplication. Returns the exit code.
int runUnpacker(const QStringList &arguments);

} // namespace hb::engines
