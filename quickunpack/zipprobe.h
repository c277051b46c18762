// SPDX-License-Identifier: GPL-3.0-or-later
// The one place where the quick decompress program reads zip files, through TUnzipFile: a path is
// a zip file when the library can count its entries.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace hb::quickunpack {

// The item lines that extract the whole zip, as the install list names them: folder + "*.*" for
// every folder that holds files ("*.*" for the top level), in the order of their first file,
// then folder + "/" for every stored folder entry that holds nothing at all (no file and no
// other entry beneath it; a folder with only empty subfolders is made by theirs). nullopt when
// the path is not a zip file. libraryFolders: where TUnzipFile looks for the library (empty: the
// program's folder, then its parent). The library's messages are taken here, not shown: the
// caller reports the paths.
std::optional<QStringList> zipItems(const QString &path, const QStringList &libraryFolders = {});

bool isZipFile(const QString &path, const QStringList &libraryFolders = {});

} // namespace hb::quickunpack
