// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefs/frame/label3d.h"

#include <QPainter>

namespace hb::prefs {

// Draws its text twice so that it looks raised: first a copy in the light colour shifted one pixel
// right and down, then the text itself in the window-text colour, or in the mid grey when
// disabled. The font is bold, italic and half again as large as the inherited one.
Label3D::Label3D(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    QFont f = font();
    f.setBold(true);
    f.setItalic(true);
    f.setPointSizeF(f.pointSizeF() * 1.5);
    setFont(f);
}

QSize Label3D::sizeHint() const
{
    // Makes room for the one-pixel shifted copy drawn in paintEvent.
    return QLabel::sizeHint() + QSize(2, 2);
}

void Label3D::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    const QRect r = contentsRect().adjusted(0, 0, -2, -2);
    const Qt::Alignment align = alignment();
    const QPalette &pal = palette();
    const bool on = isEnabled();
    p.setPen(pal.color(QPalette::Light));
    p.drawText(r.translated(1, 1), align, text());
    p.setPen(on ? pal.color(QPalette::WindowText) : pal.color(QPalette::Mid));
    p.drawText(r, align, text());
}

} // namespace hb::prefs
