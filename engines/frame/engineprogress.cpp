// SPDX-License-Identifier: GPL-3.0-or-later
#include "engines/frame/engineprogress.h"

#include "engines/frame/logging.h"

#include <algorithm>

namespace hb::engines {

void EngineProgress::setOverallPercent(int percent)
{
    // Out-of-range values are pinned, so 150 shows as 100 and -5 as 0; every call counts as a
    // change, even when the value stays the same.
    m_overall = std::clamp(percent, 0, 100);
    ++m_changes;
}

void EngineProgress::setItemPercent(int percent)
{
    m_item = std::clamp(percent, 0, 100);
    ++m_changes;
}

void EngineProgress::setUpperText(const QString &text)
{
    {
        // Only the texts need the mutex; the percents are atomics the window reads without it.
        std::lock_guard lock(m_mutex);
        m_upper = text;
    }
    ++m_changes;
}

void EngineProgress::setLowerText(const QString &text)
{
    {
        std::lock_guard lock(m_mutex);
        m_lower = text;
    }
    ++m_changes;
}

ProgressSnapshot EngineProgress::snapshot() const
{
    ProgressSnapshot s;
    s.overallPercent = m_overall.load();
    s.itemPercent = m_item.load();
    // The percents are loaded before the lock is taken, so only the two texts are read together
    // under it.
    std::lock_guard lock(m_mutex);
    s.upperText = m_upper;
    s.lowerText = m_lower;
    return s;
}

EngineController::EngineController(EngineProgress &progress, EngineBody body, int priority)
    : m_progress(progress), m_body(std::move(body)), m_priority(priority)
{
}

EngineController::~EngineController()
{
    if (m_worker.joinable()) {
        // Only reached when the program ends before the worker did (tests): stop it first.
        if (!m_progress.done.load()) {
            // Setting cancel and then resuming and cancelling the gate releases a worker that
            // waits at a pause, so the join below waits only for it to stop.
            m_progress.cancel = true;
            m_gate.resume();
            m_gate.cancel();
        }
        m_worker.join();
    }
}

bool EngineController::tick()
{
    if (m_progress.done.load())
        return true;
    // The start flag begins true and is swapped to false, so only the first tick creates the
    // worker; that tick still returns false.
    if (m_progress.start.exchange(false)) {
        m_worker = std::thread([this] {
            if (!hb::platform::setCurrentThreadPriority(m_priority))
                qCInfo(lcEngines) << "priority" << m_priority
                                  << "not granted; worker runs at normal";
            EngineControl control(m_progress, m_gate);
            m_body(control);
            // done is set before the callback runs, so a tick that whenDone queues already sees it
            // and returns true.
            m_progress.done = true;
            std::lock_guard lock(m_whenDoneMutex);
            if (m_whenDone)
                m_whenDone();
        });
    }
    return false;
}

void EngineController::setWhenDone(std::function<void()> whenDone)
{
    std::lock_guard lock(m_whenDoneMutex);
    m_whenDone = std::move(whenDone);
}

void EngineController::cancel()
{
    if (m_paused)
        return; // the button is disabled while paused
    m_progress.cancel = true;
    m_gate.cancel();
}

void EngineController::togglePause()
{
    if (!m_paused) {
        // A pause is refused once cancelling or done; resuming is always allowed.
        if (!pauseEnabled())
            return;
        m_paused = true;
        m_gate.pause();
    } else {
        m_paused = false;
        m_gate.resume();
    }
}

void EngineController::closeRequested()
{
    // The cancel flag is set before the gate opens (for good), so a paused worker stops at the
    // point where it waits instead of running on to the next one.
    m_progress.cancel = true;
    m_gate.cancel();
    // Clearing the paused state lets the captions and the animation show the cancel, since
    // cancel() itself is ignored while paused.
    m_paused = false;
}

QString EngineController::cancelCaption() const
{
    return isCancelling() ? QStringLiteral("Wait...") : QStringLiteral("Cancel");
}

QString EngineController::pauseCaption() const
{
    return m_paused ? QStringLiteral("Resume") : QStringLiteral("Pause");
}

} // namespace hb::engines
