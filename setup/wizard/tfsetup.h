// SPDX-License-Identifier: GPL-3.0-or-later
// TfSetup: the setup wizard's window ("Orvanta Setup Wizard"), a fixed-size dialog with only the
// close box: the picture panel, the step title StatusText, one page per step, "Back" and "Next",
// and two decorative "Orvanta" labels. The rules are SetupWizard's; the window shows them, runs
// the hard-disk search window and asks the boxes.
#pragma once

#include "setup/common/setupsearch.h"
#include "setup/wizard/setupwizard.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace hb::setup {

class TfSetup : public QDialog
{
    Q_OBJECT
public:
    TfSetup(QString folder, WizardStart start, QWidget *parent = nullptr);
    ~TfSetup() override;

    SetupWizard &wizard() { return m_wizard; }

    // Before the window is shown: while this user's Studio runs, the "Close the Studio" box; OK
    // checks again, Cancel answers false (the wizard ends).
    bool checkStudio();

    // The hard-disk search (tests give its roots; the fixed drives otherwise).
    SetupSearch search;

    // "Locate Favorite Zip Folders": the search window, modal; its found folders join the list.
    void locate();
    // "Save Settings and Finish!".
    void saveAndFinish();
    // The work is done, or the window was closed.
    bool finished() const { return m_finished; }

    // The close box and Escape: an "ilk" run asks first; No keeps the wizard open.
    void reject() override;

private:
    void showStep();
    void next();
    void back();
    void readControls();
    QWidget *makePage(const QStringList &texts);

    SetupWizard m_wizard;
    bool m_finished = false;
    QLabel *m_status;
    QStackedWidget *m_pages;
    QPushButton *m_back;
    QPushButton *m_next;
    QLabel *m_count;
    QRadioButton *m_manual, *m_automatic, *m_noEmpty, *m_autoUpdate, *m_web;
    QCheckBox *m_tree, *m_folder, *m_files, *m_advanced, *m_background;
};

} // namespace hb::setup
