// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/files/taskwindow.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QPushButton>
#include <QToolButton>

namespace hb::studio {

// The window starts on top, which matches the pin that addButtons creates checked. The timer is
// only connected here; beginWith starts it.
TaskWindow::TaskWindow(QWidget *parent, const QString &objectName, const QString &caption)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    m_timer.setInterval(1000); // the default interval
    // The lambda calls the virtual tick only on each timeout, when the derived window is fully
    // built.
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
}

// Must run before beginWith, cancel or a close while a worker runs, because all of them use gansel
// without a null check.
void TaskWindow::addButtons(QBoxLayout *layout)
{
    auto *buttons = new QHBoxLayout;
    Tack = new QToolButton(this);
    Tack->setObjectName(QStringLiteral("Tack"));
    Tack->setText(QStringLiteral("Pin"));
    Tack->setToolTip(QStringLiteral("Keep this window above the others"));
    Tack->setCheckable(true);
    // Checked to match the on-top hint given in the constructor; toggled is connected afterwards,
    // so this does not call setOnTop.
    Tack->setChecked(true);
    buttons->addWidget(Tack);
    buttons->addStretch();
    gansel = new QPushButton(QStringLiteral("Cancel"), this);
    gansel->setObjectName(QStringLiteral("gansel"));
    gansel->setAutoDefault(false);
    buttons->addWidget(gansel);
    layout->addLayout(buttons);
    connect(gansel, &QPushButton::clicked, this, &TaskWindow::cancel);
    connect(Tack, &QToolButton::toggled, this, &TaskWindow::setOnTop);
}

void TaskWindow::beginWith(std::shared_ptr<engines::EngineProgress> progress)
{
    m_progress = std::move(progress);
    // Undoes what cancel left from an earlier run ("Wait..." and disabled).
    gansel->setText(QStringLiteral("Cancel"));
    gansel->setEnabled(true);
    // Centred only when it was hidden, so a window the user moved keeps its place across runs that
    // follow one another.
    if (!isVisible()) {
        show();
        if (QWidget *owner = parentWidget())
            move(owner->geometry().center() - rect().center());
    }
    m_timer.start();
    // An immediate tick fills the labels before the first timeout.
    tick();
}

void TaskWindow::finish()
{
    // The last tick shows the final state while m_progress is still set.
    tick();
    m_timer.stop();
    // Once reset, closeEvent lets the window close again and cancel no longer touches that
    // worker's flag.
    m_progress.reset();
    hide();
}

void TaskWindow::cancel()
{
    gansel->setText(QStringLiteral("Wait..."));
    gansel->setEnabled(false);
    if (m_progress)
        m_progress->cancel = true;
}

QString TaskWindow::statusText(const QString &status)
{
    static const QString waiting = QStringLiteral("Waiting: ");
    // For example, "Waiting: /x/a.zip" becomes "Waiting: another program is writing the zip file";
    // a status without that prefix comes back unchanged.
    return status.startsWith(waiting)
               ? waiting + QStringLiteral("another program is writing the zip file")
               : status;
}

void TaskWindow::closeEvent(QCloseEvent *event)
{
    // While a worker runs, a close is refused and turned into a cancel; finish hides the window
    // later.
    if (m_progress) {
        event->ignore();
        cancel();
        return;
    }
    QDialog::closeEvent(event);
}

void TaskWindow::setOnTop(bool onTop)
{
    const bool shown = isVisible();
    // In Qt, changing a window flag hides a visible widget, so it is shown again.
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (shown)
        show();
}

} // namespace hb::studio
