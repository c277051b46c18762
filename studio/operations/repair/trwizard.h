// SPDX-License-Identifier: GPL-3.0-or-later
// TrWizard: the repair wizard ("Orvanta Repair", page "Intro" under the title "Repair Zip File"):
// the target (rtRepair, with "Select..." to choose it), the safe-copy choice (safe), the method
// (firstaid, surgery) and "Repair" (ToolbarButton977), greyed while a repair runs, and "Close"
// (rCancel). What the buttons do is the owner's (RepairWindows).
#pragma once

#include "studio/operations/repair/repair.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace hb::studio {

class TrWizard : public QDialog
{
public:
    explicit TrWizard(QWidget *parent = nullptr);

    // The settings as the controls hold them.
    RepairSettings settings() const;
    // Shows the page "Intro" (every showing does).
    void showIntro();

    std::function<void()> onRepair;
    std::function<void()> onClose;

    QLabel *title = nullptr;
    QStackedWidget *pages = nullptr;
    QWidget *Intro = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *rtRepair = nullptr;
    QPushButton *ebBrowse = nullptr;
    QCheckBox *safe = nullptr;
    QLabel *Label2 = nullptr;
    QRadioButton *firstaid = nullptr;
    QRadioButton *surgery = nullptr;
    QPushButton *ToolbarButton977 = nullptr;
    QPushButton *rCancel = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void browse();
};

} // namespace hb::studio
