// SPDX-License-Identifier: GPL-3.0-or-later
// The window every engine shows while it works: an animation, the upper path label over the
// overall progress bar, the small lower label beside the item bar, "Cancel" and "Pause", and the
// 800 ms timer that shows the shared progress state, starts the worker and ends the program. The
// worker's end runs a tick at once (queued to the window's thread), so the program ends as soon
// as the work is done rather than at the next timer tick.
// Everything it decides is in EngineController; the form only shows it.
#pragma once

#include "engines/frame/engineprogress.h"

#include <QTimer>
#include <QWidget>

#include <functional>

class QProgressBar;
class QPushButton;

namespace hb::engines {

class AnimationStrip;
class PathLabel;

struct EngineFormLook
{
    QString caption;   // "Orvanta Zip", "Orvanta Zip Test", "Orvanta Unzip"
    QString animation; // a resource with the frames side by side
    int frames = 1;
};

class TEngineForm : public QWidget
{
public:
    // exitCode is asked once the done flag is set.
    TEngineForm(const EngineFormLook &look, EngineController &controller,
                std::function<int()> exitCode = {}, QWidget *parent = nullptr);
    ~TEngineForm() override;

    // Centres the window, shows it, runs one tick at once and starts the timer.
    void begin();
    // One timer tick (also what the timer runs).
    void tick();

    QPushButton *bCancel = nullptr;
    QPushButton *bPause = nullptr;
    QProgressBar *pbOverall = nullptr;
    QProgressBar *pbItem = nullptr;
    PathLabel *lUpper = nullptr;
    PathLabel *lLower = nullptr;
    AnimationStrip *aAnimation = nullptr;
    QTimer timer;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showState();
    EngineController &m_controller;
    std::function<int()> m_exitCode;
    bool m_ending = false;
};

} // namespace hb::engines
