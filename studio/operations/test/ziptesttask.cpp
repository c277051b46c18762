// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/test/ziptesttask.h"

#include "platform/filenames.h"
#include "studio/core/studiologging.h"

namespace hb::studio {

namespace {

const QString kErrorCaption = QStringLiteral("ZIP TEST Error");

// Each path is converted with fileNameBytes, keeping the list's order.
common::TestJob testJob(const QStringList &zipFiles)
{
    common::TestJob job;
    for (const QString &zip : zipFiles)
        job.zipFiles << platform::fileNameBytes(zip);
    return job;
}

} // namespace

QString ZipTest::taskName()
{
    return QStringLiteral("Testing selected zip files...");
}

common::EngineWords testWords()
{
    common::EngineWords words;
    words.missingText =
        QStringLiteral("Orvanta Zip Test Module missing. Please re-install Harbel.");
    words.missingCaption = kErrorCaption;
    words.work = QStringLiteral("Testing the chosen zip files");
    words.engineName = QStringLiteral("test engine");
    return words;
}

// m_empty is judged on the path list itself, before any conversion.
ZipTest::ZipTest(common::EngineRun run, QStringList zipFiles)
    : EngineTask(taskName(), std::move(run), testJob(zipFiles), testWords()),
      m_empty(zipFiles.isEmpty())
{
}

// Outcomes are checked in order: no zip files, success, an engine that did not end by itself, then
// an engine that ended badly. For example, status Ended with signal 0 and exit code 2 gives the
// damage message naming exit code 2.
void ZipTest::run()
{
    if (m_empty) {
        showBox(QStringLiteral("Please select one or more items in zip file(s) to test."),
                kErrorCaption, platform::MsgIcon::Information);
        return;
    }
    const common::EngineOutcome outcome = runEngine();
    qCInfo(lcStudio).noquote() << displayName() << "ended; exit" << outcome.exitCode << "signal"
                               << outcome.signal;
    if (outcome.succeeded()) {
        showBox(QStringLiteral("Chosen files tested."), QStringLiteral("ZIP TEST"),
                platform::MsgIcon::Information);
        return;
    }
    if (outcome.status != common::EngineOutcome::Status::Ended) {
        // Any status other than Ended is reported by reportAll, not by a box built here.
        reportAll(outcome); // not started, no list file, or nothing that could be listed
        return;
    }
    // A nonzero signal wins over the exit code, so a stopped engine is never described as finding
    // damage.
    const QString why =
        outcome.signal ? QStringLiteral("The test engine was stopped (signal %1) before it ended: "
                                        "the chosen zip files were not all tested.")
                             .arg(outcome.signal)
                       : QStringLiteral("The test found damage, or could not test every chosen "
                                        "zip file (the test engine ended with exit code %1). Its "
                                        "messages name the zip files.")
                             .arg(outcome.exitCode);
    showBox(why, kErrorCaption, platform::MsgIcon::Warning);
}

} // namespace hb::studio
