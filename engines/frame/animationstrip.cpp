// SPDX-License-Identifier: GPL-3.0-or-later
#include "engines/frame/animationstrip.h"

#include <QPainter>

#include <algorithm>

namespace hb::engines {

// frames is raised to at least 1, so the width divisions in sizeHint and paintEvent never divide
// by zero.
AnimationStrip::AnimationStrip(const QString &picture, int frames, QWidget *parent)
    : QWidget(parent), m_strip(picture), m_frames(std::max(frames, 1))
{
    m_timer.setInterval(90);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Every 90 ms the frame index steps and wraps: with 4 frames it runs 0, 1, 2, 3, 0.
        m_frame = (m_frame + 1) % m_frames;
        update();
    });
}

void AnimationStrip::start()
{
    m_timer.start();
}

void AnimationStrip::stop()
{
    m_timer.stop();
}

QSize AnimationStrip::sizeHint() const
{
    return {m_strip.width() / m_frames, m_strip.height()};
}

void AnimationStrip::paintEvent(QPaintEvent *)
{
    if (m_strip.isNull())
        return;
    QPainter p(this);
    const int w = m_strip.width() / m_frames;
    // Copies only the slice of frame m_frame; with a 1088-pixel strip of 4 frames, w is 272 and
    // frame 2 covers x 544 to 815.
    p.drawPixmap(QPoint(0, 0), m_strip, QRect(m_frame * w, 0, w, m_strip.height()));
}

} // namespace hb::engines
