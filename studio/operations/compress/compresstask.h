// SPDX-License-Identifier: GPL-3.0-or-later
// Compress: the task that runs the compression engine on one job ("Compressing: " + the zip).
//
// When the engine has ended, the follow-up runs on the user-interface thread by path, never
// through a node kept across the run: a new zip file is opened when "Open newly created zip
// files right after compression." was on (or refreshed when it is open already); the zip chosen
// in the tree is read again when it is still open (a zip closed meanwhile is simply not
// refreshed). When no zip file exists after the run (the engine failed or was cancelled before it
// made one), nothing is opened, so no "Error reading file" follows the engine's own boxes.
#pragma once

#include "studio/operations/compress/compresswizard.h"
#include "studio/operations/enginetasks/enginetask.h"

#include <functional>

namespace hb::studio {

class Neighborhood;

class Compress : public EngineTask
{
public:
    struct Setup
    {
        CompressTarget target;
        common::CompressJob job;
        bool openNewZip = false; // "Open newly created zip files right after compression."
        common::EngineRun run;
        // The model the follow-up reaches through a synchronous call; none: no follow-up.
        std::function<Neighborhood *()> model;
    };
    explicit Compress(Setup setup);

    static QString taskName(const QString &zipPath);

    // What the follow-up did, for logs and tests.
    enum class FollowUp { None, Opened, Refreshed };

protected:
    void run() override;

private:
    FollowUp followUp(const common::EngineOutcome &outcome);

    Setup m_setup;
};

common::EngineWords compressWords(const QString &zipPath);

} // namespace hb::studio
