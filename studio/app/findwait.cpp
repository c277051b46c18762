// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/app/findwait.h"

#include "studio/search/favessearch/findcomputeranimation.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace hb::studio {

namespace {

// A small find animation: a magnifier circling over a page.
class FindAnimation : public QWidget
{
public:
    // Fixed at 64 by 48. The frame advances every 120 ms over 12 steps, one full circle every 1.44
    // seconds.
    explicit FindAnimation(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(64, 48);
        m_timer.setInterval(120);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_frame = (m_frame + 1) % 12;
            update();
        });
    }
    // The timer runs only while shown, so a hidden animation triggers no repaints.
    void showEvent(QShowEvent *) override { m_timer.start(); }
    void hideEvent(QHideEvent *) override { m_timer.stop(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(QRect(8, 4, 30, 40), Qt::white);
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawRect(QRect(8, 4, 30, 40));
        for (int y = 12; y < 40; y += 6)
            p.drawLine(13, y, 33, y);
        // Each frame adds 30 degrees. The centre moves on an ellipse of radii 10 and 8 around (30,
        // 22); frame 3 is 90 degrees and puts it at (30, 30).
        const double angle = m_frame * 30.0 * 3.14159265 / 180.0;
        const QPointF centre(30 + 10 * std::cos(angle), 22 + 8 * std::sin(angle));
        drawMagnifier(p, centre, QColor(0x30, 0x30, 0x60));
    }

private:
    QTimer m_timer;
    int m_frame = 0;
};

} // namespace

// CustomizeWindowHint with only WindowTitleHint gives a title bar without its buttons, and the
// dialog stays above other windows.
TFindWait::TFindWait(QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TFindWait"));
    setWindowTitle(QStringLiteral("Loading Zip Files..."));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *first = new QLabel(
        QStringLiteral("Please wait while Harbel opens all the files in your Zip Neighborhood."),
        this);
    first->setWordWrap(true);
    auto *second = new QLabel(
        QStringLiteral("For best search results, please make sure your Zip Neighborhood is up to "
                       "date."),
        this);
    second->setWordWrap(true);
    m_animation = new FindAnimation(this);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("Note"));
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setMinimumWidth(300);
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addWidget(m_animation, 0, Qt::AlignHCenter);
    layout->addWidget(m_note);
    layout->setSizeConstraint(QLayout::SetFixedSize); // a single border: no resizing

    // While shown, the note is refreshed from m_source every 100 ms.
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &TFindWait::copyStatus);
}

void TFindWait::copyStatus()
{
    // Without a status source, the note keeps its current text.
    if (!m_source)
        return;
    // Shortened from the left so the end of the path stays in view.
    const QString text = m_source();
    // Elided to the label's current width, so a long path shows as an ellipsis followed by its
    // last characters.
    m_note->setText(m_note->fontMetrics().elidedText(text, Qt::ElideLeft, m_note->width()));
}

void TFindWait::finish()
{
    // The flag is set only around done, so a close event arriving during it gets through while any
    // other close stays refused.
    m_finishing = true;
    done(QDialog::Accepted);
    m_finishing = false;
}

void TFindWait::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Fills the note at once instead of waiting for the first 100 ms tick.
    copyStatus();
    m_timer.start();
}

void TFindWait::hideEvent(QHideEvent *event)
{
    // Stopped first, so no refresh runs on a hidden dialog.
    m_timer.stop();
    QDialog::hideEvent(event);
}

void TFindWait::closeEvent(QCloseEvent *event)
{
    // A close request, for example from the window manager, is ignored unless finish is running.
    if (!m_finishing)
        event->ignore();
}

} // namespace hb::studio
