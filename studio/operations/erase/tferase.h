// SPDX-License-Identifier: GPL-3.0-or-later
// TfErase: the erase window ("Orvanta Erase"). It shows what is being done (EraseType), the
// current zip file (EraseName) and the current entry (EraseFileName), copied from the task's
// progress state by its timer (EraseTimer), with the delete animation (Animate1), the pin (Tack)
// and "Cancel" (gansel; taskwindow.h). Made on first use and kept; it also serves the clean-up of
// temporary files, with its own EraseType.
#pragma once

#include "studio/core/taskregistry.h"
#include "studio/operations/files/taskwindow.h"

class QLabel;

namespace hb::engines {
class AnimationStrip;
class PathLabel;
} // namespace hb::engines

namespace hb::studio {

class TfErase : public TaskWindow
{
public:
    explicit TfErase(QWidget *parent = nullptr);

    // Shows the window for a task's progress with EraseType = type.
    void begin(const QString &type, std::shared_ptr<engines::EngineProgress> progress);
    void tick() override;
    void finish() override;
    // Finishes when the task ends however it ends (a killed task's own calls do nothing), unless
    // the window shows another task's progress by then.
    void watch(const TaskHandle &task,
               const std::shared_ptr<engines::EngineProgress> &taskProgress);

    engines::PathLabel *EraseFileName = nullptr;
    QLabel *EraseType = nullptr;
    engines::PathLabel *EraseName = nullptr;
    engines::AnimationStrip *Animate1 = nullptr;
    QTimer &EraseTimer;
};

} // namespace hb::studio
