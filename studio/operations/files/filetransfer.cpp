// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/files/filetransfer.h"

#include "platform/core/filelock.h"
#include "platform/core/uniquefd.h"
#include "platform/filenames.h"
#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace hb::studio {

namespace {

using core::FileLock;
using core::LockKind;
using core::LockResult;
using core::UniqueFd;

// Pieces between two progress reports (and between two write-backs started early, so that the
// last sync does not wait for the whole file).
constexpr quint64 kPiece = 8u << 20;
// Numbered names tried before giving up.
constexpr int kMaxNumber = 10000;

// The desktop's trash. Qt 6.4 takes the working folder for the trash when the home trash does
// not exist yet (the file then lands in ./files), so the home trash is made first, as the
// freedesktop.org trash rules let any program do, and a place Qt answers that is not the "files"
// folder of a trash is refused and undone.
bool makeHomeTrash()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString trash = data + u"/Trash";
    if (!QDir().mkpath(data))
        return false;
    for (const QString &path : {trash, QString(trash + u"/files"), QString(trash + u"/info")})
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    return true;
}

// Whether path lies in the "files" folder of a trash: the home trash (".../Trash/files") or a
// trash at the top of a file system (".Trash-<uid>/files" or ".Trash/<uid>/files").
bool isInTrash(const QString &path)
{
    const QDir files = QFileInfo(path).absoluteDir();
    if (files.dirName() != u"files")
        return false;
    const QString trash = QFileInfo(files.absolutePath()).absolutePath();
    const QString name = QFileInfo(trash).fileName();
    return name == u"Trash" || name.startsWith(u".Trash-") ||
           QFileInfo(QFileInfo(trash).absolutePath()).fileName() == u".Trash";
}

// The info file the trash keeps beside a file in it.
QString trashInfoOf(const QString &inTrash)
{
    const QFileInfo file(inTrash);
    return QFileInfo(file.absolutePath()).absolutePath() + u"/info/" + file.fileName() +
           u".trashinfo";
}

QString reason(int error)
{
    return platform::systemErrorText(error);
}

QString quoted(const QString &path)
{
    return u'"' + path + u'"';
}

QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString nameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// A name of our own for the new file beside target while it has no name of its own yet.
QByteArray tempName(const QString &target)
{
    unsigned char bytes[6] = {};
    if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
        quint64 x = quint64(getpid()) * 0x9E3779B97F4A7C15ull ^ quint64(clock());
        for (auto &b : bytes)
            b = uchar(x >>= 7);
    }
    QByteArray name = "." + platform::fileNameBytes(nameOf(target)).left(200) + ".hbcopy-";
    for (unsigned char b : bytes)
        name += "abcdefghijklmnopqrstuvwxyz0123456789"[b % 36];
    return name;
}

class Transfer
{
public:
    Transfer(const TransferRequest &request, const TransferTick &tick)
        : m_req(request), m_tick(tick)
    {
    }

    TransferResult run()
    {
        if (!lockSource())
            return m_result;
        struct stat target
        {
        };
        m_targetExists = ::stat(cpath(m_req.target).c_str(), &target) == 0;
        // A numbered copy never replaces anything, not even another name of the source.
        if (m_targetExists && sameAsSource(target) && m_req.existing != ExistingTarget::NewName)
            return sameFile();
        if (m_targetExists && S_ISDIR(target.st_mode))
            return fail(quoted(m_req.target) + QStringLiteral(" is a folder."));
        const QString folder = folderOf(m_req.target);
        m_folder.reset(::open(cpath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!m_folder)
            return fail(QStringLiteral("Cannot open the folder ") + quoted(folder) +
                            QStringLiteral(": "),
                        errno);
        struct stat folderStat
        {
        };
        if (m_req.move && ::fstat(m_folder.get(), &folderStat) == 0 &&
            folderStat.st_dev == m_source.st_dev) {
            switch (moveByRename()) {
            case Rename::Done:
            case Rename::Stopped:
                return m_result;
            case Rename::AcrossFileSystems:
                break;
            }
        }
        if (!copy() || !publish())
            return m_result;
        m_result.status = TransferResult::Done;
        if (m_req.move)
            removeSource();
        return m_result;
    }

private:
    static QByteArray bytes(const QString &path) { return platform::fileNameBytes(path); }
    // The same, zero-ended, for the system calls.
    static std::string cpath(const QString &path) { return bytes(path).toStdString(); }

    TransferResult &fail(const QString &text, int error = 0)
    {
        m_result.status = TransferResult::Failed;
        m_result.error = error ? text + reason(error) + u'.' : text;
        return m_result;
    }
    // The same where a step answers whether it went on.
    bool stopWith(const QString &text, int error = 0)
    {
        fail(text, error);
        return false;
    }
    TransferResult &sameFile()
    {
        m_result.status = TransferResult::SameFile;
        return m_result;
    }
    bool sameAsSource(const struct stat &st) const
    {
        return st.st_dev == m_source.st_dev && st.st_ino == m_source.st_ino;
    }

    bool report(quint64 done, bool waiting = false)
    {
        return !m_tick || m_tick({done, quint64(m_source.st_size), waiting});
    }

    // Locks path as the zip libraries do, waiting while another holds it.
    LockResult::Status lock(FileLock &lock, const QString &path, LockKind kind)
    {
        const LockResult r =
            lock.acquire(cpath(path), kind, true, [this] { return report(0, true); });
        if (r.status == LockResult::Stopped)
            m_result.status = TransferResult::Cancelled;
        else if (r.status != LockResult::Locked)
            fail(QStringLiteral("Cannot open ") + quoted(path) + QStringLiteral(": "),
                 r.status == LockResult::Missing ? ENOENT : r.sysErrno);
        return r.status;
    }

    bool lockSource()
    {
        if (lock(m_sourceLock, m_req.source, m_req.move ? LockKind::Exclusive : LockKind::Shared) !=
            LockResult::Locked)
            return false;
        m_source = m_sourceLock.file();
        if (!S_ISREG(m_source.st_mode))
            return stopWith(quoted(m_req.source) + QStringLiteral(" is not a regular file."));
        return true;
    }

    // The existing target, locked so that no writer of it is half way when it is replaced. A
    // target gone meanwhile is nothing to replace.
    bool lockTarget()
    {
        if (!m_targetExists || m_req.existing == ExistingTarget::NewName)
            return true;
        switch (lock(m_targetLock, m_req.target, LockKind::Exclusive)) {
        case LockResult::Locked:
            if (sameAsSource(m_targetLock.file())) {
                sameFile();
                return false;
            }
            return true;
        case LockResult::Missing:
            m_result = {};
            return true;
        default:
            return false;
        }
    }

    // The old target into the trash, when asked for; false (nothing changed) when it cannot go.
    bool trashTarget()
    {
        if (!m_targetLock.locked() || m_req.existing != ExistingTarget::Trash)
            return true;
        QString inTrash;
        const bool moved = !platform::hasEscapedBytes(m_req.target) && makeHomeTrash() &&
                           QFile::moveToTrash(m_req.target, &inTrash);
        if (moved && !isInTrash(inTrash)) {
            // Not a trash: back where it was, and nothing is replaced.
            ::rename(cpath(inTrash).c_str(), cpath(m_req.target).c_str());
            QFile::remove(trashInfoOf(inTrash));
        }
        if (!moved || !isInTrash(inTrash))
            return stopWith(QStringLiteral("Cannot move ") + quoted(m_req.target) +
                            QStringLiteral(" to the trash; it was not replaced."));
        m_result.trashed = inTrash;
        return true;
    }

    // Puts the file back from the trash after the new one could not take its place.
    void untrash()
    {
        if (m_result.trashed.isEmpty())
            return;
        if (::rename(cpath(m_result.trashed).c_str(), cpath(m_req.target).c_str()) == 0)
            QFile::remove(trashInfoOf(m_result.trashed));
        m_result.trashed.clear();
    }

    enum class Rename { Done, Stopped, AcrossFileSystems };

    // A move on one file system: a rename. Stopped when it could not be done (the result says
    // why); AcrossFileSystems when it must be done as a copy.
    Rename moveByRename()
    {
        if (!lockTarget() || !trashTarget())
            return Rename::Stopped;
        if (::rename(cpath(m_req.source).c_str(), cpath(m_req.target).c_str()) != 0) {
            const int err = errno;
            untrash();
            if (err == EXDEV)
                return Rename::AcrossFileSystems;
            fail(QStringLiteral("Cannot move ") + quoted(m_req.source) + QStringLiteral(" to ") +
                     quoted(m_req.target) + QStringLiteral(": "),
                 err);
            return Rename::Stopped;
        }
        ::fsync(m_folder.get());
        syncFolder(folderOf(m_req.source));
        m_result.status = TransferResult::Done;
        m_result.written = m_req.target;
        m_result.sourceRemoved = true;
        return Rename::Done;
    }

    static void syncFolder(const QString &folder)
    {
        UniqueFd fd(::open(cpath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd)
            ::fsync(fd.get());
    }

    bool createOutput()
    {
        if (::access("/proc/self/fd", X_OK) == 0) {
            m_out.reset(::openat(m_folder.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
            if (m_out)
                return true;
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
                return false;
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray name = tempName(m_req.target);
            m_out.reset(::openat(m_folder.get(), name.constData(),
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (m_out) {
                m_outName = name;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    void dropOutput()
    {
        if (!m_outName.isEmpty())
            ::unlinkat(m_folder.get(), m_outName.constData(), 0);
        m_outName.clear();
        m_out.reset();
    }

    // Copies the data; false with the result set (and the new file gone) on failure or cancel.
    bool copy()
    {
        if (!createOutput())
            return stopWith(QStringLiteral("Cannot create a file in ") +
                                quoted(folderOf(m_req.target)) + QStringLiteral(": "),
                            errno);
        const int in = m_sourceLock.fd();
        const int out = m_out.get();
        bool stop = false;
        int err = 0;
        if (::ioctl(out, FICLONE, in) == 0)
            stop = !report(quint64(m_source.st_size));
        else
            err = copyData(in, out, &stop);
        if (!err && !stop) {
            const struct timespec times[2] = {m_source.st_atim, m_source.st_mtim};
            if (::fchmod(out, m_source.st_mode & 07777) != 0 || ::futimens(out, times) != 0 ||
                ::fsync(out) != 0)
                err = errno;
        }
        if (!err && !stop)
            return true;
        dropOutput();
        if (stop)
            m_result.status = TransferResult::Cancelled;
        else
            fail(QStringLiteral("Cannot write ") + quoted(m_req.target) + QStringLiteral(": "),
                 err);
        return false;
    }

    // copy_file_range in pieces, else read and write: an errno, or 0 (with *stop set when the
    // progress callback cancelled).
    int copyData(int in, int out, bool *stop)
    {
        loff_t inPos = 0, outPos = 0, synced = 0;
        bool kernelCopy = true;
        std::vector<char> buffer;
        for (;;) {
            ssize_t n;
            if (kernelCopy) {
                n = ::copy_file_range(in, &inPos, out, &outPos, size_t(kPiece), 0);
                if (n < 0 && outPos == 0 &&
                    (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                     errno == EBADF)) {
                    kernelCopy = false;
                    buffer.resize(1u << 20);
                    continue;
                }
            } else {
                n = ::pread(in, buffer.data(), buffer.size(), inPos);
                for (ssize_t w = 0; n > 0 && w < n;) {
                    const ssize_t k = ::pwrite(out, buffer.data() + w, size_t(n - w), outPos + w);
                    if (k < 0 && errno == EINTR)
                        continue;
                    if (k <= 0)
                        return k < 0 ? errno : EIO;
                    w += k;
                }
                if (n > 0) {
                    inPos += n;
                    outPos += n;
                }
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errno;
            if (n == 0)
                return 0;
            // Write-back begins piece by piece, so the closing sync has little left to wait for.
            if (quint64(outPos - synced) >= kPiece) {
                ::sync_file_range(out, synced, outPos - synced, SYNC_FILE_RANGE_WRITE);
                synced = outPos;
            }
            if (!report(quint64(outPos))) {
                *stop = true;
                return 0;
            }
        }
    }

    bool linkAs(const QByteArray &name)
    {
        if (!m_outName.isEmpty())
            return ::linkat(m_folder.get(), m_outName.constData(), m_folder.get(), name.constData(),
                            0) == 0;
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", m_out.get());
        return ::linkat(AT_FDCWD, self, m_folder.get(), name.constData(), AT_SYMLINK_FOLLOW) == 0;
    }

    // Gives the written file its name; false with the result set (and the new file gone).
    bool publish()
    {
        const bool ok = m_req.existing == ExistingTarget::NewName ? publishNew() : publishOver();
        if (!ok)
            dropOutput();
        return ok;
    }

    // Under the first free name: the target, else its numbered names.
    bool publishNew()
    {
        for (int n = 1; n <= kMaxNumber; ++n) {
            const QString path = n == 1 ? m_req.target : numberedName(m_req.target, n);
            if (linkAs(bytes(nameOf(path)))) {
                dropOutput(); // its own name, when it had one; the file stays under path
                ::fsync(m_folder.get());
                m_result.written = path;
                return true;
            }
            if (errno != EEXIST)
                return stopWith(
                    QStringLiteral("Cannot create ") + quoted(path) + QStringLiteral(": "), errno);
        }
        return stopWith(QStringLiteral("Cannot create ") + quoted(m_req.target) +
                        QStringLiteral(": every numbered name is taken."));
    }

    // Over the target: a rename, the one step that replaces a name, and it starts from a name.
    bool publishOver()
    {
        for (int attempt = 0; m_outName.isEmpty(); ++attempt) {
            const QByteArray name = tempName(m_req.target);
            if (linkAs(name))
                m_outName = name;
            else if (errno != EEXIST || attempt == 100)
                return stopWith(QStringLiteral("Cannot create a file in ") +
                                    quoted(folderOf(m_req.target)) + QStringLiteral(": "),
                                errno);
        }
        if (!lockTarget() || !trashTarget())
            return false;
        if (::renameat(m_folder.get(), m_outName.constData(), m_folder.get(),
                       bytes(nameOf(m_req.target)).constData()) != 0) {
            const int err = errno;
            untrash();
            return stopWith(QStringLiteral("Cannot replace ") + quoted(m_req.target) +
                                QStringLiteral(": "),
                            err);
        }
        m_outName.clear();
        ::fsync(m_folder.get());
        m_result.written = m_req.target;
        return true;
    }

    // The end of a move across file systems: the source goes once its copy is safe, and only
    // while its path still names the file that was copied.
    void removeSource()
    {
        struct stat named
        {
        };
        const std::string source = cpath(m_req.source);
        int err = 0;
        if (::stat(source.c_str(), &named) != 0)
            err = errno;
        else if (!sameAsSource(named))
            err = EEXIST;
        else if (::unlink(source.c_str()) != 0)
            err = errno;
        if (err) {
            fail(QStringLiteral("The file was copied to ") + quoted(m_result.written) +
                     QStringLiteral(", but ") + quoted(m_req.source) +
                     QStringLiteral(" could not be removed: "),
                 err);
            return;
        }
        syncFolder(folderOf(m_req.source));
        m_result.sourceRemoved = true;
    }

    const TransferRequest &m_req;
    const TransferTick &m_tick;
    TransferResult m_result;
    FileLock m_sourceLock, m_targetLock;
    struct stat m_source
    {
    };
    bool m_targetExists = false;
    UniqueFd m_folder, m_out;
    QByteArray m_outName; // the new file's name while it has one of ours
};

} // namespace

TransferResult transferFile(const TransferRequest &request, const TransferTick &tick)
{
    return Transfer(request, tick).run();
}

QString numberedName(const QString &path, int n)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    const QString number = QStringLiteral(" (") + QString::number(n) + u')';
    if (dot <= slash + 1)
        return path + number;
    return path.left(dot) + number + path.mid(dot);
}

} // namespace hb::studio
