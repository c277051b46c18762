// SPDX-License-Identifier: GPL-3.0-or-later
// ZipTest: the task that runs the test engine over the chosen zip files ("Testing selected zip
// files..."). The zip list is built by the command on the user-interface thread before the task
// starts (the task works on its copy). With no zip file the task says so and starts nothing.
//
// The end is told as it was: "Chosen files tested." only when the engine ran and ended by itself
// with exit code 0; when it reported damage or a failure (exit code 2), was refused (1) or was
// stopped by a signal, the box names that instead, since the files were then not all found sound.
#pragma once

#include "studio/operations/enginetasks/enginetask.h"

namespace hb::studio {

class ZipTest : public EngineTask
{
public:
    ZipTest(common::EngineRun run, QStringList zipFiles);
    static QString taskName();

protected:
    void run() override;

private:
    bool m_empty = false;
};

common::EngineWords testWords();

} // namespace hb::studio
