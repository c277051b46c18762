// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/cleanup/foldersinuse.h"

namespace hb::studio {

namespace {
QString asFolder(const QString &path)
{
    return path.endsWith(u'/') ? path : path + u'/';
}
} // namespace

std::shared_ptr<void> FoldersInUse::use(const QString &folder)
{
    const QString f = asFolder(folder);
    {
        std::lock_guard lock(m_mutex);
        m_folders.insert(f);
    }
    return std::shared_ptr<void>(nullptr, [this, f](void *) {
        std::lock_guard lock(m_mutex);
        if (auto it = m_folders.find(f); it != m_folders.end())
            m_folders.erase(it);
    });
}

bool FoldersInUse::covers(const QString &path) const
{
    std::lock_guard lock(m_mutex);
    for (const QString &f : m_folders)
        if (path.startsWith(f) || asFolder(path) == f)
            return true;
    return false;
}

bool FoldersInUse::holdsInUse(const QString &folder) const
{
    const QString f = asFolder(folder);
    std::lock_guard lock(m_mutex);
    for (const QString &used : m_folders)
        if (used.startsWith(f))
            return true;
    return false;
}

FoldersInUse &FoldersInUse::instance()
{
    static FoldersInUse set;
    return set;
}

} // namespace hb::studio
