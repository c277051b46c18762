// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/filenames.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace hb::platform {

namespace {

// Lone low surrogates U+DC80..U+DCFF stand for bytes 0x80..0xFF that are outside valid UTF-8.
// Bytes below 0x80 always decode, so only that range is ever produced.
constexpr char16_t kEscapeBase = 0xDC00;

// The length of the valid UTF-8 sequence at p (1..4), or 0 when the bytes there are not one.
// Overlong forms, encoded surrogates and code points above U+10FFFF are not valid.
int validSequence(const unsigned char *p, qsizetype left, char32_t *code)
{
    const unsigned char b0 = p[0];
    if (b0 < 0x80) {
        *code = b0;
        return 1;
    }
    int length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    // The lead byte picks the length and keeps its payload bits. 0xC0, 0xC1 and 0xF5 and above can
    // only start overlong or out-of-range forms. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9,
    // length 2.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        c = b0 & 0x1F;
        minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        c = b0 & 0x0F;
        minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        c = b0 & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the buffer is invalid, so only its lead byte is escaped and
    // decoding resumes at the next byte.
    if (left < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    // minimum rejects overlong forms, e.g. E0 80 80 decodes to 0, which is below 0x800.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    *code = c;
    return length;
}

bool isEscape(char16_t c)
{
    return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF;
}

void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xF0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3F)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

FileStatus fromStat(const struct stat &st)
{
    FileStatus status;
    status.exists = true;
    status.regular = S_ISREG(st.st_mode);
    status.directory = S_ISDIR(st.st_mode);
    status.size = qint64(st.st_size);
    // Seconds and nanoseconds become one count, e.g. 2 s and 5 ns give 2000000005.
    status.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    status.inode = quint64(st.st_ino);
    status.device = quint64(st.st_dev);
    return status;
}

} // namespace

QString fileNameFromBytes(QByteArrayView bytes)
{
    QString name;
    name.reserve(bytes.size());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    // Invalid positions advance one byte, so "a\xFFb" becomes 'a', U+DCFF, 'b', and the valid
    // bytes after it still decode.
    for (qsizetype i = 0; i < size;) {
        char32_t code = 0;
        const int length = validSequence(p + i, size - i, &code);
        if (length == 0) {
            name.append(QChar(char16_t(kEscapeBase + p[i])));
            ++i;
            continue;
        }
        if (code < 0x10000) {
            name.append(QChar(char16_t(code)));
        } else {
            name.append(QChar(QChar::highSurrogate(code)));
            name.append(QChar(QChar::lowSurrogate(code)));
        }
        i += length;
    }
    return name;
}

QByteArray fileNameBytes(QStringView name)
{
    QByteArray out;
    out.reserve(name.size());
    const qsizetype size = name.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = name[i].unicode();
        // Pairs are tested first because the low half of a pair, such as U+DC80 in U+10080, lies
        // in the escape range and must not become a raw byte. hasEscapedBytes skips pairs for the
        // same reason.
        if (QChar::isHighSurrogate(c) && i + 1 < size &&
            QChar::isLowSurrogate(name[i + 1].unicode())) {
            appendUtf8(out, QChar::surrogateToUcs4(c, name[i + 1].unicode()));
            ++i;
        } else if (isEscape(c)) {
            // U+DCFF minus 0xDC00 gives back the byte 0xFF.
            out.append(char(c - kEscapeBase));
        } else if (QChar::isSurrogate(c)) {
            appendUtf8(out, 0xFFFD); // a lone surrogate no decoding made: as Qt writes it
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

bool hasEscapedBytes(QStringView name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() &&
            QChar::isLowSurrogate(name[i + 1].unicode())) {
            ++i;
            continue;
        }
        if (isEscape(c))
            return true;
    }
    return false;
}

FileStatus fileStatus(const QString &path, bool followLinks)
{
    const QByteArray bytes = fileNameBytes(path);
    struct stat st
    {
    };
    const int rc = followLinks ? ::stat(bytes.constData(), &st) : ::lstat(bytes.constData(), &st);
    // On failure exists stays false and error holds errno, e.g. ENOENT.
    if (rc != 0) {
        FileStatus status;
        status.error = errno;
        return status;
    }
    return fromStat(st);
}

FileStatus fileStatus(int fd)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        FileStatus status;
        status.error = errno;
        return status;
    }
    return fromStat(st);
}

QString absoluteFilePath(const QString &path)
{
    if (path.startsWith(u'/'))
        return path;
    std::vector<char> buffer(4096);
    // getcwd fails with ERANGE while the buffer is too short, so the buffer doubles from 4096
    // until the path fits. Any other failure returns the path still relative.
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return path;
        buffer.resize(buffer.size() * 2);
    }
    // fileNameFromBytes keeps a working folder whose name is not UTF-8 reachable again through
    // fileNameBytes.
    QString folder = fileNameFromBytes(QByteArrayView(buffer.data()));
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return path.isEmpty() ? folder : folder + path;
}

int openRegularFile(const QString &path, int *error)
{
    // O_NONBLOCK keeps the open itself from blocking, e.g. on a FIFO that has no writer.
    const int fd = ::open(fileNameBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = errno;
        return -1;
    }
    // Checking the descriptor rather than the path tests the very file that was opened.
    const FileStatus status = fileStatus(fd);
    if (!status.regular) {
        // A failed fstat passes on its errno, and a directory (which O_RDONLY opens) gives EISDIR.
        // Any other file that is not regular gives EINVAL.
        const int why = !status.exists ? status.error : status.directory ? EISDIR : EINVAL;
        ::close(fd);
        if (error)
            *error = why;
        return -1;
    }
    // Reads of a regular file never wait; the flag only kept the open from waiting.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

} // namespace hb::platform
