// SPDX-License-Identifier: GPL-3.0-or-later
// The one place where the quick decompress program reads zip files, through TUnzipFile: a path is
// a zip file when the library can count its entries.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace hb::quickunpack {

// The folders of the zip that hold files ("" for the top level, else the folder with its
// trailing "/"), in the order of their first file; nullopt when the path is not a zip file.
// libraryFolders: where TUnzipFile looks for the library (empty: the program's folder, then its
// parent). The library's messages are taken here, not shown: the caller reports the paths.
std::optional<QStringList> zipFoldersWithFiles(const QString &path,
                                               const QStringList &libraryFolders = {});

bool isZipFile(const QString &path, const QStringList &libraryFolders = {});

} // namespace hb::quickunpack
