// SPDX-License-Identifier: GPL-3.0-or-later
#include "quickunpack/zipprobe.h"

#include "common/unzipfile.h"
#include "quickunpack/logging.h"

#include <QSet>

#include <memory>

namespace hb::quickunpack {

std::optional<QStringList> zipItems(const QString &path, const QStringList &libraryFolders)
{
    // An empty folder list uses TUnzipFile's default constructor.
    auto unzip = libraryFolders.isEmpty() ? std::make_unique<TUnzipFile>()
                                          : std::make_unique<TUnzipFile>(libraryFolders);
    unzip->lpszZipFile = path;
    unzip->Options = TUnzipFile::QuietFlag;
    // Library messages are only logged and answered with 1. The reference capture of path is used
    // only while unzip lives inside this call.
    unzip->OnMessageCallback = [&](int number, int, qint64, qint64, QString &text, QString &,
                                   int &) {
        qCDebug(lcQuickUnpack) << "library message" << number << text << "for" << path;
        return 1;
    };
    // If the counting pass fails or reports an error, the path is not treated as a zip.
    if (!unzip->Run(HB_OP_COUNT) || unzip->returnCode() != HB_ZE_OK)
        return std::nullopt;
    QStringList items;
    QSet<QString> foldersWithFiles;
    QStringList storedFolders;
    QSet<QString> holdingSomething; // every folder some other entry lies beneath
    for (qint64 i = 0; i < unzip->count; ++i) {
        // A failed member read ends the scan, and the items found so far are still returned.
        if (!unzip->Run(HB_OP_NEXT_MEMBER) || unzip->returnCode() != HB_ZE_OK)
            break;
        const QString name = unzip->memberName();
        if (name.isEmpty())
            continue;
        const bool isFolder = name.endsWith(QLatin1Char('/'));
        // Each folder prefix with more of the name after it is marked as holding something. For
        // example, "a/b/c.txt" marks "a/" and "a/b/", while "a/b/" marks only "a/".
        for (qsizetype slash = name.indexOf(QLatin1Char('/'));
             slash >= 0 && slash + 1 < name.size();
             slash = name.indexOf(QLatin1Char('/'), slash + 1))
            holdingSomething.insert(name.left(slash + 1));
        if (isFolder) {
            storedFolders.append(name);
            continue;
        }
        // A file at the top level gives the folder "", and so the item "*.*".
        const QString folder = name.left(name.lastIndexOf(QLatin1Char('/')) + 1);
        // Each folder with files is listed once, in the order of its first file.
        if (!foldersWithFiles.contains(folder)) {
            foldersWithFiles.insert(folder);
            items.append(folder + QStringLiteral("*.*"));
        }
    }
    QSet<QString> named;
    // Stored folders are checked after the whole scan, once holdingSomething is complete. Only
    // empty ones are added, each once, after the file items.
    for (const QString &folder : std::as_const(storedFolders))
        if (!holdingSomething.contains(folder) && !named.contains(folder)) {
            named.insert(folder);
            items.append(folder);
        }
    return items;
}

bool isZipFile(const QString &path, const QStringList &libraryFolders)
{
    return zipItems(path, libraryFolders).has_value();
}

} // namespace hb::quickunpack
