// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/repair/repairwindows.h"

#include "studio/core/neighborhood.h"
#include "studio/operations/repair/repaircommand.h"
#include "studio/operations/repair/tfrepair.h"
#include "studio/operations/repair/trwizard.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace hb::studio {

// Each hook drives a window on the user-interface thread, because the repair calls every hook
// through synchronize or a queued call.
RepairWindows::RepairWindows(Mode mode, QStringList libraryFolders, QWidget *owner)
    : m_mode(mode), m_owner(owner), m_runner(std::move(libraryFolders))
{
    m_runner.hooks.showProgress = [this] { progressWindow()->begin(m_runner.progress()); };
    m_runner.hooks.copyAnimation = [this](bool copying) { progressWindow()->setCopying(copying); };
    m_runner.hooks.hideProgress = [this] { progressWindow()->finish(); };
    m_runner.hooks.finished = [this](const RepairOutcome &outcome) { finished(outcome); };
    m_runner.hooks.runningChanged = [this] { runningChanged(); };
}

// The hooks are cleared before the windows go, so a running repair's calls no longer reach them.
RepairWindows::~RepairWindows()
{
    // A repair still running ends with the program; its calls must not reach the windows.
    m_runner.hooks = {};
    // With an owner, Qt's parent ownership deletes the windows; without one, they are deleted
    // here.
    if (!m_owner) {
        delete m_progress;
        delete m_wizard;
    }
}

TrWizard *RepairWindows::wizard()
{
    // The wizard is made on first use; in Studio mode it is application-modal.
    if (!m_wizard) {
        m_wizard = new TrWizard(m_owner);
        // Each press of Repair starts a repair with the wizard's current settings;
        // RepairRunner::start refuses while one is already running.
        m_wizard->onRepair = [this] { m_runner.start(m_wizard->settings()); };
        m_wizard->onClose = [this] { close(); };
        if (m_mode == Mode::Studio)
            m_wizard->setWindowModality(Qt::ApplicationModal);
    }
    return m_wizard;
}

TfRepair *RepairWindows::progressWindow()
{
    // A child of the wizard, so that it stays usable while the wizard is modal.
    if (!m_progress)
        m_progress = new TfRepair(wizard());
    return m_progress;
}

void RepairWindows::showWizard(const QString &target)
{
    TrWizard *w = wizard();
    // An empty target keeps whatever path the wizard already shows.
    if (!target.isEmpty())
        w->rtRepair->setText(target);
    w->showIntro();
    runningChanged();
    // The wizard is centred only when it is being shown; an already visible wizard is just raised,
    // so it stays where it is.
    if (!w->isVisible()) {
        w->show();
        // Centred on the screen.
        if (const QScreen *screen = w->screen())
            w->move(screen->availableGeometry().center() - w->rect().center());
    }
    w->raise();
    w->activateWindow();
}

std::unique_ptr<Operation> RepairWindows::command()
{
    return std::make_unique<RepairCommand>(m_runner,
                                           [this](const QString &target) { showWizard(target); });
}

void RepairWindows::close()
{
    // In Program mode the wizard is the whole program, so closing it ends the program.
    if (m_mode == Mode::Program) {
        if (endProgram)
            endProgram();
        return;
    }
    wizard()->hide();
}

void RepairWindows::finished(const RepairOutcome &outcome)
{
    // A failed or cancelled repair keeps the wizard, so that another method can be tried.
    if (outcome.kind != RepairOutcome::Repaired)
        return;
    if (m_mode == Mode::Program) {
        if (endProgram)
            endProgram();
        return;
    }
    wizard()->hide();
    if (!model)
        return;
    // A zip the model holds, or is still reading, is refreshed; any other zip is opened only when
    // refreshAfterChanges answers true.
    if (model->FindZip(outcome.target) || model->pendingReads().contains(outcome.target))
        model->refreshOrOpen(outcome.target);
    else if (refreshAfterChanges && refreshAfterChanges())
        model->OpenZip(outcome.target, nullptr);
}

void RepairWindows::runningChanged()
{
    // The button is greyed while a repair runs; commandsChanged lets the command's enabled state,
    // which reads running(), be asked again.
    if (m_wizard)
        m_wizard->ToolbarButton977->setEnabled(!m_runner.running());
    if (commandsChanged)
        commandsChanged();
}

} // namespace hb::studio
