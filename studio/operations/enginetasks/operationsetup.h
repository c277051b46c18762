// SPDX-License-Identifier: GPL-3.0-or-later
// What the operations that start engines need of the Studio beyond the StudioContext: its own
// folder (list files, "dlg_exp.hbs"), the engine values read at start, and the options and view
// settings they follow, read at the moment they are used.
#pragma once

#include "common/enginerun.h"
#include "common/productkey.h"
#include "studio/core/studiooptions.h"

#include <QString>

#include <functional>

namespace hb::studio {

struct OperationSetup
{
    QString studioFolder;              // ends with "/"
    common::EngineValues engines;      // as read at start (see withOwnEngines)
    std::function<StepSavers()> steps; // the step savers in force; none: all off
    std::function<int()> sortKey;      // the contents view's sort key (1..4; 0 none chosen)
    std::function<int()> viewStyle;    // the contents view's style (1..4; 0 none chosen)

    StepSavers currentSteps() const { return steps ? steps() : StepSavers{}; }
};

// The engine values with every empty value taken from the installation at studioFolder: a Studio
// started before any registration (a fresh copy, a test) still finds its own engines. A value
// the registry holds is never replaced.
common::EngineValues withOwnEngines(const common::EngineValues &read, const QString &studioFolder);

// The run of one engine from a task: its program and settings file, list files in the Studio's
// folder, the caption of the box that names entries left out.
common::EngineRun engineRun(const QString &program, const QString &settingsFile,
                            const QString &studioFolder, const QString &caption);

} // namespace hb::studio
