// SPDX-License-Identifier: GPL-3.0-or-later
// Emptying the Studio's temporary folder: everything below it is deleted, depth first, except the
// folders in use (FoldersInUse) and the folders on the way to them. A symbolic link is removed as
// the entry it is, never followed; folders are opened relative to their parent without following
// a link, so a folder swapped for a link meanwhile is not entered. The walk stays on the file
// system it starts on, gives each folder its owner's write bit before emptying it, and skips what
// it cannot open or delete. The folder itself stays. Memory stays flat: one open folder per level.
#pragma once

#include <QString>

#include <functional>

namespace hb::studio {

class FoldersInUse;

struct CleanupProgress
{
    // The folder being emptied (with "/") and the name of the entry being deleted.
    std::function<void(const QString &folder, const QString &name)> report;
    // Asked before each entry; true stops the walk where it is.
    std::function<bool()> cancelled;
};

struct CleanupCounts
{
    qint64 deleted = 0; // files, links and folders removed
    qint64 skipped = 0; // entries left: in use, on another file system, or not deletable
};

CleanupCounts emptyTemporaryFolder(const QString &folder, FoldersInUse &inUse,
                                   const CleanupProgress &progress = {});

} // namespace hb::studio
