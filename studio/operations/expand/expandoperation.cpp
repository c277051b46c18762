// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/expand/expandoperation.h"

#include "platform/messagebox.h"
#include "studio/core/neighborhood.h"
#include "studio/core/studiologging.h"
#include "studio/operations/expand/expandtask.h"

#include <QDir>

namespace hb::studio {

namespace {
const QString kCaption = QStringLiteral("UNZIP Error");
} // namespace

bool ExpandOperation::mayOpen(const Neighborhood &model) const
{
    // Any open zip file with chosen items is enough; only an empty list leads to the box.
    if (!model.BuildChosenZipList().isEmpty())
        return true;
    platform::messageBox(QStringLiteral("Please select one or more files to unzip."), kCaption,
                         platform::MsgIcon::Information);
    return false;
}

bool ExpandOperation::expand(Neighborhood &model, const QString &typedTarget,
                             std::function<void(const common::ExtractJob &)> started)
{
    // The target is checked and made here, before anything is remembered or any engine starts; a
    // refused target leaves the wizard up.
    const ExpandTarget target = prepareExpandTarget(typedTarget, QDir::homePath());
    if (!target.ok) {
        platform::messageBox(target.message, kCaption, platform::MsgIcon::Warning);
        return false;
    }
    // The typed text, not the resolved folder, is remembered, so lastTarget gives it back as it
    // was typed.
    const platform::FileError saved = writeLastTarget(m_setup.studioFolder, typedTarget);
    if (!saved.ok()) // the expansion goes on; only the remembered target is lost
        platform::messageBox(saved.message(), QStringLiteral("Orvanta Unzip"),
                             platform::MsgIcon::Warning);

    // What is chosen now, by name; the readings of changed zip files may drop some of it.
    auto before =
        std::make_shared<std::vector<ExpandGroupLines>>(buildExpandGroups(model.openRecords()));
    const QString folder = target.folder;
    // whenCurrent runs the lambda later, after changed zip files are read again; before is shared
    // so it outlives this call, while this and model are captured by reference and must still
    // exist then.
    model.whenCurrent([this, &model, before, folder, started = std::move(started)] {
        const std::vector<ExpandGroupLines> now = buildExpandGroups(model.openRecords());
        // Each item chosen before that is absent now, compared by zip path and item name, is named
        // once in the box.
        const QStringList missing = missingItems(*before, now);
        if (!missing.isEmpty())
            platform::messageBox(missingItemsText(missing), QStringLiteral("Orvanta Unzip"),
                                 platform::MsgIcon::Warning);
        // The job is built from the choice after the readings, so items that vanished are not
        // asked for.
        const common::ExtractJob job = expandJob(now, folder);
        if (started)
            started(job);
        // started hears the job before its task starts.
        startExpand(job);
    });
    return true;
}

void ExpandOperation::startExpand(const common::ExtractJob &job)
{
    // With startTask set, it replaces the engine task entirely and nothing is kept in m_tasks.
    if (startTask) {
        startTask(job);
        return;
    }
    const common::EngineValues &e = m_setup.engines;
    // The task runs the unzip engine and its settings as read at start, with list files in the
    // Studio folder; its handle is kept so the keeper can stop it if this operation is destroyed
    // first.
    m_tasks.keep(Task::start(
        std::make_unique<Expand>(engineRun(e.unzipEngine, e.unzipSettings, m_setup.studioFolder,
                                           QStringLiteral("Orvanta Unzip")),
                                 job)));
}

} // namespace hb::studio
