// SPDX-License-Identifier: GPL-3.0-or-later
// The system's line-oriented text files: written in UTF-8 with CR LF line ends, read with CR LF or
// LF line ends. Lines are decoded as file names are (platform/filenames.h): a line that is not
// valid UTF-8, such as a path with other bytes, keeps its bytes through a read and a write.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace hb::platform {

struct FileError
{
    int error = 0; // errno; 0 when there was none
    QString text;  // what failed, for a message ("Cannot write \"/x/y\"")
    bool ok() const { return error == 0 && text.isEmpty(); }
    // The text with the system's reason, for a box: "Cannot write "/x/y": Permission denied."
    QString message() const;
};

// Splits text into lines at CR LF or LF; a last line without a line end counts, an empty last
// piece does not. A CR not followed by LF stays in the line.
QStringList splitLines(const QByteArray &data);

// Reads the whole file as UTF-8 lines. Fails with errno when it cannot be opened or read.
bool readTextLines(const QString &path, QStringList *lines, FileError *error = nullptr);

// Every line followed by CR LF, UTF-8.
QByteArray joinLinesCrLf(const QStringList &lines);

// Replaces the file as a whole, never leaving it half written: the data goes into a temporary
// file in the same folder, which is synced and renamed over the target. An existing file keeps its
// mode; a path that is a symbolic link is written at the link's target (the link stays).
bool writeFileAtomic(const QString &path, const QByteArray &data, FileError *error = nullptr);
bool writeTextLines(const QString &path, const QStringList &lines, FileError *error = nullptr);

// Appends the lines (CR LF each), creating the file when missing.
bool appendTextLines(const QString &path, const QStringList &lines, FileError *error = nullptr);

} // namespace hb::platform
