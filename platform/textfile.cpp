// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/textfile.h"

#include "platform/core/umask.h"
#include "platform/filenames.h"
#include "platform/folders.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hb::platform {

namespace {

// A null error pointer means the caller wants no detail. A success call passes code 0 and empty
// text, which is the only state in which FileError::ok() is true.
void setError(FileError *error, int code, const QString &text)
{
    if (error) {
        error->error = code;
        error->text = text;
    }
}

QString quoted(const QString &path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

// Follows symbolic links to the file a write must replace (the target may not exist yet).
QString writeTarget(const QString &path)
{
    QString current = path;
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        current = info.symLinkTarget();
    }
    return current;
}

// Loops because write may take fewer bytes than asked. An interrupted call (EINTR) is retried; any
// other error returns false and leaves errno for the caller to read.
bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

// For "a\r\nb\n" the pieces are "a" (CR dropped) and "b", and the loop ends with start == size, so
// no empty third line. For "a\nb" the last piece "b" comes from the branch with no newline.
QStringList splitLines(const QByteArray &data)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = data.size();
    while (start < size) {
        qsizetype end = data.indexOf('\n', start);
        if (end < 0) {
            // Bytes are decoded as file names are, so a line that is not UTF-8 keeps its bytes
            // through a later write with fileNameBytes.
            lines.append(fileNameFromBytes(QByteArrayView(data.constData() + start, size - start)));
            break;
        }
        qsizetype lineEnd = end;
        // Only a CR directly before the LF is dropped; the line "\r\n" alone gives an empty line.
        if (lineEnd > start && data.at(lineEnd - 1) == '\r')
            --lineEnd;
        lines.append(fileNameFromBytes(QByteArrayView(data.constData() + start, lineEnd - start)));
        start = end + 1;
    }
    return lines;
}

bool readTextLines(const QString &path, QStringList *lines, FileError *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // When errno is 0 the failure is reported as ENOENT, so the code is never 0 and ok() stays
        // false.
        const int code = errno ? errno : ENOENT;
        setError(error, code, QStringLiteral("Cannot open ") + quoted(path));
        return false;
    }
    // errno is cleared so a value left from an earlier call is not taken as the read's reason; EIO
    // is used when readAll set none.
    errno = 0;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setError(error, errno ? errno : EIO, QStringLiteral("Cannot read ") + quoted(path));
        return false;
    }
    *lines = splitLines(data);
    setError(error, 0, {});
    return true;
}

QString FileError::message() const
{
    // With error 0 only the text and the full stop remain, e.g. "Cannot write "/x/y".".
    const QString reason = error ? systemErrorText(error) : QString();
    return text + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason) +
           QLatin1Char('.');
}

// Every line, the last included, gets CR LF, so splitLines of the result gives back the same
// lines, provided none holds a line break.
QByteArray joinLinesCrLf(const QStringList &lines)
{
    QByteArray out;
    for (const QString &line : lines) {
        out += fileNameBytes(line);
        out += "\r\n";
    }
    return out;
}

bool writeFileAtomic(const QString &path, const QByteArray &data, FileError *error)
{
    // Renaming over the resolved target keeps a symbolic link in place; renaming over path itself
    // would replace the link with a plain file.
    const QString target = writeTarget(path);
    const QByteArray targetName = QFile::encodeName(target);
    struct stat existing
    {
    };
    const bool exists = ::stat(targetName.constData(), &existing) == 0;
    // Anything that exists but is not a regular file, such as a folder, is refused with EISDIR
    // before a temporary file is made.
    if (exists && !S_ISREG(existing.st_mode)) {
        setError(error, EISDIR, QStringLiteral("Cannot write ") + quoted(path));
        return false;
    }
    // A file the user made read-only stays unwritten, as a direct write would be refused.
    if (exists && ::access(targetName.constData(), W_OK) != 0) {
        setError(error, errno, QStringLiteral("Cannot write ") + quoted(path));
        return false;
    }

    // The temporary file sits next to the target, so the rename stays within one file system.
    // mkostemp replaces the six X with a unique suffix.
    QByteArray temp = targetName + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        setError(error, errno, QStringLiteral("Cannot write ") + quoted(path));
        return false;
    }
    // mkostemp creates the file as 0600, hence the fchmod. An existing file keeps its bits,
    // including setuid, setgid and sticky; a new one gets 0666 less the umask, e.g. umask 022
    // gives 0644.
    const mode_t mode = exists ? (existing.st_mode & 07777) : (0666 & ~hb::core::currentUmask());
    (void)::fchmod(fd, mode);
    // fsync comes before the rename so the new contents are on disk before the name points at
    // them.
    bool ok = writeAll(fd, data.constData(), data.size()) && ::fsync(fd) == 0;
    int code = ok ? 0 : errno;
    // A failing close counts only when everything before it succeeded, so the first errno is the
    // one reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (ok && ::rename(temp.constData(), targetName.constData()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlink(temp.constData());
        setError(error, code ? code : EIO, QStringLiteral("Cannot write ") + quoted(path));
        return false;
    }
    setError(error, 0, {});
    return true;
}

bool writeTextLines(const QString &path, const QStringList &lines, FileError *error)
{
    return writeFileAtomic(path, joinLinesCrLf(lines), error);
}

bool appendTextLines(const QString &path, const QStringList &lines, FileError *error)
{
    // Not atomic: a failure part way leaves the lines written so far. A new file gets 0666 less
    // the umask.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
        setError(error, errno, QStringLiteral("Cannot write ") + quoted(path));
        return false;
    }
    const QByteArray data = joinLinesCrLf(lines);
    bool ok = writeAll(fd, data.constData(), data.size());
    const int code = ok ? 0 : errno;
    // close runs even after a failed write. code keeps the write's errno; a close failure alone
    // reports EIO because code is then 0.
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        setError(error, code ? code : EIO, QStringLiteral("Cannot write ") + quoted(path));
        return false;
    }
    setError(error, 0, {});
    return true;
}

} // namespace hb::platform
