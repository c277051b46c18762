// SPDX-License-Identifier: GPL-3.0-or-later
// TeWizard: the expand wizard's window ("Orvanta Unzip", "Unzip Selected Files"). It shows the
// folder tree and the target field and hands "Expand" to ExpandOperation, which checks the
// target; a refused target keeps the window open. Made on first use (the field then takes the
// first line of "dlg_exp.hbs"), afterwards only shown and hidden.
#pragma once

#include <QWidget>

class QLineEdit;

namespace hb::studio {

class ExpandOperation;
class Neighborhood;
class ShellFolderTree;

class TeWizard : public QWidget
{
    Q_OBJECT
public:
    TeWizard(ExpandOperation &operation, Neighborhood *model, QWidget *parent = nullptr);

    void showWizard();
    QLineEdit *targetField() const { return m_target; }
    ShellFolderTree *folderTree() const { return m_tree; }
    // "Expand": true when the expansion was taken on (the window hides).
    bool expand();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    ExpandOperation &m_op;
    Neighborhood *m_model;
    ShellFolderTree *m_tree = nullptr;
    QLineEdit *m_target = nullptr;
};

} // namespace hb::studio
