// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/compress/compresstask.h"

#include "platform/filenames.h"
#include "studio/core/neighborhood.h"
#include "studio/core/studiologging.h"

namespace hb::studio {

// The same text becomes the task's display name through the EngineTask constructor, and run()
// prints it in the log line it writes when the engine has ended.
QString Compress::taskName(const QString &zipPath)
{
    return QStringLiteral("Compressing: ") + zipPath;
}

// These are the words EngineTask uses in its reports for this task. Only the work line names the
// zip, which it puts in double quotes.
common::EngineWords compressWords(const QString &zipPath)
{
    common::EngineWords words;
    words.missingText = QStringLiteral("Orvanta Zip Module missing. Please re-install Harbel.");
    words.missingCaption = QStringLiteral("ZIP Error");
    words.work = QStringLiteral("Compressing into \"") + zipPath + u'"';
    words.engineName = QStringLiteral("compression engine");
    return words;
}

// The base is built before m_setup takes setup by move. So taskName and compressWords read the zip
// path while setup still holds it, and the run and job are copied out first.
Compress::Compress(Setup setup)
    : EngineTask(taskName(setup.target.zipPath), setup.run, setup.job,
                 compressWords(setup.target.zipPath)),
      m_setup(std::move(setup))
{
}

void Compress::run()
{
    // The engine runs on the task's thread. runEngine returns only once the engine has ended or
    // could not start.
    const common::EngineOutcome outcome = runEngine();
    // Reports come before the follow-up, so any box about a failed start or a signal is shown
    // before a zip is opened or refreshed.
    reportUntold(outcome);
    const FollowUp done = followUp(outcome);
    qCInfo(lcStudio).noquote() << displayName() << "ended; exit" << outcome.exitCode << "signal"
                               << outcome.signal << "follow-up" << int(done);
}

Compress::FollowUp Compress::followUp(const common::EngineOutcome &outcome)
{
    // The engine never ran: nothing changed on disk.
    if (!outcome.started() || !m_setup.model)
        return FollowUp::None;
    // The file's state is taken once here, on the task's thread. "made" decides only whether a new
    // zip is opened, never whether an open one is refreshed.
    const QString path = m_setup.target.zipPath;
    const platform::FileStatus status = platform::fileStatus(path);
    const bool made = status.exists && status.regular;
    FollowUp done = FollowUp::None;
    // The lambda sets done by reference, and done is read only after synchronize has returned.
    synchronize([&] {
        // The model is fetched inside the call and the zip is found by path, so nothing from
        // before the run is used. A null model leaves the result at None.
        Neighborhood *model = m_setup.model();
        if (!model)
            return;
        // A zip counts as open when the model has it or when it is still waiting to be read.
        // Either case is refreshed, even if the engine left no file.
        const bool open = model->FindZip(path) || model->pendingReads().contains(path);
        if (open) {
            // Open (or being read): read again what the engine left, whatever it was.
            model->refreshOrOpen(path);
            done = FollowUp::Refreshed;
        } else if (m_setup.target.newZip && m_setup.openNewZip && made) {
            model->OpenZip(path, nullptr);
            done = FollowUp::Opened;
        }
    });
    return done;
}

} // namespace hb::studio
