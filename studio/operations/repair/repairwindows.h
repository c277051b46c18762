// SPDX-License-Identifier: GPL-3.0-or-later
// The repair wizard and its progress window with the runner, in both places they live: inside the
// Studio (the wizard modal over the main window; after a repair it closes and the zip file is read
// again where it is open, or opened when the option "Always refresh favorite zip folders after
// changes." is on) and as the whole program in repair mode (the wizard is the main window; "Close"
// ends the program, and so does a repair that is complete, after its message).
#pragma once

#include "studio/operations/repair/repair.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace hb::studio {

class Neighborhood;
class Operation;
class TfRepair;
class TrWizard;

class RepairWindows
{
public:
    enum class Mode { Studio, Program };

    // owner: the main window in the Studio (the windows are its children), none in repair mode.
    RepairWindows(Mode mode, QStringList libraryFolders, QWidget *owner = nullptr);
    ~RepairWindows();

    // The wizard and the progress window, made on first use.
    TrWizard *wizard();
    TfRepair *progressWindow();
    RepairRunner &runner() { return m_runner; }

    // Shows the wizard on its page "Intro", with target in rtRepair unless target is empty.
    void showWizard(const QString &target);
    // The main window's command (Studio mode).
    std::unique_ptr<Operation> command();

    // Studio mode: the model whose zip files a repair reads again, the option, and what
    // re-computes the main window's enabled commands.
    Neighborhood *model = nullptr;
    std::function<bool()> refreshAfterChanges;
    std::function<void()> commandsChanged;
    // Repair mode: ends the program.
    std::function<void()> endProgram;

private:
    void finished(const RepairOutcome &outcome);
    void runningChanged();
    void close();

    Mode m_mode;
    QWidget *m_owner;
    RepairRunner m_runner;
    QPointer<TrWizard> m_wizard;
    QPointer<TfRepair> m_progress;
};

} // namespace hb::studio
