// SPDX-License-Identifier: GPL-3.0-or-later
// Erase (the clean-up): the task that empties the Studio's temporary folder ("Erasing temporary
// files..."), showing its progress in the erase window with its own EraseType. Folders of running
// view and install tasks, and of the programs they launched, are skipped; so are kept copies of
// edits, which live outside the temporary folder. Cancel in the window stops this walk only.
#pragma once

#include "engines/frame/engineprogress.h"
#include "studio/core/task.h"

#include <functional>
#include <memory>

namespace hb::studio {

class FoldersInUse;

// The window's part, run on the user-interface thread.
struct CleanupWindowHooks
{
    std::function<void(const std::shared_ptr<engines::EngineProgress> &)> begin;
    std::function<void()> finish; // hides the window
};

class Cleanup : public Task
{
public:
    Cleanup(QString folder, CleanupWindowHooks window,
            std::shared_ptr<engines::EngineProgress> progress, FoldersInUse *inUse = nullptr);
    static QString taskName();  // "Erasing temporary files..."
    static QString eraseType(); // "Erasing installation residue and old viewed files..."

protected:
    void run() override;

private:
    QString m_folder;
    CleanupWindowHooks m_window;
    std::shared_ptr<engines::EngineProgress> m_progress;
    FoldersInUse *m_inUse;
};

} // namespace hb::studio
