// SPDX-License-Identifier: GPL-3.0-or-later
// TNewSetup: the setup module's window ("Orvanta Install: Setting Up Harbel"), a single border
// and no border icons, so it cannot be closed. It lists the six step lines, the current one bold
// with picture 1, the others plain with picture 0, and runs SetupModule on a worker thread; every
// change the worker makes to the window is a synchronous call onto the window's thread. A second
// after the last step the window's timer ends the module (finished()).
#pragma once

#include "setup/common/setupsearch.h"
#include "setup/module/setupmodule.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QListWidget;

namespace hb::studio {
class TfFavesSearch;
}

namespace hb::setup {

class TNewSetup : public QDialog, private ModuleWindow
{
    Q_OBJECT
public:
    explicit TNewSetup(QString folder, QWidget *parent = nullptr);
    ~TNewSetup() override;

    // Starts the worker (the program calls it once the window shows).
    void start();
    int currentLine() const { return m_current; }

    // The hard-disk search (tests give its roots and folder hook; the fixed drives otherwise).
    SetupSearch &searchSetup() { return m_searchRun; }
    studio::TfFavesSearch *searchWindow() const { return m_searchRun.window.get(); }

Q_SIGNALS:
    // The timer's first tick after the last step: the module ends.
    void finished();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override; // Escape does not close it either

private:
    void markLine(int line) override;
    QStringList search() override;
    void showLine(int line);

    SetupModule m_module;
    QListWidget *m_lines;
    int m_current = 0;
    QTimer m_timer;
    bool m_done = false;
    SetupSearch m_searchRun;
    std::thread m_worker;
};

} // namespace hb::setup
