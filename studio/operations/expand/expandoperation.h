// SPDX-License-Identifier: GPL-3.0-or-later
// ExpandOperation: "Unzip" and the expand wizard's "Expand", without a window.
//
// Opening asks the model for the open zip files that hold chosen items; with none the user is
// told and the wizard stays closed. "Expand" checks and makes the target (refusing it before any
// engine starts), remembers it in "dlg_exp.hbs", lets every open zip file that changed on disk be
// read again (the chosen items that still exist stay chosen; those that are gone are named in one
// box), builds the job from what is chosen then, and starts an Expand task with it.
#pragma once

#include "studio/operations/enginetasks/operationsetup.h"
#include "studio/operations/enginetasks/taskkeeper.h"
#include "studio/operations/expand/expandrequest.h"

#include <functional>

namespace hb::studio {

class Neighborhood;

class ExpandOperation
{
public:
    explicit ExpandOperation(OperationSetup setup) : m_setup(std::move(setup)) {}

    // The check made when the wizard is opened; false (after the box) when nothing is chosen.
    bool mayOpen(const Neighborhood &model) const;

    // "Expand" with the typed target. False when the target was refused (the box has been shown
    // and the wizard stays); true when the expansion was taken on (the wizard hides). started, if
    // given, hears the job when its task starts (after the readings of changed zip files).
    bool expand(Neighborhood &model, const QString &typedTarget,
                std::function<void(const common::ExtractJob &)> started = {});

    QString lastTarget() const { return readLastTarget(m_setup.studioFolder); }
    const OperationSetup &setup() const { return m_setup; }
    // Starts the task; tests replace it.
    std::function<void(const common::ExtractJob &)> startTask;
    // The tasks this operation started that have not ended yet.
    int runningTasks() { return m_tasks.running(); }

private:
    void startExpand(const common::ExtractJob &job);

    OperationSetup m_setup;
    TaskKeeper m_tasks;
};

} // namespace hb::studio
