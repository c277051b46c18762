// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/files/libraryfolders.h"

#include "common/unzipfile.h"
#include "common/zipfile.h"

namespace hb::studio {

// An empty list takes the component's default constructor; any other list is passed on as the
// folders to load from.
std::unique_ptr<TZipFile> makeZipWriter(const QStringList &libraryFolders)
{
    return libraryFolders.isEmpty() ? std::make_unique<TZipFile>()
                                    : std::make_unique<TZipFile>(libraryFolders);
}

// The same choice as makeZipWriter, so a reader and a writer made from one list load from the same
// folders.
std::unique_ptr<TUnzipFile> makeZipReader(const QStringList &libraryFolders)
{
    return libraryFolders.isEmpty() ? std::make_unique<TUnzipFile>()
                                    : std::make_unique<TUnzipFile>(libraryFolders);
}

} // namespace hb::studio
