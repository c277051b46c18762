// SPDX-License-Identifier: GPL-3.0-or-later
// The find-computer animation of the hard-disk search: a magnifier passing over a computer. It
// runs while the widget is shown.
#pragma once

#include <QPointF>
#include <QTimer>
#include <QWidget>

class QPainter;

namespace hb::studio {

// The magnifier of the find animations, its lens centred at centre.
void drawMagnifier(QPainter &painter, QPointF centre, const QColor &handle);

class FindComputerAnimation : public QWidget
{
public:
    explicit FindComputerAnimation(QWidget *parent = nullptr);
    bool isRunning() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_timer;
    int m_frame = 0;
};

} // namespace hb::studio
