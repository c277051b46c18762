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

QString FoldersInUse::makeAndUse(const std::function<QString()> &make, std::shared_ptr<void> *token)
{
    std::lock_guard change(m_changeMutex);
    const QString folder = make();
    if (!folder.isEmpty())
        *token = use(folder);
    return folder;
}

bool FoldersInUse::removeUnlessInUse(const QString &folder, const std::function<bool()> &remove)
{
    std::lock_guard change(m_changeMutex);
    {
        std::lock_guard lock(m_mutex);
        if (coversLocked(folder) || holdsInUseLocked(folder))
            return false;
    }
    return remove();
}

bool FoldersInUse::coversLocked(const QString &path) const
{
    for (const QString &f : m_folders)
        if (path.startsWith(f) || asFolder(path) == f)
            return true;
    return false;
}

bool FoldersInUse::holdsInUseLocked(const QString &folder) const
{
    const QString f = asFolder(folder);
    for (const QString &used : m_folders)
        if (used.startsWith(f))
            return true;
    return false;
}

bool FoldersInUse::covers(const QString &path) const
{
    std::lock_guard lock(m_mutex);
    return coversLocked(path);
}

bool FoldersInUse::holdsInUse(const QString &folder) const
{
    std::lock_guard lock(m_mutex);
    return holdsInUseLocked(folder);
}

FoldersInUse &FoldersInUse::instance()
{
    static FoldersInUse set;
    return set;
}

} // namespace hb::studio
