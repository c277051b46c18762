// SPDX-License-Identifier: GPL-3.0-or-later
#include "engines/frame/tengineform.h"

#include "engines/frame/animationstrip.h"
#include "engines/frame/pathlabel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

namespace hb::engines {

TEngineForm::TEngineForm(const EngineFormLook &look, EngineController &controller,
                         std::function<int()> exitCode, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_controller(controller), m_exitCode(std::move(exitCode))
{
    setObjectName(QStringLiteral("TEngineForm"));
    setWindowTitle(look.caption);
    // The fixed size holds the child geometries below, which are placed by hand.
    setFixedSize(368, 136);

    aAnimation = new AnimationStrip(look.animation, look.frames, this);
    aAnimation->setObjectName(QStringLiteral("aAnimation"));
    aAnimation->setGeometry(8, 6, 272, 56);

    bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bCancel->setGeometry(288, 8, 72, 25);
    bPause = new QPushButton(QStringLiteral("Pause"), this);
    bPause->setObjectName(QStringLiteral("bPause"));
    bPause->setGeometry(288, 38, 72, 25);

    lUpper = new PathLabel(QLatin1Char('/'), this);
    lUpper->setObjectName(QStringLiteral("lUpper"));
    lUpper->setGeometry(8, 66, 352, 16);
    pbOverall = new QProgressBar(this);
    pbOverall->setObjectName(QStringLiteral("pbOverall"));
    pbOverall->setRange(0, 100);
    pbOverall->setTextVisible(false);
    pbOverall->setGeometry(8, 84, 352, 16);

    lLower = new PathLabel(QLatin1Char('/'), this);
    lLower->setObjectName(QStringLiteral("lLower"));
    QFont small = lLower->font();
    // The lower label's font is 85 percent of the default: 10 pt becomes 8.5 pt.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    lLower->setFont(small);
    lLower->setGeometry(8, 108, 224, 16);
    pbItem = new QProgressBar(this);
    pbItem->setObjectName(QStringLiteral("pbItem"));
    pbItem->setRange(0, 100);
    pbItem->setTextVisible(false);
    pbItem->setGeometry(240, 110, 120, 12);

    timer.setInterval(800);
    connect(&timer, &QTimer::timeout, this, &TEngineForm::tick);
    m_controller.setWhenDone(
        [this] { QMetaObject::invokeMethod(this, &TEngineForm::tick, Qt::QueuedConnection); });
    connect(bCancel, &QPushButton::clicked, this, [this] {
        m_controller.cancel();
        showState();
    });
    connect(bPause, &QPushButton::clicked, this, [this] {
        m_controller.togglePause();
        showState();
    });
}

TEngineForm::~TEngineForm()
{
    // Clearing the callback waits for a call in progress, so the worker cannot queue a tick to a
    // destroyed form.
    m_controller.setWhenDone({});
}

void TEngineForm::begin()
{
    // Without a primary screen, the window is shown where the system puts it.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    aAnimation->start();
    // The first tick starts the worker at once instead of after the first 800 ms.
    tick();
    timer.start();
}

void TEngineForm::tick()
{
    // After the exit, a queued tick and a timer tick may both still arrive; m_ending keeps exit
    // from being called twice.
    if (m_ending)
        return;
    const bool done = m_controller.tick();
    showState();
    if (done) {
        m_ending = true;
        timer.stop();
        aAnimation->stop();
        // Without an exitCode function, the program ends with 0.
        QCoreApplication::exit(m_exitCode ? m_exitCode() : 0);
    }
}

void TEngineForm::showState()
{
    const ProgressSnapshot s = m_controller.snapshot();
    pbOverall->setValue(s.overallPercent);
    pbItem->setValue(s.itemPercent);
    lUpper->setPath(s.upperText);
    lLower->setPath(s.lowerText);
    bCancel->setText(m_controller.cancelCaption());
    bCancel->setEnabled(m_controller.cancelEnabled());
    bPause->setText(m_controller.pauseCaption());
    bPause->setEnabled(m_controller.pauseEnabled());
    // The animation is started or stopped only when it differs from the controller's state: it
    // stops while paused and starts again on Resume.
    if (m_controller.animationRunning() != aAnimation->isRunning()) {
        if (m_controller.animationRunning())
            aAnimation->start();
        else
            aAnimation->stop();
    }
}

void TEngineForm::closeEvent(QCloseEvent *event)
{
    // Once ending or done, the window closes normally.
    if (m_ending || m_controller.isDone()) {
        event->accept();
        return;
    }
    // Closing while the worker runs stops it as "Cancel" does; the timer ends the program once
    // the worker has stopped.
    event->ignore();
    m_controller.closeRequested();
    showState();
}

} // namespace hb::engines
