// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/erase/tferase.h"

#include "engines/frame/animationstrip.h"
#include "engines/frame/pathlabel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace hb::studio {

namespace {
// The delete animation (pictures/mkdelete.py): twelve frames side by side, as the engines' are.
constexpr int kFrames = 12;
} // namespace

TfErase::TfErase(QWidget *parent)
    : TaskWindow(parent, QStringLiteral("TfErase"), QStringLiteral("Orvanta Erase")),
      EraseTimer(timer())
{
    // EraseTimer is a reference to the base window's timer, so the name addresses the very timer
    // TaskWindow runs.
    EraseTimer.setObjectName(QStringLiteral("EraseTimer"));
    auto *layout = new QVBoxLayout(this);
    // The animation strip takes kFrames frames from the resource picture and is centred across the
    // window.
    Animate1 = new engines::AnimationStrip(QStringLiteral(":/erase/delete.png"), kFrames, this);
    Animate1->setObjectName(QStringLiteral("Animate1"));
    layout->addWidget(Animate1, 0, Qt::AlignHCenter);
    EraseType = new QLabel(this);
    EraseType->setObjectName(QStringLiteral("EraseType"));
    layout->addWidget(EraseType);
    EraseName = new engines::PathLabel(u'/', this);
    EraseName->setObjectName(QStringLiteral("EraseName"));
    layout->addWidget(EraseName);
    EraseFileName = new engines::PathLabel(u'/', this);
    EraseFileName->setObjectName(QStringLiteral("EraseFileName"));
    layout->addWidget(EraseFileName);
    addButtons(layout);
    // The width is fixed, so long zip or entry paths do not widen the window.
    setFixedWidth(360);
}

void TfErase::begin(const QString &type, std::shared_ptr<engines::EngineProgress> progress)
{
    EraseType->setText(type);
    // Both path labels are emptied so the previous task's zip file and entry do not show before
    // the first tick.
    EraseName->setPath(QString());
    EraseFileName->setPath(QString());
    beginWith(std::move(progress));
    // The progress state is handed to the base before the animation starts.
    Animate1->start();
}

void TfErase::finish()
{
    // The animation is stopped before the base window's own finish runs.
    Animate1->stop();
    TaskWindow::finish();
}

void TfErase::tick()
{
    // With no progress state (before any begin) a tick leaves the labels as they are.
    if (!progress())
        return;
    // One snapshot is read, so the zip file and the entry shown come from the same reading of the
    // shared state.
    const engines::ProgressSnapshot s = progress()->snapshot();
    EraseName->setPath(s.upperText);
    EraseFileName->setPath(statusText(s.lowerText));
}

void TfErase::watch(const TaskHandle &task,
                    const std::shared_ptr<engines::EngineProgress> &taskProgress)
{
    // The window is held by QPointer and the progress by weak_ptr, so the observer keeps neither
    // alive and can tell when either is gone.
    QPointer<TfErase> self(this);
    std::weak_ptr<engines::EngineProgress> watched = taskProgress;
    task->setEndObserver([self, watched](TaskEnd) {
        // Queued on qApp, the finish runs later in the application's thread, whatever thread
        // reports the end.
        QMetaObject::invokeMethod(
            qApp,
            [self, watched] {
                const auto shown = watched.lock();
                // It finishes only if the window and the task's progress still exist and the
                // window still shows that progress; a later begin replaces progress(), so an
                // earlier task's end leaves the newer display up.
                if (self && shown && self->progress() == shown)
                    self->finish();
            },
            Qt::QueuedConnection);
    });
}

} // namespace hb::studio
