// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/cleanup/cleanuptask.h"

#include "studio/core/studiologging.h"
#include "studio/operations/cleanup/cleanupwalk.h"
#include "studio/operations/cleanup/foldersinuse.h"

namespace hb::studio {

QString Cleanup::taskName()
{
    return QStringLiteral("Erasing temporary files...");
}

QString Cleanup::eraseType()
{
    return QStringLiteral("Erasing installation residue and old viewed files...");
}

Cleanup::Cleanup(QString folder, CleanupWindowHooks window,
                 std::shared_ptr<engines::EngineProgress> progress, FoldersInUse *inUse)
    : Task(taskName()), m_folder(std::move(folder)), m_window(std::move(window)),
      m_progress(std::move(progress)), m_inUse(inUse ? inUse : &FoldersInUse::instance())
{
}

void Cleanup::run()
{
    if (m_window.begin)
        synchronize([this] { m_window.begin(m_progress); });
    CleanupCounts counts;
    if (!m_folder.isEmpty()) { // no temporary folder: nothing to empty
        CleanupProgress progress;
        progress.report = [this](const QString &folder, const QString &name) {
            m_progress->setUpperText(folder);
            m_progress->setLowerText(name);
        };
        progress.cancelled = [this] { return m_progress->cancel.load() || killed(); };
        counts = emptyTemporaryFolder(m_folder, *m_inUse, progress);
    }
    qCInfo(lcStudio).noquote() << displayName() << "deleted" << counts.deleted << "skipped"
                               << counts.skipped;
    if (m_window.finish)
        synchronize([this] { m_window.finish(); });
}

} // namespace hb::studio
