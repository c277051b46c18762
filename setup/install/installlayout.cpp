// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/install/installlayout.h"

#include "common/registration.h"
#include "platform/folders.h"

#include <QFile>

namespace hb::setup {

// The per-user folder under the user data folder that holds the copy.
QString userVendorFolder()
{
    return platform::userDataFolder() + QStringLiteral("orvanta/");
}

QString userCopyFolder()
{
    return userVendorFolder() + QStringLiteral("harbel98/");
}

QString installRecordName()
{
    return QStringLiteral("installed.rec");
}

std::vector<int> iconSizes()
{
    // The same sizes serve both the shipped and the installed icon paths, so each size needs its
    // file in the installation folder.
    return {16, 22, 24, 32, 48, 64, 128, 256};
}

static QString sizeFolder(int size)
{
    // For example, 48 gives "48x48".
    return QString::number(size) + QLatin1Char('x') + QString::number(size);
}

QString shippedIconPath(const QString &installFolder, int size)
{
    return installFolder + QStringLiteral("icons/") + sizeFolder(size) + QLatin1Char('/') +
           common::studioIconName() + QStringLiteral(".png");
}

QString userIconPath(int size)
{
    return platform::userDataFolder() + QStringLiteral("icons/hicolor/") + sizeFolder(size) +
           QStringLiteral("/apps/") + common::studioIconName() + QStringLiteral(".png");
}

// Paths are relative to the copy. The record's own name is included so that a removal deletes it
// together with these files.
QStringList systemWrittenFiles()
{
    return {
        QStringLiteral("treetext.txt"),
        QStringLiteral("savestep.txt"),
        QStringLiteral("favedirs.txt"),
        QStringLiteral("favedirs.thr"),
        QStringLiteral("favename.txt"),
        QStringLiteral("favename.thr"),
        QStringLiteral("favedirs.tmp"),
        QStringLiteral("treetext.tmp"),
        QStringLiteral("savestep.tmp"),
        QStringLiteral("viewopts.txt"),
        QStringLiteral("winstate.txt"),
        QStringLiteral("instance.txt"),
        QStringLiteral("users.txt"),
        QStringLiteral("dlg_exp.hbs"),
        QStringLiteral("shellext.hbs"),
        QStringLiteral("shellunz.hbs"),
        QStringLiteral("ExecutableEngine/hbpacker.hbs"),
        QStringLiteral("ExecutableEngine/hbunpacker.hbs"),
        QStringLiteral("ExecutableEngine/hbpacker_v.hbs"),
        QStringLiteral("ExecutableEngine/hbunpacker_v.hbs"),
        QStringLiteral("ExecutableEngine/hbunpacker_i.hbs"),
        installRecordName(),
    };
}

bool isReplacedOnRefresh(const QString &path)
{
    // Matched at the end of the path and ignoring case, so "HELP.HTM" counts.
    static const QStringList kinds{
        QStringLiteral(".so"),  QStringLiteral(".html"), QStringLiteral(".htm"),
        QStringLiteral(".ico"), QStringLiteral(".png"),  QStringLiteral(".bmp"),
        QStringLiteral(".gif"), QStringLiteral(".jpg"),  QStringLiteral(".wav"),
        QStringLiteral(".zip"), QStringLiteral(".pks")};
    for (const QString &kind : kinds)
        if (path.endsWith(kind, Qt::CaseInsensitive))
            return true;
    // Programs: ELF files.
    QFile file(path);
    // Any other file counts as a program when its first four bytes are the ELF magic. A file that
    // cannot be opened, or is shorter than four bytes, is not replaced.
    return file.open(QIODevice::ReadOnly) && file.read(4) == QByteArray("\x7f"
                                                                        "ELF",
                                                                        4);
}

} // namespace hb::setup
