// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/cleanup/cleanupwalk.h"

#include "platform/filenames.h"
#include "studio/operations/cleanup/foldersinuse.h"

#include <QFile>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hb::studio {

namespace {

class Walker
{
public:
    Walker(FoldersInUse &inUse, const CleanupProgress &progress, dev_t device)
        : m_inUse(inUse), m_progress(progress), m_device(device)
    {
    }

    // Empties the open folder fd (owned: closed here) whose path is path (with "/").
    void empty(int fd, const QByteArray &path)
    {
        struct stat self
        {
        };
        if (::fstat(fd, &self) == 0 && !(self.st_mode & S_IWUSR))
            ::fchmod(fd, (self.st_mode & 07777) | S_IRWXU);
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            ++m_counts.skipped;
            return;
        }
        const QString folderText = platform::fileNameFromBytes(path);
        while (const dirent *entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            if (m_progress.cancelled && m_progress.cancelled())
                break;
            const QByteArray name(entry->d_name);
            if (m_progress.report)
                m_progress.report(folderText, platform::fileNameFromBytes(name));
            struct stat st
            {
            };
            if (::fstatat(::dirfd(dir), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                ++m_counts.skipped;
                continue;
            }
            if (!S_ISDIR(st.st_mode)) { // files, links, anything else: removed as they are
                count(::unlinkat(::dirfd(dir), name.constData(), 0) == 0);
                continue;
            }
            const QByteArray sub = path + name + '/';
            const QString subText = platform::fileNameFromBytes(sub);
            if (st.st_dev != m_device || m_inUse.covers(subText)) {
                ++m_counts.skipped;
                continue;
            }
            const int subFd = ::openat(::dirfd(dir), name.constData(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (subFd < 0) {
                ++m_counts.skipped;
                continue;
            }
            empty(subFd, sub);
            // Not when it is on the way to a folder in use, or was made and marked meanwhile.
            const int parent = ::dirfd(dir);
            count(m_inUse.removeUnlessInUse(subText, [parent, &name] {
                return ::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0;
            }));
        }
        ::closedir(dir);
    }

    CleanupCounts counts() const { return m_counts; }

private:
    void count(bool deleted)
    {
        if (deleted)
            ++m_counts.deleted;
        else
            ++m_counts.skipped;
    }

    FoldersInUse &m_inUse;
    const CleanupProgress &m_progress;
    dev_t m_device;
    CleanupCounts m_counts;
};

} // namespace

CleanupCounts emptyTemporaryFolder(const QString &folder, FoldersInUse &inUse,
                                   const CleanupProgress &progress)
{
    QByteArray path = platform::fileNameBytes(folder);
    if (!path.endsWith('/'))
        path += '/';
    // Opened without its ending "/", so that O_NOFOLLOW holds for the folder itself.
    const QByteArray named = path.size() > 1 ? path.chopped(1) : path;
    const int fd = ::open(named.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return {};
    }
    Walker walker(inUse, progress, st.st_dev);
    walker.empty(fd, path);
    return walker.counts();
}

} // namespace hb::studio
