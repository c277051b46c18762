// SPDX-License-Identifier: GPL-3.0-or-later
// What the erase and repair windows share: a worker's progress state shown by a timer with the
// default interval, the pin (Tack) that toggles whether the window stays above the others (it
// starts on top), and "Cancel" (gansel), which turns into a greyed "Wait..." and sets the cancel
// flag; closing the window while a worker runs does the same. The window is hidden by its owner
// when the worker ends.
#pragma once

#include "engines/frame/engineprogress.h"

#include <QDialog>
#include <QTimer>

#include <memory>

class QBoxLayout;
class QPushButton;
class QToolButton;

namespace hb::studio {

class TaskWindow : public QDialog
{
public:
    QToolButton *Tack = nullptr;
    QPushButton *gansel = nullptr;

    // Shows the window for a worker's progress ("Cancel" again, centred on its owner the first
    // time) and starts the timer.
    void beginWith(std::shared_ptr<engines::EngineProgress> progress);
    // Stops the timer and hides the window.
    virtual void finish();
    // The timer's step: the progress state into the labels.
    virtual void tick() = 0;

    const std::shared_ptr<engines::EngineProgress> &progress() const { return m_progress; }

    // A status for a label shortened from the left: a lock wait ("Waiting: " + the zip path,
    // which the window shows in a label of its own) would lose its first word there, so it is
    // shown as a short text of its own; anything else is returned as it is.
    static QString statusText(const QString &status);
    QTimer &timer() { return m_timer; }

protected:
    TaskWindow(QWidget *parent, const QString &objectName, const QString &caption);
    // The row with the pin and "Cancel", at the end of layout.
    void addButtons(QBoxLayout *layout);
    void closeEvent(QCloseEvent *event) override;

private:
    void cancel();
    void setOnTop(bool onTop);

    QTimer m_timer;
    std::shared_ptr<engines::EngineProgress> m_progress;
};

} // namespace hb::studio
