// SPDX-License-Identifier: GPL-3.0-or-later
// The zip components of the Studio's operations, loaded from the folders the Studio was given
// (its own folder and its parent when none were given).
#pragma once

#include <QStringList>

#include <memory>

class TUnzipFile;
class TZipFile;

namespace hb::studio {

std::unique_ptr<TZipFile> makeZipWriter(const QStringList &libraryFolders);
std::unique_ptr<TUnzipFile> makeZipReader(const QStringList &libraryFolders);

} // namespace hb::studio
