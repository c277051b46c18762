// SPDX-License-Identifier: GPL-3.0-or-later
// File names as the file system holds them: bytes, not text.
//
// Qt turns the bytes of a name that is not valid UTF-8 into U+FFFD both ways (QFile::decodeName /
// encodeName), so such a name cannot be opened again once it has been made a QString. The
// functions here keep it: valid UTF-8 decodes exactly as QFile::decodeName does, and every byte of
// an invalid sequence becomes the lone low surrogate U+DC00 + byte (the "surrogateescape" of
// Python), which fileNameBytes turns back into that byte. Such a QString shows a replacement mark
// for each escaped byte and round-trips to the same bytes.
//
// Qt's own file classes (QFile, QFileInfo, QDir) encode names with QFile::encodeName and therefore
// cannot reach an escaped name: code that must reach any name goes through the POSIX calls below,
// or opens the file itself and hands on the descriptor.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <sys/types.h>

namespace hb::platform {

// Bytes -> name (lossless; valid UTF-8 as QFile::decodeName).
QString fileNameFromBytes(QByteArrayView bytes);
// Name -> bytes (the inverse; a name without escaped bytes gives what QFile::encodeName gives).
QByteArray fileNameBytes(QStringView name);
// Whether the name carries bytes that are not UTF-8.
bool hasEscapedBytes(QStringView name);

// What stat() says of a path, following links unless told otherwise.
struct FileStatus
{
    bool exists = false;
    bool regular = false;
    bool directory = false;
    qint64 size = 0;
    qint64 mtimeNs = 0; // nanoseconds since the epoch
    quint64 inode = 0;
    quint64 device = 0;
    int error = 0; // errno when it does not exist
};
FileStatus fileStatus(const QString &path, bool followLinks = true);
// The status of an open descriptor (fstat).
FileStatus fileStatus(int fd);

// The path made absolute against the current folder, by bytes (no ".." folding, no link
// resolution); an absolute path comes back as it is.
QString absoluteFilePath(const QString &path);

// Opens an existing file for reading without waiting (O_NONBLOCK, close-on-exec) and keeps it only
// when it is a regular file: a FIFO, socket or device named like a zip file never blocks the
// caller. Returns the descriptor, or -1 with *error = errno (EINVAL for a file that is not a
// regular file, EISDIR for a folder).
int openRegularFile(const QString &path, int *error = nullptr);

} // namespace hb::platform
