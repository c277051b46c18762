// SPDX-License-Identifier: GPL-3.0-or-later
// MakeTempFolder: the Studio's per-user temporary folder and the fresh folders made inside it.
#include "studio/core/neighborhood.h"

#include "platform/folders.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace hb::studio {

namespace {

// Makes the folder when missing; accepts it only as a real folder (not a link) owned by the user.
bool ownFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st
    {
    };
    if (::lstat(native.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

} // namespace

QString harbixFolder()
{
    const QString path =
        platform::systemTempFolder() + QStringLiteral("Harbix-") + QString::number(::getuid());
    return ownFolder(path) ? path + u'/' : QString();
}

QString MakeTempFolder(const QString &name)
{
    const QString harbix = harbixFolder();
    if (harbix.isEmpty() || name.isEmpty() || name.contains(u'/') || name == u".." || name == u".")
        return {};
    const QString named = harbix + name;
    if (!ownFolder(named))
        return {};
    QByteArray pattern = QFile::encodeName(named + QStringLiteral("/hbsXXXXXX"));
    if (!::mkdtemp(pattern.data()))
        return {};
    return QFile::decodeName(pattern) + u'/';
}

} // namespace hb::studio
