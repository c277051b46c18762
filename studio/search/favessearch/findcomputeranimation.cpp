// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/search/favessearch/findcomputeranimation.h"

#include <QPainter>

#include <cmath>

namespace hb::studio {

namespace {
// One full circle of the magnifier takes 16 ticks; at 110 ms each, that is 1.76 s.
constexpr int kFrames = 16;
} // namespace

void drawMagnifier(QPainter &p, QPointF centre, const QColor &handle)
{
    p.setPen(QPen(handle, 3));
    // The handle is drawn first and begins inside the radius-8 lens, so the lens covers its inner
    // end.
    p.drawLine(centre + QPointF(6, 6), centre + QPointF(14, 14));
    // Alpha 155 leaves the lens translucent, so the screen shows through it.
    p.setBrush(QColor(0xb0, 0xd4, 0xf8, 155));
    p.setPen(QPen(QColor(0x30, 0x30, 0x60), 2));
    p.drawEllipse(centre, 8, 8);
}

FindComputerAnimation::FindComputerAnimation(QWidget *parent) : QWidget(parent)
{
    setFixedSize(80, 56);
    m_timer.setInterval(110);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Wraps from 15 back to 0.
        m_frame = (m_frame + 1) % kFrames;
        update();
    });
}

void FindComputerAnimation::showEvent(QShowEvent *)
{
    // The timer runs only while the widget is shown; hideEvent stops it.
    m_timer.start();
}

void FindComputerAnimation::hideEvent(QHideEvent *)
{
    m_timer.stop();
}

void FindComputerAnimation::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The computer: a screen on a stand, and a box beside it.
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(QColor(0xd8, 0xd4, 0xc8));
    p.drawRect(QRect(10, 6, 40, 30));
    p.setBrush(QColor(0x20, 0x60, 0x90));
    p.drawRect(QRect(14, 10, 32, 22));
    p.setBrush(QColor(0xd8, 0xd4, 0xc8));
    p.drawRect(QRect(24, 36, 12, 5));
    p.drawRect(QRect(6, 41, 48, 8));
    p.drawRect(QRect(58, 14, 14, 35));
    p.setPen(QColor(0x20, 0xa0, 0x20));
    p.drawLine(61, 44, 66, 44);
    // The magnifier, passing over the screen and the box.
    const double angle = m_frame * 2.0 * 3.14159265 / kFrames;
    // An ellipse of radius 18 by 9 around (40,24): frame 0 puts the lens at (58,24), frame 4 at
    // (40,33).
    const QPointF centre(40 + 18 * std::cos(angle), 24 + 9 * std::sin(angle));
    drawMagnifier(p, centre, QColor(0x50, 0x30, 0x10));
}

} // namespace hb::studio
