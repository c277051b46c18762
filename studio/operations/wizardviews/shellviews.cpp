// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/wizardviews/shellviews.h"

#include "studio/operations/wizardviews/shellsort.h"

#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListView>
#include <QScrollBar>
#include <QSortFilterProxyModel>

#include <algorithm>

namespace hb::studio {

namespace {

// Sorts the file list by the contents view's key; folders first.
class ShellSortModel : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    int key = 1;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override
    {
        // ShellFileList sets a QFileSystemModel as the source, which this static cast relies on.
        auto *files = static_cast<QFileSystemModel *>(sourceModel());
        return shellEntryLess(key, entry(files, left), entry(files, right));
    }

private:
    static ShellEntry entry(QFileSystemModel *files, const QModelIndex &index)
    {
        // Rows may be compared through any column's index; the name column carries the file's
        // data, so the sort column does not change the order.
        const QModelIndex name = index.siblingAtColumn(0);
        ShellEntry e;
        e.name = files->fileName(name);
        e.folder = files->isDir(name);
        e.size = e.folder ? 0 : files->size(name);
        e.modified = files->lastModified(name).toMSecsSinceEpoch();
        return e;
    }
};

} // namespace

ShellFolderTree::ShellFolderTree(QWidget *parent)
    : QTreeView(parent), m_model(new QFileSystemModel(this))
{
    // Folders and drives only, without "." and ".."; files never enter the tree.
    m_model->setFilter(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_model->setRootPath(QStringLiteral("/"));
    setModel(m_model);
    // Only the name column stays; the size, type and date columns are hidden.
    for (int c = 1; c < m_model->columnCount(); ++c)
        hideColumn(c);
    header()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows arrive after their folder was read, and rows above the path push it down: each
    // change brings it into view again, until the user scrolls or selects another row.
    connect(m_model, &QFileSystemModel::directoryLoaded, this, &ShellFolderTree::reveal);
    connect(m_model, &QFileSystemModel::rowsInserted, this, &ShellFolderTree::reveal);
    connect(m_model, &QFileSystemModel::layoutChanged, this, &ShellFolderTree::reveal);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this] { m_revealing.clear(); });
    // Runs before the currentChanged connection below, so selecting the home folder at start emits
    // no pathSelected.
    selectPath(QDir::homePath());
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (!m_revealing.isEmpty() && current != m_model->index(m_revealing))
                    m_revealing.clear(); // another row was chosen: stop following the path
                // A cleared current row, as refresh() makes, emits nothing.
                if (current.isValid())
                    Q_EMIT pathSelected(m_model->filePath(current));
            });
}

QString ShellFolderTree::selectedPath() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    const QModelIndex index = rows.isEmpty() ? QModelIndex() : rows.first();
    return index.isValid() ? m_model->filePath(index) : QString();
}

void ShellFolderTree::selectPath(const QString &path)
{
    const QModelIndex index = m_model->index(path);
    if (!index.isValid())
        return;
    // Remembered before the row is made current, so reveal() keeps scrolling to it as its parents
    // arrive; a path the model has no index for returned above and left the selection and the
    // followed path as they were.
    m_revealing = path;
    setCurrentIndex(index);
    scrollTo(index);
}

void ShellFolderTree::reveal()
{
    if (m_revealing.isEmpty())
        return;
    const QModelIndex index = m_model->index(m_revealing);
    // Only while the followed path is still the current row; otherwise rows loaded later do not
    // move the view.
    if (index.isValid() && index == currentIndex())
        scrollTo(index); // expands the parents read so far
}

void ShellFolderTree::refresh()
{
    // Both the selection and the current row go, so no folder stays chosen while the tree is read
    // again.
    clearSelection();
    setCurrentIndex({});
    // A model set to another root and back reads the folders again.
    m_model->setRootPath(QString());
    m_model->setRootPath(QStringLiteral("/"));
}

ShellFileList::ShellFileList(QWidget *parent)
    : QStackedWidget(parent), m_model(new QFileSystemModel(this)), m_sort(new ShellSortModel(this)),
      m_report(new QTreeView(this)), m_icons(new QListView(this))
{
    m_model->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    m_sort->setSourceModel(m_model);
    // Rows the model adds while it reads the folder in the background take their sorted place at
    // once.
    m_sort->setDynamicSortFilter(true);
    for (QAbstractItemView *view :
         {static_cast<QAbstractItemView *>(m_report), static_cast<QAbstractItemView *>(m_icons)}) {
        view->setModel(m_sort);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    // One selection for both looks.
    m_icons->setSelectionModel(m_report->selectionModel());
    m_report->setRootIsDecorated(false);
    m_report->setItemsExpandable(false);
    // Clicks on the header do not sort; the order comes only from setSortKey.
    m_report->setSortingEnabled(false);
    addWidget(m_icons);
    addWidget(m_report);
    // Report is the first look; the sort below is ascending on column 0, with lessThan deciding
    // the order.
    setViewStyle(4);
    m_sort->sort(0);
}

void ShellFileList::setFolder(const QString &path)
{
    m_folder = path;
    // setRootPath starts reading the folder and returns its source index, which both views need as
    // a proxy index to show its children.
    const QModelIndex source = m_model->setRootPath(path);
    const QModelIndex root = m_sort->mapFromSource(source);
    m_report->setRootIndex(root);
    m_icons->setRootIndex(root);
}

void ShellFileList::setViewStyle(int style)
{
    // Out of range, 0 included, falls back to report.
    m_style = style >= 1 && style <= 4 ? style : 4;
    if (m_style == 4) {
        setCurrentWidget(m_report);
        return;
    }
    // Styles 1 to 3 share the list view: 1 as 32-pixel icons, 2 as small icons flowing in rows, 3
    // as a list flowing in columns; wrapping with Adjust lays them out again when the view is
    // resized.
    m_icons->setViewMode(m_style == 1 ? QListView::IconMode : QListView::ListMode);
    m_icons->setFlow(m_style == 2 ? QListView::LeftToRight : QListView::TopToBottom);
    m_icons->setWrapping(true);
    m_icons->setResizeMode(QListView::Adjust);
    m_icons->setIconSize(m_style == 1 ? QSize(32, 32) : QSize(16, 16));
    setCurrentWidget(m_icons);
}

void ShellFileList::setSortKey(int key)
{
    m_key = key >= 1 && key <= 4 ? key : 1;
    static_cast<ShellSortModel *>(m_sort)->key = m_key;
    // The proxy cannot see the key change, so its order is dropped and sorted again with the new
    // key.
    m_sort->invalidate();
    m_sort->sort(0);
}

QStringList ShellFileList::selectedPaths() const
{
    // The report's selection model is also the icon view's, so this covers both looks; rows come
    // in selection order and are put in display order.
    QModelIndexList rows = m_report->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList paths;
    for (const QModelIndex &index : std::as_const(rows)) {
        const QModelIndex source = m_sort->mapToSource(index);
        QString path = m_model->filePath(source);
        // The trailing slash tells folders from files.
        if (m_model->isDir(source) && !path.endsWith(u'/'))
            path += u'/';
        paths << path;
    }
    return paths;
}

void ShellFileList::clearSelection()
{
    m_report->selectionModel()->clearSelection();
}

void ShellFileList::refresh()
{
    clearSelection();
    // The folder is kept, the model's root cleared and set again, so the folder is read anew.
    const QString folder = m_folder;
    m_model->setRootPath(QString());
    if (!folder.isEmpty())
        setFolder(folder);
}

} // namespace hb::studio
