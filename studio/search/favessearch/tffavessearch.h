// SPDX-License-Identifier: GPL-3.0-or-later
// TfFavesSearch: the hard-disk search window ("Orvanta Search"). Shown modally, it walks every
// fixed drive for folders that hold zip files (DiskWalk, on a thread of its own) and shows the
// walk as it goes: the progress timer puts the folder being read into fName, the counts into
// lfStat and the folders found into sList, and moves faKE on (activity, not progress). The window
// closes with the result OK when the walk has ended or "Stop" was pressed; found() then holds the
// folders found, each ending with "/", in the order found.
//
// Needs neither the Studio's main window nor its model: the settings window and the setup
// programs both show it.
#pragma once

#include <QDialog>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace hb::engines {
class PathLabel;
}

namespace hb::studio {

class DiskWalk;
class FindComputerAnimation;

class TfFavesSearch : public QDialog
{
    Q_OBJECT
public:
    explicit TfFavesSearch(QWidget *parent = nullptr);
    ~TfFavesSearch() override;

    // One more line of text at the top of the window (the setup programs' "Locating folders ...");
    // an empty text hides it.
    void setIntroText(const QString &text);

    // The folders found by the last walk.
    const QStringList &found() const { return m_found; }

    // Where the walk starts: the fixed drives' mount points unless a test gives its own.
    std::function<std::vector<std::string>()> roots;
    // Passed to the walk (tests hold it in a folder).
    std::function<void(const std::string &folder)> onEnterFolder;

    QTimer &initTimer() { return m_initTimer; }
    QTimer &progressTimer() { return m_timer; }
    bool walking() const { return bool(m_walk); }
    // "Stop" was pressed while the walk runs (readable from the walk's thread: a folder hook may
    // wait for it).
    bool stopRequested() const { return m_stopRequested.load(); }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override; // Escape and the window's close: "Stop"

private:
    void startWalk();
    void tick();
    void takeFound();
    void showCounts();
    void end();

    QLabel *m_intro;
    QPushButton *m_stop;
    QLabel *m_status;           // lfStat
    QListWidget *m_list;        // sList
    engines::PathLabel *m_name; // fName
    QProgressBar *m_progress;   // faKE
    FindComputerAnimation *m_animation;
    QTimer m_initTimer; // InitTimer
    QTimer m_timer;     // Timer
    std::unique_ptr<DiskWalk> m_walk;
    std::atomic<bool> m_stopRequested{false};
    quint64 m_generation = 0; // a walk's end that arrives after the window moved on is ignored
    QStringList m_found;
};

} // namespace hb::studio
