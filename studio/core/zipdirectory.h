// SPDX-License-Identifier: GPL-3.0-or-later
// Reading one zip file's directory into plain records, away from the user-interface thread.
//
// readZipDirectory runs on the reading thread with a TUnzipFile of its own: it opens the path
// itself (only a regular file, without waiting: a FIFO named *.zip never blocks), hands the
// library that very file (so the bytes of any name reach it, and what was checked is what is
// read), and builds the folder records, the totals and the folder nodes of the tree. The
// Neighborhood then applies the result in one step on the user-interface thread.
//
// The library's messages are not shown here: they are kept, with the main window's title and text
// rule applied, and shown by the user-interface thread after the result is applied.
#pragma once

#include "studio/core/ziprecords.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

namespace hb::studio {

struct LibraryMessage
{
    int boxType = 0;
    QString title;
    QString text;
};

struct ZipDirectory
{
    QString path;
    bool ok = false;
    int error = 0; // errno when the file could not be opened as a regular file (EINVAL: not one)
    qint64 EntryCount = 0;
    std::vector<std::shared_ptr<FolderRecord>> Folders;
    QHash<QString, int> FolderPaths;
    qint64 TotalSize = 0;
    qint64 TotalPacked = 0;
    QString DateText;
    ZipStamp Stamp;
    // A detached zip node holding the folder nodes, in order of first appearance.
    std::unique_ptr<Node> tree;
    std::vector<LibraryMessage> messages;
};

// Reads path's directory. libraryFolders: where libhbunzip32.so is (empty: the program's
// folders). A set cancel flag ends the reading early (ok false, no message).
ZipDirectory readZipDirectory(const QString &path, const QStringList &libraryFolders,
                              const std::atomic<bool> *cancel = nullptr);

} // namespace hb::studio
