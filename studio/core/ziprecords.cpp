// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/core/ziprecords.h"

namespace hb::studio {

// The list and the set are kept in step: a name already present is ignored, so the list never
// holds duplicates.
void NameList::append(const QString &name)
{
    if (m_index.contains(name))
        return;
    m_list.append(name);
    m_index.insert(name);
}

void NameList::remove(const QString &name)
{
    // The linear removeAll runs only when the set actually held the name.
    if (m_index.remove(name))
        m_list.removeAll(name);
}

void NameList::clear()
{
    m_list.clear();
    m_index.clear();
}

// For example, with toggles {3,7}, flip(3) leaves {7}, and then flip(5) gives {7,5}.
void EntryToggles::flip(int entry)
{
    if (m_index.remove(entry))
        std::erase(m_list, entry);
    else
        add(entry);
}

void EntryToggles::add(int entry)
{
    if (m_index.contains(entry))
        return;
    m_index.insert(entry);
    m_list.push_back(entry);
}

void EntryToggles::clear()
{
    m_list.clear();
    m_index.clear();
}

// This is a linear scan, so it returns the first match among duplicate names.
int FolderRecord::indexOf(QStringView name) const
{
    for (int i = 0; i < count(); ++i)
        if (nameView(i) == name)
            return i;
    return -1;
}

QStringList FolderRecord::names() const
{
    QStringList list;
    list.reserve(count());
    for (int i = 0; i < count(); ++i)
        list.append(name(i));
    return list;
}

// For example, appending "a.txt" and then "b" gives m_names "a.txtb" and m_ends {5,6}. nameView(1)
// then starts at 5 with length 1.
void FolderRecord::appendEntry(QStringView name, const EntryInfo &info)
{
    m_names.append(name);
    m_ends.push_back(quint32(m_names.size()));
    Infos.push_back(info);
}

QStringList FolderRecord::encrypted() const
{
    QStringList list;
    for (int i = 0; i < count(); ++i)
        if (Infos[size_t(i)].encrypted)
            list.append(name(i));
    return list;
}

QString FolderRecord::entryPath(int i) const
{
    // Root entries carry no prefix. Other entries join the folder path and the name, for example
    // "docs/" + "a.txt" gives "docs/a.txt".
    return Path == rootFolderPath() ? name(i) : Path + nameView(i);
}

ZipStamp ZipStamp::of(const platform::FileStatus &status)
{
    // The braces fill ZipStamp in field order: size, mtimeNs, inode, device.
    return {status.size, status.mtimeNs, status.inode, status.device};
}

// Returns a raw pointer owned by Folders, or null for an unknown path. sharedFolder gives shared
// ownership instead.
FolderRecord *ZipRecord::folder(const QString &path) const
{
    auto it = FolderPaths.constFind(path);
    return it == FolderPaths.constEnd() ? nullptr : Folders[size_t(*it)].get();
}

std::shared_ptr<FolderRecord> ZipRecord::sharedFolder(const QString &path) const
{
    auto it = FolderPaths.constFind(path);
    return it == FolderPaths.constEnd() ? nullptr : Folders[size_t(*it)];
}

} // namespace hb::studio
