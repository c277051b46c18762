// SPDX-License-Identifier: GPL-3.0-or-later
// The shell's folder tree and file list as the wizards show them: views over QFileSystemModel.
// The folder tree holds the folders of the file system from "/" (the home folder selected at
// first); the file list holds the folders and files of one folder, in one of the four view styles
// (1 large icons, 2 small icons, 3 list, 4 report) and in the order of a sort key (shellsort.h),
// with several rows selectable at once.
#pragma once

#include <QStackedWidget>
#include <QTreeView>

class QFileSystemModel;
class QListView;
class QSortFilterProxyModel;

namespace hb::studio {

class ShellFolderTree : public QTreeView
{
    Q_OBJECT
public:
    explicit ShellFolderTree(QWidget *parent = nullptr);

    QFileSystemModel *fileModel() const { return m_model; }
    // The selected folder's path (without a trailing "/" except for "/"); empty when none.
    QString selectedPath() const;
    // Selects the folder and shows it, also when its parents are read only later (the model reads
    // folders in the background; each change of the rows brings it into view again until the
    // user scrolls or another row is selected).
    void selectPath(const QString &path);
    // "Refresh": the selection cleared and the folders read again.
    void refresh();

Q_SIGNALS:
    void pathSelected(const QString &path);

private:
    void reveal();

    QFileSystemModel *m_model;
    QString m_revealing; // the path selectPath() keeps in view while its parents are read
};

class ShellFileList : public QStackedWidget
{
    Q_OBJECT
public:
    explicit ShellFileList(QWidget *parent = nullptr);

    QFileSystemModel *fileModel() const { return m_model; }
    QSortFilterProxyModel *sortModel() const { return m_sort; }
    QTreeView *reportView() const { return m_report; }
    QListView *iconView() const { return m_icons; }

    void setFolder(const QString &path);
    QString folder() const { return m_folder; }
    void setViewStyle(int style); // 1..4; other values: report
    int viewStyle() const { return m_style; }
    void setSortKey(int key);
    int sortKey() const { return m_key; }

    // The selected rows' paths; folders end with "/".
    QStringList selectedPaths() const;
    void clearSelection();
    void refresh();

private:
    QFileSystemModel *m_model;
    QSortFilterProxyModel *m_sort;
    QTreeView *m_report;
    QListView *m_icons;
    QString m_folder;
    int m_style = 4;
    int m_key = 1;
};

} // namespace hb::studio
