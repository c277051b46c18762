// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/wizard/setuppicture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace hb::setup {

SetupPicture::SetupPicture(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Picture"));
}

void SetupPicture::paintEvent(QPaintEvent *)
{
    // Every coordinate is a fraction of the current width and height, so the picture scales with
    // the widget. Nothing is cached between paints.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = width(), h = height();
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(0x10, 0x30, 0x80));
    sky.setColorAt(0.55, QColor(0x50, 0x90, 0xd0));
    sky.setColorAt(1, QColor(0x08, 0x20, 0x50));
    p.fillRect(rect(), sky);
    // The wave.
    QPainterPath wave;
    // The wave's top edge runs from 72% of the height at the left to 66% at the right. The region
    // under it is closed off at the bottom corners.
    wave.moveTo(0, h * 0.72);
    wave.cubicTo(w * 0.3, h * 0.58, w * 0.55, h * 0.86, w, h * 0.66);
    wave.lineTo(w, h);
    wave.lineTo(0, h);
    wave.closeSubpath();
    p.fillPath(wave, QColor(0x0a, 0x3c, 0x78));
    QPen crest(QColor(0xe8, 0xf4, 0xff), 3);
    p.setPen(crest);
    // The crest repeats the same curve as an open path. The 3-pixel light stroke therefore follows
    // only the top edge, not the sides and bottom of the filled wave.
    QPainterPath line;
    line.moveTo(0, h * 0.72);
    line.cubicTo(w * 0.3, h * 0.58, w * 0.55, h * 0.86, w, h * 0.66);
    p.drawPath(line);
    // The zip folder: tab, body, zipper and its pull.
    const qreal size = w * 0.5;
    // On the wizard's 150-pixel panel, size is 75. The body is then 75 by 51, centred, with its
    // bottom 1.5 pixels above 62% of the height.
    const QRectF body(w * 0.25, h * 0.62 - size * 0.7, size, size * 0.68);
    p.setPen(QPen(QColor(0xb0, 0x7c, 0x10), 1.5));
    p.setBrush(QColor(0xe0, 0xa0, 0x20));
    p.drawRect(
        QRectF(body.left() + size * 0.02, body.top() - size * 0.12, size * 0.4, size * 0.14));
    p.setBrush(QColor(0xf0, 0xb4, 0x2c));
    p.drawRect(body);
    const QRectF zipper(body.center().x() - size * 0.06, body.top() + 1, size * 0.12,
                        body.height() - 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4a, 0x3c, 0x24));
    p.drawRect(zipper);
    p.setBrush(QColor(0xd8, 0xd8, 0xd8));
    // Teeth are 2-pixel bars every 6 pixels, stopping short of the zipper's bottom end.
    for (qreal y = zipper.top() + 3; y < zipper.bottom() - 2; y += 6)
        p.drawRect(QRectF(zipper.left() + 2, y, zipper.width() - 4, 2));
    p.setBrush(QColor(0x2f, 0x6f, 0xc0));
    // The pull sits 4 pixels below the body's top and is 6 pixels wider than the zipper, so it
    // overhangs by 3 on each side.
    p.drawRoundedRect(QRectF(zipper.left() - 3, body.top() + 4, zipper.width() + 6, size * 0.16), 3,
                      3);
}

} // namespace hb::setup
