// SPDX-License-Identifier: GPL-3.0-or-later
// TcWizard: the compress wizard's window. It shows the steps and lists CompressOperation holds
// and hands every button to it; it decides nothing itself. Made on first use, afterwards only
// shown and hidden (its lists stay). No border icons: it closes through its "Close" button.
#pragma once

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace hb::studio {

class CompressOperation;
class Neighborhood;
class ShellFileList;
class ShellFolderTree;
enum class SourceList;

class TcWizard : public QWidget
{
    Q_OBJECT
public:
    TcWizard(CompressOperation &operation, Neighborhood *model, QWidget *parent = nullptr);

    // Shows the wizard at its first step (the step options as they are now), centred.
    void showWizard();
    // Shows the lists and the step as the operation holds them.
    void updateFromOperation();

    QLabel *statusText() const { return m_status; }
    QStackedWidget *steps() const { return m_steps; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *nextButton() const { return m_next; }
    ShellFileList *fileList() const { return m_fileList; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *folderPage(const QString &name, const QString &treeName, SourceList list,
                        const QString &suffix, const QStringList &texts);
    QWidget *filesPage();
    QWidget *nowPage();
    QListWidget *listWidget(SourceList list) const;
    void addSelected(SourceList list);
    void removeSelected(SourceList list);
    void clearList(SourceList list);
    void revealListed(SourceList list, const QString &path);
    void next();
    void back();
    void refresh();
    void showStep();

    CompressOperation &m_op;
    Neighborhood *m_model;
    QLabel *m_status = nullptr;
    QStackedWidget *m_steps = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_next = nullptr;
    ShellFolderTree *m_trees = nullptr;       // Tree98
    ShellFolderTree *m_folders = nullptr;     // Folder98
    ShellFolderTree *m_fileFolders = nullptr; // Files98
    ShellFileList *m_fileList = nullptr;      // FileName98
    QListWidget *m_lists[3] = {};
};

} // namespace hb::studio
