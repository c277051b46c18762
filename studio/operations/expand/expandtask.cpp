// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/expand/expandtask.h"

#include "studio/core/studiologging.h"

namespace hb::studio {

// The fixed title the base task is given at construction; being static, it can be read without an
// Expand object.
QString Expand::taskName()
{
    return QStringLiteral("Decompressing selected files...");
}

// Fills the texts the base task uses for this engine: the box shown when the engine is missing,
// the work in hand and the engine's name; any other fields keep their defaults.
common::EngineWords expandWords()
{
    common::EngineWords words;
    words.missingText = QStringLiteral("Orvanta Unzip Module missing. Please re-install Harbel.");
    words.missingCaption = QStringLiteral("UNZIP Error");
    words.work = QStringLiteral("Decompressing the chosen files");
    words.engineName = QStringLiteral("decompression engine");
    return words;
}

Expand::Expand(common::EngineRun run, common::ExtractJob job)
    : EngineTask(taskName(), std::move(run), std::move(job), expandWords())
{
}

void Expand::run()
{
    // Nothing in the model changes here, so after the engine's own reporting only what it could
    // not tell (per reportUntold) is shown, and the exit code and signal are logged.
    const common::EngineOutcome outcome = runEngine();
    reportUntold(outcome);
    qCInfo(lcStudio).noquote() << displayName() << "ended; exit" << outcome.exitCode << "signal"
                               << outcome.signal;
}

} // namespace hb::studio
