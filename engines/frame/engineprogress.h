// SPDX-License-Identifier: GPL-3.0-or-later
// What an engine's worker and its window share, and the worker thread with its pause gate.
//
// The worker and the library callbacks write the progress state; the window's timer reads it.
// Texts are exchanged under a lock, percents and flags are atomics. The worker is "suspended" by
// the pause gate: it and every thread the library uses for the same operation stop at their next
// progress point until Resume. Cancel sets the cancel flag and opens the gate for good, so the
// running library call stops at its next progress point and no further call starts.
#pragma once

#include "platform/threads.h"

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace hb::engines {

struct ProgressSnapshot
{
    int overallPercent = 0;
    int itemPercent = 0;
    QString upperText; // the path label above the overall bar
    QString lowerText; // the small label beside the item bar
};

class EngineProgress
{
public:
    void setOverallPercent(int percent);
    void setItemPercent(int percent);
    void setUpperText(const QString &text);
    void setLowerText(const QString &text);
    ProgressSnapshot snapshot() const;
    // Counts every change; lets tests see whether the worker still moves.
    quint64 changes() const { return m_changes.load(); }

    std::atomic<bool> cancel{false};
    std::atomic<bool> start{true};
    std::atomic<bool> done{false};

private:
    mutable std::mutex m_mutex;
    QString m_upper, m_lower;
    std::atomic<int> m_overall{0}, m_item{0};
    std::atomic<quint64> m_changes{0};
};

// What the worker body sees.
class EngineControl
{
public:
    EngineControl(EngineProgress &progress, hb::platform::PauseGate &gate)
        : progress(progress), gate(gate)
    {
    }
    bool cancelled() const { return progress.cancel.load(); }
    // A progress point of the worker itself: waits while paused; false once cancelled.
    bool pass() { return gate.pass() && !cancelled(); }

    EngineProgress &progress;
    hb::platform::PauseGate &gate;
};

using EngineBody = std::function<void(EngineControl &control)>;

// The window's side of an engine, without the window: the timer tick, the buttons and the close
// request, as plain state the form shows.
class EngineController
{
public:
    // body runs on the worker thread at the given priority (0..6, other values normal); when it
    // returns the done flag is set.
    EngineController(EngineProgress &progress, EngineBody body, int priority);
    ~EngineController(); // waits for the worker
    EngineController(const EngineController &) = delete;
    EngineController &operator=(const EngineController &) = delete;

    // One timer tick: starts the worker at the first; true once the done flag is set (the
    // program ends then).
    bool tick();
    ProgressSnapshot snapshot() const { return m_progress.snapshot(); }

    // "Cancel": sets the cancel flag; the button turns into a disabled "Wait...".
    void cancel();
    // "Pause" / "Resume".
    void togglePause();
    // The window is closed while the worker runs: the run is cancelled; a paused worker leaves
    // the gate it waits at as cancelled, without doing more work.
    void closeRequested();

    bool isPaused() const { return m_paused; }
    bool isCancelling() const { return m_progress.cancel.load(); }
    bool isDone() const { return m_progress.done.load(); }
    QString cancelCaption() const;
    bool cancelEnabled() const { return !m_paused && !isCancelling(); }
    QString pauseCaption() const;
    // Once cancelling there is nothing left to pause.
    bool pauseEnabled() const { return !isCancelling() && !isDone(); }
    bool animationRunning() const { return !m_paused && !isDone(); }

    hb::platform::PauseGate &gate() { return m_gate; }

    // Called on the worker thread right after the done flag is set, so the window can tick at
    // once instead of at its next timer tick; empty: nothing is called. Setting it waits for a
    // call in progress, so after setWhenDone({}) no call runs or starts.
    void setWhenDone(std::function<void()> whenDone);

private:
    EngineProgress &m_progress;
    EngineBody m_body;
    int m_priority;
    hb::platform::PauseGate m_gate;
    std::thread m_worker;
    std::mutex m_whenDoneMutex;
    std::function<void()> m_whenDone;
    bool m_paused = false;
};

} // namespace hb::engines
