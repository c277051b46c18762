// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/core/handofffile.h"

#include "platform/filenames.h"
#include "platform/textfile.h"
#include "studio/core/studiologging.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace hb::studio {

namespace {

// An open descriptor with an exclusive lock, released and closed at the end of the scope.
class LockedFile
{
public:
    LockedFile(const QString &path, int flags)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, 0644);
        if (m_fd < 0)
            return;
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~LockedFile()
    {
        if (m_fd >= 0)
            ::close(m_fd); // also releases the lock
    }
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

bool writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace

QString handOffFile(const QString &studioFolder)
{
    return studioFolder + QStringLiteral("instance.txt");
}

bool ensureHandOffFile(const QString &path)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool appendHandOff(const QString &path, const QStringList &arguments)
{
    // O_APPEND without O_CREAT: a missing file is not made by a second start.
    LockedFile file(path, O_WRONLY | O_APPEND);
    if (file.fd() < 0)
        return false;
    bool ok = true;
    // One write per line, as the lines would be flushed one by one. An argument holding a line
    // break cannot be one line: it is left out rather than becoming two. The bytes of a file name
    // are written as they are.
    for (const QString &argument : arguments) {
        if (argument.contains(u'\n') || argument.contains(u'\r')) {
            qCWarning(lcStudio) << "not handed off (a line break in it):" << argument;
            continue;
        }
        ok = writeAll(file.fd(), platform::fileNameBytes(argument) + "\r\n") && ok;
    }
    return ok;
}

QStringList takeHandOff(const QString &path)
{
    LockedFile file(path, O_RDWR | O_CREAT);
    if (file.fd() < 0) {
        qCWarning(lcStudio) << "cannot open the hand-off file" << path;
        return {};
    }
    QByteArray data;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(file.fd(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data.append(buffer, n);
    }
    // Emptied in place, never replaced: a second start may be waiting for the lock on this file.
    if (::ftruncate(file.fd(), 0) != 0)
        qCWarning(lcStudio) << "cannot empty the hand-off file" << path;
    return platform::splitLines(data);
}

} // namespace hb::studio
