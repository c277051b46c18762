// SPDX-License-Identifier: GPL-3.0-or-later
// The contents list on the right of the main window: the files of one folder of an open zip file,
// or the children of a structural node, in four view styles and four sort orders. It marks files
// as chosen, opens links, starts the viewer for a file and takes dropped files as the start of a
// compress job. Its data comes from the Zip Neighborhood only.
#pragma once

#include "studio/core/contentslist.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <functional>

class QAbstractItemView;
class QItemSelectionModel;
class QListView;
class QMenu;
class QStackedWidget;
class QTreeView;

namespace hb::studio {

class ContentsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    ContentsList &list() { return m_list; }
    const ContentsList &list() const { return m_list; }
    void beginFill() { beginResetModel(); }
    void endFill() { endResetModel(); }
    void rowsChanged(); // the marks of rows changed
    void setHoverRow(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    ContentsList m_list;
    int m_hover = -1;
};

// What activating a file row hands to the view task.
struct ViewRequest
{
    QString zipPath;
    QString entryPath; // folder path ("" at the top level) followed by the name
    bool encrypted = false;
};

// What a drop on the list hands to the compress wizard.
struct CompressDrop
{
    QString target;             // the zip file to compress into
    Node *targetNode = nullptr; // the tree node to refresh afterwards; none for a new zip file
    bool newZip = false;
    QStringList files, folders, trees;
};

class ContentsView : public QWidget
{
    Q_OBJECT
public:
    explicit ContentsView(Neighborhood &model, QWidget *parent = nullptr);
    ~ContentsView() override;

    // ShowFolder / ShowChildren for the node, whichever fits it.
    void fillFor(Node *node);
    void ShowFolder(Node *node);
    void ShowChildren(Node *node);

    // 1..4; other values are ignored. Both check the matching command (through the signals).
    void SetViewStyle(int style);
    void SetSortKey(int key);
    void stepViewStyle(); // large icons -> small icons -> list -> report -> large icons
    void stepSortKey();   // name -> type -> size -> ratio -> name
    int viewStyle() const { return m_style; }
    int sortKey() const { return m_sortKey; }

    // Web-style activation: hover selects (and toggles) rows, a single click activates.
    void setWebStyle(bool on);
    bool webStyle() const { return m_webStyle; }

    // The selected rows, in list order.
    QList<int> selectedRows() const;
    void selectRow(int row, bool exclusive = true);
    // Toggles the chosen state of every selected row (a button or Enter released).
    void toggleSelectedRows();
    void toggleRows(const QList<int> &rows);
    // Double click (or single click in web style).
    void activate();
    // Files dropped on the list.
    void dropFiles(const QStringList &paths);

    ContentsModel *contentsModel() const { return m_contents; }
    QListView *iconView() const { return m_iconView; }
    QTreeView *reportView() const { return m_reportView; }
    QAbstractItemView *currentView() const;
    QMenu *popupMenu() const { return m_popup; }

    // Hooks for the operations of later windows.
    std::function<void(const ViewRequest &)> onViewEntry;
    std::function<void(const CompressDrop &)> onCompressDrop;
    std::function<QString()> askNewZipName; // the save dialog; empty when cancelled
    std::function<void(const QString &)> showStatus;
    std::function<void(bool)> setBusy;

Q_SIGNALS:
    void viewStyleChanged(int style);
    void sortKeyChanged(int key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyStyle();
    void refreshMarksFromNodes(Node *group);
    QString defaultAskNewZipName();

    Neighborhood &m_model;
    ContentsModel *m_contents;
    QItemSelectionModel *m_selection;
    QStackedWidget *m_stack;
    QListView *m_iconView;
    QTreeView *m_reportView;
    QMenu *m_popup;
    int m_style = 0;
    int m_sortKey = 0;
    bool m_webStyle = false;
    Node *m_shown = nullptr; // the node the rows were filled for
};

} // namespace hb::studio
