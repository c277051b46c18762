// SPDX-License-Identifier: GPL-3.0-or-later
// TfRepair: the repair's progress window ("Orvanta Repair", on top at start): "Trying to repair
// zip file, please wait...", the status (RepairStat) and the target (RepairName) copied from the
// repair's shared state by its timer (RepairTimer), the copy or find animation (avi), the pin
// (Tack) and "Cancel" (gansel; taskwindow.h).
#pragma once

#include "studio/operations/files/taskwindow.h"

class QLabel;
class QStackedWidget;

namespace hb::engines {
class AnimationStrip;
class PathLabel;
} // namespace hb::engines

namespace hb::studio {

class TfRepair : public TaskWindow
{
public:
    explicit TfRepair(QWidget *parent = nullptr);

    // Shows the window for a repair's shared state, with the find animation.
    void begin(std::shared_ptr<engines::EngineProgress> progress);
    void tick() override;
    void finish() override;
    // The copy animation (a safe copy is being made) or the find animation.
    void setCopying(bool copying);

    QLabel *Label1 = nullptr;
    engines::PathLabel *RepairStat = nullptr;
    engines::PathLabel *RepairName = nullptr;
    QStackedWidget *avi = nullptr;
    engines::AnimationStrip *aviCopy = nullptr;
    engines::AnimationStrip *aviFind = nullptr;
    QTimer &RepairTimer;
};

} // namespace hb::studio
