// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/common/setupfiles.h"

#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hb::setup {

// Device and inode numbers are compared after stat, which follows links. A path that cannot be
// stat'ed makes the answer false, so two missing paths are never the same.
bool sameFile(const QString &a, const QString &b)
{
    struct stat sa
    {
    }, sb{};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool makeFolders(const QString &folder, QStringList *created, platform::FileError *error)
{
    // Empty parts are skipped, so doubled or trailing slashes add no step. For example,
    // "/home/u/T" is made as "/home/", then "/home/u/", then "/home/u/T/", and each one made is
    // reported top-down.
    const QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path = QStringLiteral("/");
    for (const QString &part : parts) {
        path += part + QLatin1Char('/');
        const QByteArray name = QFile::encodeName(path);
        if (::mkdir(name.constData(), 0755) == 0) {
            if (created)
                created->append(path);
            continue;
        }
        const int err = errno;
        struct stat st
        {
        };
        // An existing entry passes only when it is a folder (stat follows a link to one). EEXIST
        // on anything else is reported as ENOTDIR.
        if (err == EEXIST && ::stat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        if (error)
            *error =
                platform::FileError{err == EEXIST ? ENOTDIR : err,
                                    QStringLiteral("Cannot create \"") + path + QLatin1Char('"')};
        return false;
    }
    return true;
}

bool copyNewFileTemplate(const QString &installFolder, QStringList *createdFolders,
                         QString *copiedTo, platform::FileError *error)
{
    if (copiedTo)
        copiedTo->clear();
    const QString templates = platform::userTemplatesFolder();
    // Either test counts the templates folder as home: the stat comparison follows links, and the
    // QDir one compares the paths themselves.
    if (sameFile(templates, QDir::homePath()) || QDir(templates) == QDir(QDir::homePath()))
        return true;
    const QString target = templates + newFileTemplateName();
    struct stat st
    {
    };
    // lstat is used, so even a dangling link at the target counts as present and is left alone.
    if (::lstat(QFile::encodeName(target).constData(), &st) == 0)
        return true; // the user's own, or ours from before: never replaced
    QFile source(installFolder + newFileTemplateName());
    if (!source.open(QIODevice::ReadOnly)) {
        if (error)
            *error = platform::FileError{ENOENT, QStringLiteral("Cannot read \"") +
                                                     source.fileName() + QLatin1Char('"')};
        return false;
    }
    // The source is read before any folder is made, so an unreadable install file leaves no new
    // folders behind.
    const QByteArray data = source.readAll();
    if (!makeFolders(templates, createdFolders, error))
        return false;
    // Created exclusively: a file that appeared meanwhile is not replaced.
    const int fd = ::open(QFile::encodeName(target).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // EEXIST here means the file appeared between lstat and open. That counts as success, with
    // copiedTo left empty.
    if (fd < 0) {
        if (errno == EEXIST)
            return true;
        if (error)
            *error = platform::FileError{errno, QStringLiteral("Cannot write \"") + target +
                                                    QLatin1Char('"')};
        return false;
    }
    // A short write fails just like -1. errno is saved before close can change it.
    const bool written = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    const int writeErrno = errno;
    // After any write or close failure the partial file is unlinked, so a later call finds no
    // template and tries again. A full write whose close failed reports EIO.
    if (::close(fd) != 0 || !written) {
        ::unlink(QFile::encodeName(target).constData());
        if (error)
            *error =
                platform::FileError{written ? EIO : writeErrno,
                                    QStringLiteral("Cannot write \"") + target + QLatin1Char('"')};
        return false;
    }
    if (copiedTo)
        *copiedTo = target;
    return true;
}

// list keeps its order and entries, duplicates included. Each found folder is checked against
// earlier additions too, so "A" then "a" in found adds only "A".
QStringList mergeFavoriteFolders(const QStringList &list, const QStringList &found)
{
    QStringList merged = list;
    for (const QString &folder : found) {
        if (folder.contains(QLatin1Char('\n')) || folder.contains(QLatin1Char('\r')))
            continue;
        bool known = false;
        for (const QString &have : merged)
            known = known || have.compare(folder, Qt::CaseInsensitive) == 0;
        if (!known)
            merged.append(folder);
    }
    return merged;
}

} // namespace hb::setup
