// SPDX-License-Identifier: GPL-3.0-or-later
// What TUnzipFile and TZipFile share: showing the zip library's boxes through the platform
// message box, and the load failure that ends the program.
#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>

namespace hb::ziplib {

// Shows the box of a library message (box type HB_BOX_*) with the title a handler set, and
// returns the answer as HB_ID_*. For a password box *typed receives the text entered.
int showLibraryBox(int boxType, const QString &text, const QString &title, QString *typed);

// The library's box of a message that a handler left to be shown, written back into the
// record's text buffer: for the next-medium question (HB_BOX_MEDIUM) the prompt is text up to
// byte pathAt and the path field holds the bytes from there on (file name bytes, kept as they
// are); OK writes the chosen path into the buffer. Other boxes as showLibraryBox. Returns the
// answer as HB_ID_*.
int showLibraryBoxInto(int boxType, char *text, size_t textSize, int64_t pathAt,
                       const QString &title);

// The warning box of a failed load, then the end of the program with exit code 1.
[[noreturn]] void fatalLoadFailure(const QString &text);

// The folders a component looks for its library in: the program's folder, then its parent.
QStringList defaultLibraryFolders();

// Loads fileName from the first of folders that holds it and returns its entry; a failed load
// shows loadFailure, a missing entry entryFailure, and ends the program (fatalLoadFailure).
// *library receives the handle to dlclose.
void *loadLibraryEntry(const QStringList &folders, const QString &fileName, const char *entryName,
                       const QString &loadFailure, const QString &entryFailure, void **library);

// Copies text as UTF-8 into a zero-ended buffer of size bytes, never cutting a character.
void copyToBuffer(const QString &text, char *buffer, size_t size);

} // namespace hb::ziplib
