// SPDX-License-Identifier: GPL-3.0-or-later
// "instance.txt": the hand-off file through which a second start of the Studio passes its
// command line to the running Studio (one argument a line), before it posts message 1124.
//
// No line may be lost between the two processes. The file is therefore never replaced, only
// appended to and truncated in place, and both happen under an exclusive lock on the file itself:
// a second start appends all its lines under the lock, and the running Studio takes the whole
// content and empties the file under the same lock, so a line appended meanwhile is either in what
// it took or still in the file for the next take.
#pragma once

#include <QString>
#include <QStringList>

namespace hb::studio {

QString handOffFile(const QString &studioFolder);

// Creates the file empty when it is missing; an existing file keeps its lines. The running Studio
// makes sure of it before it can be found, so the first hand-off of a fresh installation arrives.
bool ensureHandOffFile(const QString &path);

// The second start: appends each argument as one line (CR LF), only when the file exists; a file
// name keeps its bytes; an argument with a line break in it is left out. Returns false when the
// file is missing or cannot be written.
bool appendHandOff(const QString &path, const QStringList &arguments);

// The running Studio: every line the file holds, in order, leaving it empty (created when it was
// missing). An unreadable file gives no lines.
QStringList takeHandOff(const QString &path);

// The message a second start posts after writing the file (WM_USER + 100).
constexpr int kHandOffMessage = 1124;

} // namespace hb::studio
