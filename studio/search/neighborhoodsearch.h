// SPDX-License-Identifier: GPL-3.0-or-later
// The two searches of the search window over what the Studio holds, never the disk:
//  - findZips: zip files of the tree by name: the open zip files under "My Zip Files", then the
//    links and opened zip files of every favourite folder, in tree order;
//  - findFiles: names inside the open zip files (their in-memory directories), in opening order,
//    folder by folder, entry by entry. Linked zip files that were never read are not searched.
// Both match by SearchMatch, compiled once for the search. Names are compared as the model holds
// them; a folder part of a node text ends at its last "/".
//
// A found file is kept as its folder (shared with the model, so rows outlive a zip closed
// meanwhile) and its index there: a million hits cost a few megabytes, not a million strings.
#pragma once

#include "studio/core/ziprecords.h"

#include <QString>

#include <memory>
#include <vector>

namespace hb::studio {

class Neighborhood;

struct FoundZip
{
    QString name;   // "Found Zips:": the node text after its last "/"
    QString folder; // "In Folder:": the node text up to and including that "/" (often empty)
    QString path;   // the zip file's full path: what a double click reveals
    quint64 node = 0;
    bool link = false; // the node's link mark
};

struct FoundFiles
{
    struct Folder
    {
        std::shared_ptr<FolderRecord> record;
        QString zipPath;
    };
    struct Hit
    {
        quint32 folder; // index into folders
        quint32 entry;  // index into that folder's names
    };
    std::vector<Folder> folders;
    std::vector<Hit> hits;

    size_t size() const { return hits.size(); }
    QString name(size_t row) const;
    const QString &zipPath(size_t row) const { return folders[hits[row].folder].zipPath; }
    const QString &folderPath(size_t row) const { return folders[hits[row].folder].record->Path; }
};

std::vector<FoundZip> findZips(const Neighborhood &model, const QString &text);
FoundFiles findFiles(const Neighborhood &model, const QString &text);

} // namespace hb::studio
