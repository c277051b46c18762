// SPDX-License-Identifier: GPL-3.0-or-later
// A small looping animation drawn from a strip of equally wide frames side by side in one picture.
#pragma once

#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace hb::engines {

class AnimationStrip : public QWidget
{
public:
    AnimationStrip(const QString &picture, int frames, QWidget *parent = nullptr);
    void start();
    void stop();
    bool isRunning() const { return m_timer.isActive(); }
    int frame() const { return m_frame; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_strip;
    int m_frames;
    int m_frame = 0;
    QTimer m_timer;
};

} // namespace hb::engines
