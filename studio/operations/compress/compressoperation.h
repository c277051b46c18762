// SPDX-License-Identifier: GPL-3.0-or-later
// CompressOperation: "Create Zip", "Add to Zip", a drop on the contents list and the compress
// wizard's steps, without a window (TcWizard shows the wizard this holds).
//
// The target comes from the save dialog (a new zip), from the zip file the selected node lies in
// ("Add to Zip"; a structural node is refused with a box), or from a drop (its lists replace the
// wizard's). When the last "Next" reaches step 5 the job is taken from the wizard and a Compress
// task runs it with the user's compression settings; the task copies everything it needs.
#pragma once

#include "studio/operations/compress/compresstask.h"
#include "studio/operations/compress/compresswizard.h"
#include "studio/operations/enginetasks/operationsetup.h"
#include "studio/operations/enginetasks/taskkeeper.h"
#include "studio/operations/operation.h"

#include <functional>

class QObject;

namespace hb::studio {

class Neighborhood;

class CompressOperation
{
public:
    explicit CompressOperation(OperationSetup setup) : m_setup(std::move(setup)) {}

    CompressWizard &wizard() { return m_wizard; }
    const OperationSetup &setup() const { return m_setup; }

    // "Create Zip": the save dialog; false when it was cancelled.
    bool chooseNewZip(QObject *dialogParent);
    // "Add to Zip": the zip file of the selected node; false, after the box, when a structural
    // node (or none) is selected.
    bool chooseSelectedZip(const Neighborhood &model);
    // A drop on the contents list: its target and lists.
    void takeDrop(const CompressDrop &drop);

    // Showing the wizard: the step options as they are now, step 1 forward.
    void begin();

    enum class NextResult {
        Moved,             // the wizard shows another step
        Started,           // step 5: the task runs, the wizard hides
        NothingToCompress, // step 5 with three empty lists: a box said so, the wizard stays on 4
    };
    NextResult next(Neighborhood *model);

    // "Compression Settings...": the preferences editor on the user's settings, not waited for;
    // a failure to start is not reported.
    void startSettingsEditor() const;

    // Starts the task; tests replace it.
    std::function<void(Compress::Setup)> startTask;
    // The tasks this operation started that have not ended yet.
    int runningTasks() { return m_tasks.running(); }

private:
    OperationSetup m_setup;
    CompressWizard m_wizard;
    TaskKeeper m_tasks; // stopped before the model goes
};

} // namespace hb::studio
