// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/search/favessearch/tffavessearch.h"

#include "engines/frame/pathlabel.h"
#include "platform/filenames.h"
#include "studio/search/favessearch/diskwalk.h"
#include "studio/search/favessearch/findcomputeranimation.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace hb::studio {

TfFavesSearch::TfFavesSearch(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("TfFavesSearch"));
    setWindowTitle(QStringLiteral("Orvanta Search"));
    setModal(true);
    // The default roots are the fixed drives, computed when a walk starts rather than now.
    roots = [] { return fixedDriveRoots(); };

    m_intro = new QLabel(this);
    m_intro->setObjectName(QStringLiteral("Intro"));
    m_intro->setWordWrap(true);
    m_intro->hide();
    m_animation = new FindComputerAnimation(this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lfStat"));
    m_status->setWordWrap(true);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("sList"));
    m_name = new engines::PathLabel(u'/', this);
    m_name->setObjectName(QStringLiteral("fName"));
    m_name->setMinimumWidth(360);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("faKE"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_stop = new QPushButton(QStringLiteral("Stop"), this);
    m_stop->setObjectName(QStringLiteral("Stop"));

    auto *top = new QHBoxLayout;
    top->addWidget(m_animation);
    top->addWidget(m_status, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_progress, 1);
    bottom->addWidget(m_stop);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_intro);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_name);
    layout->addLayout(bottom);
    resize(420, 320);

    // Repeating, but startWalk stops it first, so the walk starts from the event loop once
    // showEvent has returned.
    m_initTimer.setInterval(1);
    m_initTimer.setSingleShot(false);
    m_timer.setInterval(1000); // the default interval
    connect(&m_initTimer, &QTimer::timeout, this, &TfFavesSearch::startWalk);
    connect(&m_timer, &QTimer::timeout, this, &TfFavesSearch::tick);
    connect(m_stop, &QPushButton::clicked, this, &TfFavesSearch::end);
}

void TfFavesSearch::setIntroText(const QString &text)
{
    m_intro->setText(text);
    // Empty text hides the label again.
    m_intro->setVisible(!text.isEmpty());
}

TfFavesSearch::~TfFavesSearch()
{
    // The walk's thread ends before anything it reports to goes.
    if (m_walk) {
        // The walk's thread may still call onFinished, so it is joined before the members go.
        m_walk->stop();
        m_walk->wait();
    }
}

void TfFavesSearch::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Every showing starts with a cleared list and progress.
    m_list->clear();
    m_found.clear();
    m_name->setPath({});
    m_progress->setValue(0);
    m_status->setText(QStringLiteral("Initializing search..."));
    m_initTimer.start();
}

void TfFavesSearch::startWalk()
{
    m_initTimer.stop();
    // Nothing happens if a walk already runs, or if the window was hidden before the timer fired.
    if (m_walk || !isVisible())
        return;
    m_timer.start();
    m_stopRequested.store(false);
    // Without roots, the walk finishes at once and ends the window.
    m_walk = std::make_unique<DiskWalk>(roots ? roots() : std::vector<std::string>{});
    m_walk->onEnter = onEnterFolder;
    // Each walk gets a new generation, so a queued finish from an earlier walk ends nothing.
    const quint64 generation = ++m_generation;
    QPointer<TfFavesSearch> self(this);
    // Runs on the walk's thread, so the work is queued to the window's thread.
    m_walk->onFinished = [self, generation] {
        // From the walk's thread; the window waits for that thread before it goes.
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation] {
                // m_walk is null once end() has run, so a finish that arrives after Stop does
                // nothing.
                if (self && self->m_generation == generation && self->m_walk)
                    self->end();
            },
            Qt::QueuedConnection);
    };
    m_walk->start();
}

void TfFavesSearch::takeFound()
{
    if (!m_walk)
        return;
    // Only the new folders are taken: with 3 already held and 5 found, foundSince(3) returns the
    // last 2.
    for (const std::string &folder : m_walk->foundSince(size_t(m_found.size()))) {
        const QString path = platform::fileNameFromBytes(QByteArrayView(folder));
        m_found << path;
        m_list->addItem(path);
    }
}

void TfFavesSearch::showCounts()
{
    if (!m_walk)
        return;
    m_name->setPath(platform::fileNameFromBytes(QByteArrayView(m_walk->currentFolder())));
    m_status->setText(QString::number(m_walk->foldersRead()) +
                      QStringLiteral(" folders read so far, locations found (") +
                      QString::number(m_list->count()) + QStringLiteral("):"));
}

void TfFavesSearch::tick()
{
    takeFound();
    showCounts();
    // The bar only cycles and measures nothing: 0, 10, …, 100, then (100+10)%101 = 9, 19, …
    m_progress->setValue((m_progress->value() + 10) % 101);
}

// The walk has ended, or "Stop": folders not yet entered are skipped, the ones entered are still
// tested, and the window closes with what was found.
void TfFavesSearch::end()
{
    // Stopping this timer covers an end that comes before the walk has started.
    m_initTimer.stop();
    if (m_walk) {
        m_stopRequested.store(true);
        m_walk->stop();
        // The thread is joined before the last takeFound, so every folder found appears in the
        // list.
        m_walk->wait();
        takeFound();
        showCounts();
        // Resetting here also makes a queued finish from this walk a no-op.
        m_walk.reset();
    }
    m_timer.stop();
    // Whether by Stop, the walk's end, Escape or the close button, the dialog is accepted with
    // what was found.
    if (isVisible())
        done(QDialog::Accepted);
}

void TfFavesSearch::closeEvent(QCloseEvent *event)
{
    // The close is ignored; end() closes the dialog itself through done().
    event->ignore();
    end();
}

void TfFavesSearch::reject()
{
    // Escape and other rejections end the walk the same way as Stop.
    end();
}

} // namespace hb::studio
