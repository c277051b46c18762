// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/app/splash.h"

#include "platform/textfile.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace hb::studio {

namespace {
// Fixed widget size; the painting below and the label rectangles are laid out for these pixels.
constexpr int kWidth = 350;
constexpr int kHeight = 230;

// Makes one child label at a fixed place with its own point size and weight, in dark text on a
// transparent background so the painted picture shows through around it. The splash owns and
// deletes it as its parent.
QLabel *label(QWidget *parent, const char *name, const QRect &where, int pointSize, bool bold)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(where);
    QFont f = l->font();
    f.setPointSize(pointSize);
    f.setBold(bold);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: #1d2a4a; background: transparent;"));
    return l;
}
} // namespace

TfSplash::TfSplash(const QString &studioFolder, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TfSplash"));
    setFixedSize(kWidth, kHeight);
    m_userName = label(this, "UserName", QRect(24, 150, 300, 18), 9, true);
    m_userCompany = label(this, "UserCompany", QRect(24, 168, 300, 18), 9, false);
    m_dots = label(this, "Dots", QRect(24, 198, 300, 18), 8, false);
    m_dots->setText(QStringLiteral("Starting Harbix Session"));

    QStringList lines;
    // Whether the reading worked is not checked: only how many lines arrived decides what is
    // shown, and lines after the second are ignored.
    platform::readTextLines(studioFolder + QStringLiteral("users.txt"), &lines);
    if (!lines.isEmpty())
        m_userName->setText(lines[0]);
    if (lines.size() > 1)
        m_userCompany->setText(lines[1]);

    // Centres the splash on the available area. For a 1920x1040 area at 0,0 the centre is
    // (959,519), the splash's own centre is (174,114), so it moves to (785,405). With no primary
    // screen it keeps its default place.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfSplash::step()
{
    // repaint paints at once rather than waiting for the event loop, which is not yet running
    // while the Studio is being made.
    m_dots->setText(m_dots->text() + u'.');
    m_dots->repaint();
}

void TfSplash::paintEvent(QPaintEvent *)
{
    // The picture: a sky gradient, a zip folder with its zipper, and the product's name.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0, QColor(0xfd, 0xf6, 0xe3));
    sky.setColorAt(1, QColor(0xe2, 0xd4, 0xa8));
    p.fillRect(rect(), sky);
    p.setPen(QPen(QColor(0x8a, 0x6d, 0x1f), 2));
    // Inset so the 2-pixel pen stays wholly inside the widget.
    p.drawRect(rect().adjusted(1, 1, -2, -2));

    QPainterPath folder;
    folder.addRoundedRect(QRectF(250, 34, 74, 58), 6, 6);
    p.fillPath(folder, QColor(0xf0, 0xb4, 0x2c));
    p.fillRect(QRectF(250, 28, 30, 10), QColor(0xf0, 0xb4, 0x2c));
    p.fillRect(QRectF(283, 34, 8, 58), QColor(0x5a, 0x4a, 0x2a));
    // Zipper teeth every 6 pixels from 36 up to 84: nine teeth.
    for (int y = 36; y < 90; y += 6)
        p.fillRect(QRectF(281, y, 12, 3), QColor(0xc9, 0xc9, 0xc9));

    QFont title = font();
    title.setPointSize(24);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(0x1d, 0x2a, 0x4a));
    p.drawText(QRect(24, 30, 220, 44), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Harbel 98"));
    QFont sub = font();
    sub.setPointSize(10);
    p.setFont(sub);
    p.drawText(QRect(24, 76, 230, 20), Qt::AlignLeft, QStringLiteral("Orvanta Zip Studio"));
    p.drawText(QRect(24, 128, 300, 18), Qt::AlignLeft, QStringLiteral("Licensed to:"));
}

} // namespace hb::studio
