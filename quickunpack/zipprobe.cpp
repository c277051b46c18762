// SPDX-License-Identifier: GPL-3.0-or-later
#include "quickunpack/zipprobe.h"

#include "common/unzipfile.h"
#include "quickunpack/logging.h"

#include <QSet>

#include <memory>

namespace hb::quickunpack {

std::optional<QStringList> zipFoldersWithFiles(const QString &path,
                                               const QStringList &libraryFolders)
{
    auto unzip = libraryFolders.isEmpty() ? std::make_unique<TUnzipFile>()
                                          : std::make_unique<TUnzipFile>(libraryFolders);
    unzip->lpszZipFile = path;
    unzip->Options = TUnzipFile::QuietFlag;
    unzip->OnMessageCallback = [&](int number, int, qint64, qint64, QString &text, QString &,
                                   int &) {
        qCDebug(lcQuickUnpack) << "library message" << number << text << "for" << path;
        return 1;
    };
    if (!unzip->Run(HB_OP_COUNT) || unzip->returnCode() != HB_ZE_OK)
        return std::nullopt;
    QStringList folders;
    QSet<QString> seen;
    for (qint64 i = 0; i < unzip->count; ++i) {
        if (!unzip->Run(HB_OP_NEXT_MEMBER) || unzip->returnCode() != HB_ZE_OK)
            break;
        const QString name = unzip->memberName();
        if (name.isEmpty() || name.endsWith(QLatin1Char('/')))
            continue; // a folder entry holds no file
        const QString folder = name.left(name.lastIndexOf(QLatin1Char('/')) + 1);
        if (!seen.contains(folder)) {
            seen.insert(folder);
            folders.append(folder);
        }
    }
    return folders;
}

bool isZipFile(const QString &path, const QStringList &libraryFolders)
{
    return zipFoldersWithFiles(path, libraryFolders).has_value();
}

} // namespace hb::quickunpack
