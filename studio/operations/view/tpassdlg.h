// SPDX-License-Identifier: GPL-3.0-or-later
// TPassDlg: "Enter Password", asked when a protected item is viewed or installed. "Proceed" makes
// the field's text the remembered password; closing the dialog otherwise keeps the old one. The
// field keeps its text between uses. The result is Rejected when the remembered password is then
// empty. No close box; centred on its owner.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace hb::studio {

class RememberedPassword;

class TPassDlg : public QDialog
{
public:
    TPassDlg(RememberedPassword &remembered, QWidget *parent = nullptr);

    // Shows the dialog modally; returns the remembered password afterwards (empty: cancelled).
    QString ask();

    QLineEdit *vPass = nullptr;
    QPushButton *Proceed = nullptr;

private:
    RememberedPassword &m_remembered;
};

} // namespace hb::studio
