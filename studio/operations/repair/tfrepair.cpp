// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/repair/tfrepair.h"

#include "engines/frame/animationstrip.h"
#include "engines/frame/pathlabel.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace hb::studio {

namespace {
// The engines' animations: twelve frames side by side.
constexpr int kFrames = 12;
} // namespace

// RepairTimer is a reference, so it has to be bound to the task window's timer() in the
// initializer list; the body can only name it.
TfRepair::TfRepair(QWidget *parent)
    : TaskWindow(parent, QStringLiteral("TfRepair"), QStringLiteral("Orvanta Repair")),
      RepairTimer(timer())
{
    RepairTimer.setObjectName(QStringLiteral("RepairTimer"));
    auto *layout = new QVBoxLayout(this);
    avi = new QStackedWidget(this);
    avi->setObjectName(QStringLiteral("avi"));
    // Both strips cut the same number of frames (kFrames) from their images; aviFind is added
    // first, so it is page 0 and aviCopy page 1.
    aviCopy = new engines::AnimationStrip(QStringLiteral(":/engines/copy.png"), kFrames, avi);
    aviFind = new engines::AnimationStrip(QStringLiteral(":/engines/find.png"), kFrames, avi);
    avi->addWidget(aviFind);
    avi->addWidget(aviCopy);
    // The stack takes one fixed size from the copy strip, so switching strips leaves the layout
    // where it is.
    avi->setFixedSize(aviCopy->sizeHint());
    layout->addWidget(avi, 0, Qt::AlignHCenter);
    Label1 = new QLabel(QStringLiteral("Trying to repair zip file, please wait..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(Label1);
    RepairStat = new engines::PathLabel(u'/', this);
    RepairStat->setObjectName(QStringLiteral("RepairStat"));
    layout->addWidget(RepairStat);
    RepairName = new engines::PathLabel(u'/', this);
    RepairName->setObjectName(QStringLiteral("RepairName"));
    layout->addWidget(RepairName);
    addButtons(layout);
    setFixedWidth(360);
}

// Every showing starts on the find animation: setCopying(false) stops the copy strip before
// beginWith hands over the repair's shared progress.
void TfRepair::begin(std::shared_ptr<engines::EngineProgress> progress)
{
    setCopying(false);
    beginWith(std::move(progress));
}

// Called on each timer tick. It does nothing until begin has given a progress. Each tick reads one
// snapshot: the lower text passes through statusText into RepairStat, and the upper text goes
// straight to RepairName.
void TfRepair::tick()
{
    if (!progress())
        return;
    const engines::ProgressSnapshot s = progress()->snapshot();
    RepairStat->setPath(statusText(s.lowerText));
    RepairName->setPath(s.upperText);
}

// Both strips are stopped, whichever one is showing, before the task window's own finish runs.
void TfRepair::finish()
{
    aviCopy->stop();
    aviFind->stop();
    TaskWindow::finish();
}

// Only one strip animates at a time. For example, setCopying(true) stops aviFind, shows aviCopy
// and then starts it.
void TfRepair::setCopying(bool copying)
{
    engines::AnimationStrip *on = copying ? aviCopy : aviFind;
    engines::AnimationStrip *off = copying ? aviFind : aviCopy;
    off->stop();
    avi->setCurrentWidget(on);
    on->start();
}

} // namespace hb::studio
