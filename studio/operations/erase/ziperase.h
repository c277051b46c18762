// SPDX-License-Identifier: GPL-3.0-or-later
// ZipErase: the task that erases the chosen entries from their zip files, in place, through the
// zip library (operation 2 with the exact names: one call per zip file, every chosen name of it),
// then reads each zip file again into the Zip Neighborhood by its path.
//
// The command greyed the zip-changing commands before it started the task; the task gives them
// back on every way it ends (done, cancelled, killed, failed). The library's per-item and overall
// callbacks feed the erase window (the current zip file and entry) and carry Cancel, which stops
// the library call at its next callback (the zip file stays as it was) and the task before its
// next zip file; a task killed from the task list stops the same way. A zip file another program
// is writing is waited for, and the window says "Waiting: ". The library's messages are shown
// under "Orvanta Erase"; the entries no longer in a zip file (it changed on disk since it was
// read) are named together in one box per zip file, and the next zip file goes on.
#pragma once

#include "engines/frame/engineprogress.h"
#include "studio/core/task.h"
#include "studio/operations/erase/erasejobs.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TZipFile;

namespace hb::studio {

class Neighborhood;

// The erase window's part, run on the user-interface thread.
struct EraseWindowHooks
{
    // Show the window with its texts for this task's progress and start its timer.
    std::function<void(const std::shared_ptr<engines::EngineProgress> &)> begin;
    std::function<void()> finish; // stop the timer and hide the window
};

class ZipErase : public Task
{
public:
    static QString taskName() { return QStringLiteral("Erasing selected files..."); }

    // model is touched only through synchronous calls; progress is shared with the window.
    ZipErase(std::vector<EraseJob> jobs, std::shared_ptr<engines::EngineProgress> progress,
             QStringList libraryFolders, Neighborhood *model, EraseWindowHooks window);

    // The text of the box naming the chosen entries a zip file no longer holds.
    static QString missingText(const QString &zipPath, const QStringList &names);

protected:
    void run() override;

private:
    bool stopped() const;
    void eraseFrom(const EraseJob &job, TZipFile &zip);

    std::vector<EraseJob> m_jobs;
    std::shared_ptr<engines::EngineProgress> m_progress;
    QStringList m_folders;
    Neighborhood *m_model;
    EraseWindowHooks m_window;
    QStringList m_missing; // of the zip file being erased
};

} // namespace hb::studio
