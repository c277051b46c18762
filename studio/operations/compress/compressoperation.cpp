// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/compress/compressoperation.h"

#include "platform/messagebox.h"
#include "platform/process.h"
#include "studio/core/neighborhood.h"
#include "studio/core/studiologging.h"
#include "studio/operations/dropping.h"

namespace hb::studio {

bool CompressOperation::chooseNewZip(QObject *dialogParent)
{
    const QString name = askNewZipName(dialogParent);
    if (name.isEmpty())
        return false;
    m_wizard.setTarget({name, true, 0});
    return true;
}

bool CompressOperation::chooseSelectedZip(const Neighborhood &model)
{
    Node *node = model.selected();
    if (!model.contains(node) || node->isStructural()) {
        platform::messageBox(
            QStringLiteral("Please select a zip file to add into, or click \"Create Zip\"."),
            QStringLiteral("ZIP Error"), platform::MsgIcon::Information);
        return false;
    }
    const ZipRecord *zip = model.ZipOfNode(node);
    m_wizard.setTarget({zip ? zip->Path : node->data, false, node->id});
    return true;
}

void CompressOperation::takeDrop(const CompressDrop &drop)
{
    m_wizard.setTarget({drop.target, drop.newZip, drop.targetNode});
    m_wizard.setLists(drop.trees, drop.folders, drop.files);
}

void CompressOperation::begin()
{
    const StepSavers steps = m_setup.currentSteps();
    m_wizard.setStepOptions(steps[StepSaver::CompressTrees], steps[StepSaver::CompressFolders],
                            steps[StepSaver::CompressFiles]);
    m_wizard.begin();
}

CompressOperation::NextResult CompressOperation::next(Neighborhood *model)
{
    m_wizard.next();
    if (!m_wizard.starting())
        return NextResult::Moved;
    const common::CompressJob job = m_wizard.job();
    if (job.trees.isEmpty() && job.folders.isEmpty() && job.files.isEmpty()) {
        m_wizard.back();
        platform::messageBox(QStringLiteral("There is nothing to compress yet: add folder trees, "
                                            "folders or files first."),
                             QStringLiteral("Orvanta Zip"), platform::MsgIcon::Information);
        return NextResult::NothingToCompress;
    }
    Compress::Setup task;
    task.target = m_wizard.target();
    task.job = job;
    task.openNewZip = m_setup.currentSteps()[StepSaver::OpenNewZip];
    const common::EngineValues &e = m_setup.engines;
    task.run =
        engineRun(e.zipEngine, e.zipSettings, m_setup.studioFolder, QStringLiteral("Orvanta Zip"));
    // The follow-up reaches the model on the user-interface thread; the keeper stops the task
    // before the model goes.
    task.model = [model] { return model; };
    qCInfo(lcStudio).noquote() << "compress into" << task.target.zipPath;
    if (startTask)
        startTask(std::move(task));
    else
        m_tasks.keep(Task::start(std::make_unique<Compress>(std::move(task))));
    return NextResult::Started;
}

void CompressOperation::startSettingsEditor() const
{
    platform::startDetached(m_setup.engines.zipSetup, {m_setup.engines.zipSettings});
}

} // namespace hb::studio
