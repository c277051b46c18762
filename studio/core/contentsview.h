// SPDX-License-Identifier: GPL-3.0-or-later
// The contents list on the right of the main window: the files of one folder of an open zip file,
// or the children of a structural node, in four view styles and four sort orders. It marks files
// as chosen when the user clicks or presses a key (never on hovering), and hands activations and
// dropped files to the operations (onActivate, onDrop), which decide what they do. Its data comes
// from the Zip Neighborhood only; rows name their entries and nodes by identity.
#pragma once

#include "studio/core/contentslist.h"
#include "studio/operations/activation.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <functional>

class QAbstractItemView;
class QItemSelection;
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
    int hoverRow() const { return m_hover; }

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

    // Web-style activation: the row under the mouse is underlined, a row is toggled as it becomes
    // selected by a click or a key, and a single click activates.
    void setWebStyle(bool on);
    bool webStyle() const { return m_webStyle; }

    // The selected rows, in list order.
    QList<int> selectedRows() const;
    void selectRow(int row, bool exclusive = true);
    // Toggles the chosen state of every selected row (a button or Enter released).
    void toggleSelectedRows();
    void toggleRows(const QList<int> &rows);
    // Double click (or single click in web style): the first selected row goes to onActivate.
    void activate();
    // Files dropped on the list: they go to onDrop.
    void dropFiles(const QStringList &paths);
    // The node the rows were filled for.
    Node *shownNode() const { return m_shown; }
    // The hovered row (underlined in web style), or -1.
    int hoverRow() const;

    ContentsModel *contentsModel() const { return m_contents; }
    QListView *iconView() const { return m_iconView; }
    QTreeView *reportView() const { return m_reportView; }
    QAbstractItemView *currentView() const;
    QMenu *popupMenu() const { return m_popup; }

    // Where activations and drops go (the operations router).
    std::function<void(const Activation &)> onActivate;
    std::function<void(const QStringList &)> onDrop;
    std::function<void(bool)> setBusy;

Q_SIGNALS:
    void viewStyleChanged(int style);
    void sortKeyChanged(int key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyStyle();
    void fitNames(); // lets the icon and list styles show whole names while there is room
    void refreshMarksFromNodes(Node *group);
    void userSelectionChanged(const QItemSelection &selected);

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
    bool m_deliberate = false; // a click or a key is changing the selection now
    Node *m_shown = nullptr;   // the node the rows were filled for
};

} // namespace hb::studio
