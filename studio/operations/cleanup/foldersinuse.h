// SPDX-License-Identifier: GPL-3.0-or-later
// The folders of the Studio's temporary folder that are in use: those of running view and
// install tasks, and those of the programs they launched while the program lives. The clean-up
// skips every folder in the set and everything beneath it. Shared by threads: every call locks.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <set>

namespace hb::studio {

class FoldersInUse
{
public:
    // Marks a folder (ending with "/") in use until the returned token is dropped. The same
    // folder may be marked more than once; it stays in use until every token is gone.
    std::shared_ptr<void> use(const QString &folder);
    // Makes a folder with make (which returns its path, or empty) and marks it in use in one step
    // that a clean-up's removal cannot come between: a fresh folder is never taken away before
    // its task could mark it. Returns the path; *token keeps it in use.
    QString makeAndUse(const std::function<QString()> &make, std::shared_ptr<void> *token);
    // Runs remove (the removal of folder) unless folder is in use or on the way to one, in one
    // step with that check. False when it did not run or failed.
    bool removeUnlessInUse(const QString &folder, const std::function<bool()> &remove);

    // True when path (a folder ending with "/", or a file) is a marked folder or lies below one.
    bool covers(const QString &path) const;
    // True when a marked folder lies below path (so path itself must stay).
    bool holdsInUse(const QString &folder) const;

    // The one set of the Studio's process.
    static FoldersInUse &instance();

private:
    bool coversLocked(const QString &path) const;
    bool holdsInUseLocked(const QString &folder) const;

    // Creation and removal of folders hold it besides the set's own lock.
    std::mutex m_changeMutex;
    mutable std::mutex m_mutex;
    std::multiset<QString> m_folders;
};

} // namespace hb::studio
