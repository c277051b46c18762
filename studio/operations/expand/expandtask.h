// SPDX-License-Identifier: GPL-3.0-or-later
// Expand: the task that runs the decompression engine on an expand job ("Decompressing selected
// files..."). Nothing in the Zip Neighborhood changes, so there is no follow-up; the engine shows
// its own progress and errors, and what it cannot tell (it did not start, it was stopped by a
// signal) is told here.
#pragma once

#include "studio/operations/enginetasks/enginetask.h"

namespace hb::studio {

class Expand : public EngineTask
{
public:
    Expand(common::EngineRun run, common::ExtractJob job);
    static QString taskName();

protected:
    void run() override;
};

common::EngineWords expandWords();

} // namespace hb::studio
