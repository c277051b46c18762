// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/module/tnewsetup.h"

#include <QCloseEvent>
#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>

namespace hb::setup {

namespace {

// Picture 0: a small grey dot; picture 1: the blue arrow of the current step.
QIcon linePicture(int index)
{
    // Each call paints a fresh 16-by-16 pixmap on a transparent background, so every showLine call
    // builds six new icons.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Any index other than 0 draws the arrow; showLine only ever passes 0 or 1.
    if (index == 0) {
        p.setBrush(QColor(0xa0, 0xa0, 0xa0));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(5, 5, 6, 6));
    } else {
        p.setBrush(QColor(0x2f, 0x6f, 0xc0));
        p.setPen(QColor(0x10, 0x30, 0x80));
        // The three points make a right-pointing triangle filling most of the 16-pixel square.
        const QPointF arrow[] = {{3, 2}, {14, 8}, {3, 14}};
        p.drawPolygon(arrow, 3);
    }
    return QIcon(pixmap);
}

} // namespace

TNewSetup::TNewSetup(QString folder, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_module(std::move(folder))
{
    setObjectName(QStringLiteral("TNewSetup"));
    setWindowTitle(QStringLiteral("Orvanta Install: Setting Up Harbel"));
    m_lines = new QListWidget(this);
    m_lines->setObjectName(QStringLiteral("Steps"));
    m_lines->setSelectionMode(QAbstractItemView::NoSelection);
    m_lines->setFocusPolicy(Qt::NoFocus);
    m_lines->setIconSize(QSize(16, 16));
    for (const QString &line : SetupModule::lines())
        m_lines->addItem(line);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_lines);
    setFixedSize(380, 190);
    showLine(0);
    // The timer's default interval; its first tick ends the module.
    m_timer.setInterval(1000);
    // Stopping the timer first makes finished() fire once per timer start. Setting m_done before
    // the signal lets reject and closeEvent close the window from then on.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_timer.stop();
        m_done = true;
        Q_EMIT finished();
    });
}

TNewSetup::~TNewSetup()
{
    // Waits for the worker to return from run and from the blocking call that starts the timer.
    if (m_worker.joinable())
        m_worker.join();
}

void TNewSetup::start()
{
    // The thread stays joinable until the destructor joins it, so a second call does nothing and
    // the module runs at most once per window.
    if (m_worker.joinable())
        return;
    m_worker = std::thread([this] {
        m_module.run(*this);
        // The timer is started on the window's thread, where it lives. The blocking connection
        // keeps the worker alive until the timer has started.
        QMetaObject::invokeMethod(
            this, [this] { m_timer.start(); }, Qt::BlockingQueuedConnection);
    });
}

void TNewSetup::showLine(int line)
{
    m_current = line;
    // Every line is restyled, not just the old and new ones, so a line outside 0 to 5 leaves all
    // six plain.
    for (int i = 0; i < m_lines->count(); ++i) {
        QListWidgetItem *item = m_lines->item(i);
        QFont font = m_lines->font();
        font.setBold(i == line);
        item->setFont(font);
        item->setIcon(linePicture(i == line ? 1 : 0));
    }
}

void TNewSetup::markLine(int line)
{
    // Blocking means the worker's next step waits until the list shows the new current line.
    QMetaObject::invokeMethod(
        this, [this, line] { showLine(line); }, Qt::BlockingQueuedConnection);
}

QStringList TNewSetup::search()
{
    QStringList found;
    // found is captured by reference. That only works because the call blocks until the search
    // returns on the window's thread.
    QMetaObject::invokeMethod(
        this, [this, &found] { found = m_searchRun.run(this); }, Qt::BlockingQueuedConnection);
    return found;
}

void TNewSetup::reject()
{
    // Before m_done is set, Escape is swallowed and the dialog stays open.
    if (m_done)
        QDialog::reject();
}

void TNewSetup::closeEvent(QCloseEvent *event)
{
    // No way to close it: the module ends by itself.
    if (m_done)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

} // namespace hb::setup
