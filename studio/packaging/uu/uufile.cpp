// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/packaging/uu/uufile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hb::packaging::detail {

namespace {

// The write buffer: 32768 bytes of data plus one, as the encoder's buffers were sized.
constexpr std::size_t kWriteBuffer = 32769;
// fill() reads at most this many bytes per call.
constexpr std::size_t kReadChunk = 32768;

// Writes until every byte is out, across partial writes, and retries on EINTR; any other error
// returns false and leaves errno as write set it.
bool writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

} // namespace

// Bytes still buffered are dropped here; only close() writes them out.
OutputFile::~OutputFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void OutputFile::adopt(int fd)
{
    m_fd = fd;
    m_buffer.clear();
    m_buffer.reserve(kWriteBuffer);
}

// Fills the buffer and flushes each time it is full. For example, 40000 bytes into an empty buffer
// flush 32769 bytes and leave 7231 in the buffer.
bool OutputFile::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const std::size_t room = kWriteBuffer - m_buffer.size();
        const std::size_t take = std::min(room, bytes.size());
        m_buffer.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (m_buffer.size() == kWriteBuffer && !flush())
            return false;
    }
    return true;
}

// The buffer is cleared even when the write fails, so a retry never repeats those bytes.
bool OutputFile::flush()
{
    if (m_fd < 0)
        return false;
    const bool ok = writeAll(m_fd, m_buffer.data(), m_buffer.size());
    m_buffer.clear();
    return ok;
}

// Always flushes, closes and sets m_fd to -1, even when the flush failed; the result is true only
// when both steps succeeded.
bool OutputFile::close(bool *flushFailed)
{
    if (m_fd < 0)
        return false;
    const bool flushed = flush();
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    if (flushFailed)
        *flushFailed = !flushed;
    return flushed && closed;
}

InputFile::~InputFile()
{
    close();
}

bool InputFile::open(const QString &path)
{
    close();
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer before fstat refuses it; the
    // flag is cleared again once the file is known to be regular.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_fd = fd;
    m_size = st.st_size;
    // The device and inode are kept so that isSameFile can compare another path with the file that
    // is open.
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_position = 0;
    m_failed = false;
    m_buffer.clear();
    m_begin = 0;
    return true;
}

bool InputFile::isSameFile(const QString &path) const
{
    struct stat st = {};
    // lstat does not follow a link, so a link that points at this file is not counted as the same
    // file.
    return m_fd >= 0 && ::lstat(QFile::encodeName(path).constData(), &st) == 0 &&
           st.st_dev == m_device && st.st_ino == m_inode;
}

void InputFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// Returns true while unread bytes remain, else reads a new chunk. End of file returns false; a
// read error also sets m_failed, so later calls do not read again.
bool InputFile::fill()
{
    if (m_begin < m_buffer.size())
        return true;
    m_buffer.clear();
    m_begin = 0;
    if (m_fd < 0 || m_failed)
        return false;
    m_buffer.resize(kReadChunk);
    ssize_t n;
    do {
        n = ::read(m_fd, m_buffer.data(), kReadChunk);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        if (n < 0)
            m_failed = true;
        m_buffer.clear();
        return false;
    }
    m_buffer.resize(std::size_t(n));
    return true;
}

int InputFile::peek()
{
    if (!fill())
        return -1;
    return static_cast<unsigned char>(m_buffer[m_begin]);
}

// Reads up to and including the next LF, or to the end of the file. At most maxKeep bytes are
// kept, and the rest of the line is consumed and dropped; CR is kept. For example, with maxKeep 4,
// "abcdefg\n" gives "abcd" and moves the position by 8.
bool InputFile::readLine(std::string &line, std::size_t maxKeep, bool *hadLineFeed)
{
    line.clear();
    if (hadLineFeed)
        *hadLineFeed = false;
    // False only when nothing is left; an empty line still returns true, with hadLineFeed set.
    if (!fill())
        return false;
    while (fill()) {
        const char *start = m_buffer.data() + m_begin;
        const std::size_t avail = m_buffer.size() - m_begin;
        const void *lf = std::memchr(start, '\n', avail);
        const std::size_t take = lf ? std::size_t(static_cast<const char *>(lf) - start) : avail;
        if (line.size() < maxKeep)
            line.append(start, std::min(take, maxKeep - line.size()));
        const std::size_t consumed = lf ? take + 1 : take;
        m_begin += consumed;
        m_position += static_cast<long long>(consumed);
        if (lf) {
            if (hadLineFeed)
                *hadLineFeed = true;
            break;
        }
    }
    return true;
}

// Collects up to maxChars bytes other than CR. For example, with maxChars 3, "abc\r\nd" gives
// "abc" with endedLine true, while "abcd\n" gives "abc" with endedLine false and leaves "d"
// unread.
bool InputFile::readPiece(std::string &piece, std::size_t maxChars, bool *endedLine)
{
    piece.clear();
    *endedLine = false;
    if (!fill())
        return false;
    int c;
    while ((c = peek()) >= 0) {
        if (piece.size() == maxChars) {
            // A line feed right after a full piece still ends this line.
            while (c == '\r') {
                ++m_begin;
                ++m_position;
                c = peek();
            }
            if (c == '\n') {
                ++m_begin;
                ++m_position;
                *endedLine = true;
            }
            return true;
        }
        ++m_begin;
        ++m_position;
        if (c == '\n') {
            *endedLine = true;
            return true;
        }
        if (c != '\r')
            piece.push_back(static_cast<char>(c));
    }
    *endedLine = true; // the end of the file ends the line
    return true;
}

// stat follows links, so a link and its target compare equal; a missing path gives false.
bool sameFile(const QString &a, const QString &b)
{
    struct stat sa = {}, sb = {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool makeFolders(const QString &path)
{
    // An empty path needs no folder and counts as success.
    return path.isEmpty() || QDir().mkpath(path);
}

int createOutputFile(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // slash > 0 skips creating folders for a file directly below "/".
    if (slash > 0 && !makeFolders(path.left(slash)))
        return -1;
    const QByteArray native = QFile::encodeName(path);
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    int fd = ::open(native.constData(), flags, 0666);
    // A read-only regular file gets the owner write bit and one more open; in any other case the
    // first open's errno is restored, because stat may have changed it.
    if (fd < 0) {
        const int error = errno;
        struct stat st = {};
        if (::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
            !(st.st_mode & S_IWUSR) && ::chmod(native.constData(), st.st_mode | S_IWUSR) == 0) {
            fd = ::open(native.constData(), flags, 0666);
        } else {
            errno = error;
        }
    }
    return fd;
}

namespace {

// Opens baseFolder/folders... as a folder without following a link in any of the given
// components; missing folders are created (baseFolder itself too). -1 with errno set.
int openFolderBeneath(const QString &baseFolder, const QStringList &folders)
{
    // The base folder is opened following links; only the components listed after it are walked
    // with O_NOFOLLOW.
    if (!makeFolders(baseFolder))
        return -1;
    int dir = ::open(QFile::encodeName(baseFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    for (const QString &component : folders) {
        const QByteArray name = QFile::encodeName(component);
        // EEXIST is accepted here because the openat below still fails unless the name is a real
        // folder and not a link.
        if (::mkdirat(dir, name.constData(), 0777) != 0 && errno != EEXIST) {
            const int error = errno;
            ::close(dir);
            errno = error;
            return -1;
        }
        const int next =
            ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // errno is saved before close() can change it.
        const int error = errno;
        ::close(dir);
        if (next < 0) {
            errno = error;
            return -1;
        }
        dir = next;
    }
    return dir;
}

} // namespace

ReplacingOutput::~ReplacingOutput()
{
    discard();
}

// On success, returns the descriptor of a temporary file beside the target, which the caller owns
// and must close. The folder descriptor and both names stay here for commit() or discard().
int ReplacingOutput::create(const QString &baseFolder, const QStringList &folders,
                            const QString &fileName)
{
    discard();
    const int dir = openFolderBeneath(baseFolder, folders);
    if (dir < 0)
        return -1;
    const QByteArray name = QFile::encodeName(fileName);
    // Only a regular file (or nothing) is ever replaced: a folder, a link, a device or a pipe
    // in the target's place is an error.
    struct stat st = {};
    if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
        ::close(dir);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    // A fresh name beside the target; O_EXCL never opens what another run or user put there.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        // The name has a leading dot, at most 64 bytes of the target name, the process id, this
        // object's address and the attempt number; only EEXIST moves on to another attempt, at
        // most 100 in all.
        QByteArray temp = "." + name.left(64) + ".part-" + QByteArray::number(::getpid()) + "-" +
                          QByteArray::number(quintptr(this), 16) + "-" +
                          QByteArray::number(attempt);
        const int fd = ::openat(dir, temp.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_dir = dir;
            m_temp = std::move(temp);
            m_name = name;
            return fd;
        }
        if (errno != EEXIST)
            break;
    }
    const int error = errno;
    ::close(dir);
    errno = error;
    return -1;
}

// renameat puts the temporary file in place of the target within the same folder; on failure the
// temporary file is removed and errno is kept.
bool ReplacingOutput::commit()
{
    if (m_dir < 0)
        return false;
    if (::renameat(m_dir, m_temp.constData(), m_dir, m_name.constData()) != 0) {
        const int error = errno;
        discard();
        errno = error;
        return false;
    }
    ::close(m_dir);
    m_dir = -1;
    return true;
}

// Does nothing after commit(), because m_dir is then -1.
void ReplacingOutput::discard()
{
    if (m_dir < 0)
        return;
    ::unlinkat(m_dir, m_temp.constData(), 0);
    ::close(m_dir);
    m_dir = -1;
}

} // namespace hb::packaging::detail
