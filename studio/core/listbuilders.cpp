// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/core/listbuilders.h"

namespace hb::studio {

namespace {

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

// A folder path as the lists write it: "\Root/" is empty.
QString listFolder(const QString &path)
{
    // rootFolderPath() is written as the empty text, so lines for entries at the top carry no
    // folder prefix.
    return path == rootFolderPath() ? QString() : path;
}

// The chosen entries of a folder, in the order the lists name them: a folder chosen as a whole
// gives its entries but the toggled ones, in directory order; a folder not chosen gives its
// toggled entries in the order they were toggled.
std::vector<int> chosenEntries(const ZipRecord &zip, const FolderRecord &folder)
{
    std::vector<int> entries;
    // For a folder chosen whole, Toggles lists exceptions; otherwise it lists the only picks. For
    // example, a chosen folder of 4 entries with toggle {1} gives 0, 2, 3.
    if (zip.ChosenFolders.contains(folder.Path)) {
        for (int i = 0; i < folder.count(); ++i)
            if (!folder.Toggles.contains(i))
                entries.push_back(i);
    } else {
        entries = folder.Toggles.list();
    }
    return entries;
}

} // namespace

QStringList buildChosenZipList(const std::vector<ZipRecord *> &records)
{
    QStringList list;
    for (const ZipRecord *zip : records) {
        for (const auto &folder : zip->Folders) {
            // A zip counts once a folder with files is chosen whole or any folder has toggles. The
            // break stops at the first such folder, and contains() keeps a path that appears twice
            // in records to one line.
            if ((folder->hasFiles() && zip->ChosenFolders.contains(folder->Path)) ||
                !folder->Toggles.isEmpty()) {
                if (!list.contains(zip->Path))
                    list.append(zip->Path);
                break;
            }
        }
    }
    return list;
}

std::vector<ExpandGroupLines> buildExpandGroups(const std::vector<ZipRecord *> &records)
{
    std::vector<ExpandGroupLines> groups;
    for (const ZipRecord *zip : records) {
        ExpandGroupLines group{zip->Path, {}};
        for (const auto &folder : zip->Folders) {
            if (!folder->hasFiles())
                continue;
            const QString prefix = listFolder(folder->Path);
            // A whole folder with no exceptions becomes a single wildcard line instead of one line
            // per entry.
            if (zip->ChosenFolders.contains(folder->Path) && folder->Toggles.isEmpty()) {
                group.items << prefix + QStringLiteral("*.*");
                continue;
            }
            for (int i : chosenEntries(*zip, *folder))
                group.items << prefix + folder->nameView(i);
        }
        // A zip with no item lines gives no group, so it is absent from the expand list.
        if (!group.items.isEmpty())
            groups.push_back(std::move(group));
    }
    return groups;
}

QStringList buildExpandList(const std::vector<ZipRecord *> &records, const QString &destination)
{
    QStringList list;
    for (const ExpandGroupLines &group : buildExpandGroups(records))
        list << group.zipPath << destination << group.items << QStringLiteral("$");
    // With nothing chosen anywhere, the list is the lone "$".
    if (list.isEmpty())
        list << QStringLiteral("$");
    return list;
}

QStringList buildEraseList(const std::vector<ZipRecord *> &records)
{
    QStringList list;
    for (const ZipRecord *zip : records) {
        // The marker and path are written for every open zip, even one with nothing chosen.
        list << QStringLiteral("\\|/") << zip->Path;
        for (const auto &folder : zip->Folders) {
            if (!folder->hasFiles())
                continue;
            // Folders with neither a whole-folder choice nor toggles give no line.
            if (!zip->ChosenFolders.contains(folder->Path) && folder->Toggles.isEmpty())
                continue;
            const QString prefix = listFolder(folder->Path);
            QStringList items;
            for (int i : chosenEntries(*zip, *folder))
                items << quoted(prefix + folder->nameView(i));
            list << items.join(u' ');
        }
    }
    return list;
}

QStringList buildInstallList(const std::vector<ZipRecord *> &records, const QString &zipPath,
                             const QString &destination)
{
    QStringList list;
    for (const ZipRecord *zip : records) {
        // Matched by full path; only the first record with that path is used.
        if (zip->Path != zipPath)
            continue;
        list << zip->Path << destination;
        for (const auto &folder : zip->Folders)
            if (folder->hasFiles())
                list << listFolder(folder->Path) + QStringLiteral("*.*");
        break;
    }
    // "$" is appended even when no record matches, leaving a list of just "$".
    list << QStringLiteral("$");
    return list;
}

} // namespace hb::studio
