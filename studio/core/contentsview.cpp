// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/core/contentsview.h"

#include "platform/gui/droppedfiles.h"

#include "platform/messagebox.h"
#include "studio/core/studioicons.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace hb::studio {

// --- ContentsModel ----------------------------------------------------------------------------

void ContentsModel::rowsChanged()
{
    if (m_list.rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(m_list.rowCount() - 1, ColumnCount - 1));
}

void ContentsModel::setHoverRow(int row)
{
    if (row == m_hover)
        return;
    const int old = std::exchange(m_hover, row);
    for (int r : {old, row})
        if (r >= 0 && r < m_list.rowCount())
            Q_EMIT dataChanged(index(r, 0), index(r, ColumnCount - 1));
}

int ContentsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_list.rowCount();
}

int ContentsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(ColumnCount);
}

QVariant ContentsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_list.rowCount())
        return {};
    const ContentsRow &row = m_list.row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return m_list.text(index.row(), index.column());
    case Qt::DecorationRole: {
        if (index.column() != ColName)
            return {};
        StudioIcons &icons = studioIcons();
        const QIcon base = row.kind == ContentsRow::Entry ? icons.fileIcon(row.name)
                                                          : icons.nodeKindIcon(row.nodeKind, false);
        return icons.decorated(base, row.chosen, row.link, row.greyed);
    }
    case Qt::TextAlignmentRole:
        switch (index.column()) {
        case ColSize:
        case ColRatio:
        case ColAttributes:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        case ColCrc:
            return int(Qt::AlignHCenter | Qt::AlignVCenter);
        default:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    case Qt::FontRole:
        if (index.row() == m_hover) {
            QFont font;
            font.setUnderline(true);
            return font;
        }
        return {};
    default:
        return {};
    }
}

QVariant ContentsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return columnTitle(section);
    if (role == Qt::TextAlignmentRole) {
        if (section == ColSize || section == ColRatio || section == ColAttributes)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (section == ColCrc)
            return int(Qt::AlignHCenter | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

Qt::ItemFlags ContentsModel::flags(const QModelIndex &index) const
{
    // Not editable in place, nothing is dragged out; files may be dropped.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled
                           : Qt::ItemIsDropEnabled;
}

// --- ContentsView -----------------------------------------------------------------------------

ContentsView::ContentsView(Neighborhood &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_contents(new ContentsModel(this)),
      m_selection(new QItemSelectionModel(m_contents, this)), m_stack(new QStackedWidget(this)),
      m_iconView(new QListView(this)), m_reportView(new QTreeView(this)), m_popup(new QMenu(this))
{
    setObjectName(QStringLiteral("lvContents"));
    m_iconView->setObjectName(QStringLiteral("lvIcons"));
    m_reportView->setObjectName(QStringLiteral("lvReport"));
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(m_iconView),
                                    static_cast<QAbstractItemView *>(m_reportView)}) {
        view->setModel(m_contents);
        view->setSelectionModel(m_selection);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setDragEnabled(false);
        view->setAcceptDrops(true);
        view->viewport()->setAcceptDrops(true);
        view->setDropIndicatorShown(false);
        view->setContextMenuPolicy(Qt::NoContextMenu); // shown on release, after the toggle
        view->viewport()->installEventFilter(this);
        view->installEventFilter(this);
        connect(view, &QAbstractItemView::doubleClicked, this, [this] {
            if (!m_webStyle)
                activate();
        });
        connect(view, &QAbstractItemView::clicked, this, [this] {
            if (m_webStyle && selectedRows().size() == 1)
                activate();
        });
        connect(view, &QAbstractItemView::entered, this, [this](const QModelIndex &index) {
            if (!m_webStyle)
                return;
            m_contents->setHoverRow(index.row());
            if (!m_selection->isRowSelected(index.row(), {}))
                selectRow(index.row());
        });
    }
    m_iconView->setUniformItemSizes(true);
    m_iconView->setLayoutMode(QListView::Batched);
    m_iconView->setBatchSize(2000);
    m_iconView->setResizeMode(QListView::Adjust);
    m_iconView->setMovement(QListView::Static);
    m_reportView->setRootIsDecorated(false);
    m_reportView->setItemsExpandable(false);
    m_reportView->setUniformRowHeights(true);
    m_reportView->setAllColumnsShowFocus(true);
    m_reportView->header()->setSectionsClickable(true);
    m_reportView->header()->setSectionsMovable(false);
    connect(m_reportView->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        switch (section) {
        case ColName:
            SetSortKey(1);
            break;
        case ColType:
            SetSortKey(2);
            break;
        case ColSize:
            SetSortKey(3);
            break;
        case ColRatio:
            SetSortKey(4);
            break;
        default:
            break; // the other columns do nothing
        }
    });
    connect(m_selection, &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &) {
                if (!m_webStyle)
                    return;
                // Web style: a row is toggled each time it becomes selected.
                QList<int> rows;
                for (const QModelIndex &index : selected.indexes())
                    if (index.column() == 0)
                        rows.append(index.row());
                if (rows.isEmpty())
                    return;
                std::sort(rows.begin(), rows.end());
                toggleRows(rows);
            });

    m_stack->addWidget(m_iconView);
    m_stack->addWidget(m_reportView);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    m_style = 0;
    applyStyle(); // report view until a style is chosen
}

ContentsView::~ContentsView() = default;

QAbstractItemView *ContentsView::currentView() const
{
    return m_stack->currentWidget() == m_reportView ? static_cast<QAbstractItemView *>(m_reportView)
                                                    : m_iconView;
}

void ContentsView::fillFor(Node *node)
{
    if (!m_model.contains(node)) {
        m_contents->beginFill();
        m_contents->list().clear();
        m_contents->endFill();
        m_shown = nullptr;
        return;
    }
    if (node->isStructural())
        ShowChildren(node);
    else
        ShowFolder(node);
    const QString revealed = m_model.takeRevealedEntry();
    if (!revealed.isEmpty())
        for (int r = 0; r < m_contents->list().rowCount(); ++r)
            if (m_contents->list().row(r).name == revealed) {
                selectRow(r);
                currentView()->scrollTo(m_contents->index(r, 0));
                break;
            }
}

void ContentsView::ShowFolder(Node *node)
{
    if (setBusy)
        setBusy(true);
    setUpdatesEnabled(false);
    m_contents->beginFill();
    m_contents->list().showFolder(m_model, node);
    m_contents->list().sort(SortKey(m_sortKey));
    m_contents->endFill();
    m_shown = node;
    setUpdatesEnabled(true);
    if (setBusy)
        setBusy(false);
}

void ContentsView::ShowChildren(Node *node)
{
    if (setBusy)
        setBusy(true);
    setUpdatesEnabled(false);
    m_contents->beginFill();
    m_contents->list().showChildren(m_model, node);
    m_contents->list().sort(SortKey(m_sortKey));
    m_contents->endFill();
    m_shown = node;
    setUpdatesEnabled(true);
    if (setBusy)
        setBusy(false);
}

void ContentsView::applyStyle()
{
    const int style = m_style == 0 ? 4 : m_style;
    if (style == 4) {
        m_stack->setCurrentWidget(m_reportView);
        QHeaderView *header = m_reportView->header();
        // The columns share the list's width.
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setStretchLastSection(true);
    } else {
        m_stack->setCurrentWidget(m_iconView);
        if (style == 1) {
            m_iconView->setViewMode(QListView::IconMode);
            m_iconView->setIconSize(QSize(32, 32));
            m_iconView->setGridSize(QSize(84, 64));
            m_iconView->setWordWrap(true);
        } else {
            m_iconView->setViewMode(QListView::ListMode);
            m_iconView->setIconSize(QSize(16, 16));
            m_iconView->setGridSize(style == 2 ? QSize(160, 20) : QSize());
            m_iconView->setWordWrap(false);
            m_iconView->setWrapping(true);
            m_iconView->setFlow(style == 2 ? QListView::LeftToRight : QListView::TopToBottom);
            m_iconView->setMovement(QListView::Static);
        }
    }
    currentView()->viewport()->update();
}

void ContentsView::SetViewStyle(int style)
{
    if (style < 1 || style > 4)
        return;
    m_style = style;
    applyStyle();
    Q_EMIT viewStyleChanged(style);
}

void ContentsView::SetSortKey(int key)
{
    if (key < 1 || key > 4)
        return;
    m_sortKey = key;
    Q_EMIT sortKeyChanged(key);
    fillFor(m_model.selected());
}

void ContentsView::stepViewStyle()
{
    const int style = m_style == 0 ? 4 : m_style;
    SetViewStyle(style % 4 + 1);
}

void ContentsView::stepSortKey()
{
    const int key = m_sortKey == 0 ? 1 : m_sortKey;
    SetSortKey(key % 4 + 1);
}

void ContentsView::setWebStyle(bool on)
{
    m_webStyle = on;
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(m_iconView),
                                    static_cast<QAbstractItemView *>(m_reportView)}) {
        view->setMouseTracking(on);
        if (on)
            view->viewport()->setCursor(Qt::PointingHandCursor);
        else
            view->viewport()->unsetCursor();
    }
    if (!on)
        m_contents->setHoverRow(-1);
}

QList<int> ContentsView::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_selection->selectedRows(0))
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ContentsView::selectRow(int row, bool exclusive)
{
    if (row < 0 || row >= m_contents->rowCount())
        return;
    const QModelIndex index = m_contents->index(row, 0);
    QItemSelectionModel::SelectionFlags flags =
        QItemSelectionModel::Select | QItemSelectionModel::Rows;
    if (exclusive)
        flags |= QItemSelectionModel::Clear;
    m_selection->setCurrentIndex(index, flags);
}

void ContentsView::refreshMarksFromNodes(Node *group)
{
    ContentsList &list = m_contents->list();
    for (int r = 0; r < list.rowCount(); ++r) {
        ContentsRow &row = list.row(r);
        for (const auto &child : group->children)
            if (fileNameOfPath(child->text) == row.name && child->kind == row.nodeKind) {
                row.chosen = child->chosenMark;
                row.greyed = child->greyed;
                break;
            }
    }
    m_contents->rowsChanged();
}

void ContentsView::toggleSelectedRows()
{
    toggleRows(selectedRows());
}

void ContentsView::toggleRows(const QList<int> &rows)
{
    Node *t = m_model.selected();
    if (!m_model.contains(t) || t != m_shown)
        return; // the rows belong to another node: nothing
    if (rows.isEmpty())
        return;
    ContentsList &list = m_contents->list();
    if (t->kind == NodeKind::Zip || t->kind == NodeKind::Folder) {
        QStringList names;
        for (int r : rows)
            if (list.row(r).kind == ContentsRow::Entry)
                names.append(list.row(r).name);
        m_model.toggleEntries(t, names);
        if (const ZipRecord *zip = m_model.ZipOfNode(t))
            list.updateEntryMarks(*zip);
        m_contents->rowsChanged();
    } else if (t->kind == NodeKind::MyZipFiles || t->kind == NodeKind::FavoriteFolder) {
        QStringList names;
        for (int r : rows)
            if (list.row(r).kind == ContentsRow::Zip)
                names.append(list.row(r).name);
        m_model.toggleZips(t, names);
        refreshMarksFromNodes(t);
    }
}

void ContentsView::activate()
{
    const QList<int> rows = selectedRows();
    Node *t = m_model.selected();
    if (rows.isEmpty() || !m_model.contains(t) || t != m_shown)
        return;
    const ContentsRow row = m_contents->list().row(rows.first());
    if (t->kind == NodeKind::Desktop || t->kind == NodeKind::FavoritesRoot) {
        for (const auto &child : t->children)
            if (child->text == row.name) {
                m_model.select(child.get());
                m_model.setExpanded(child.get(), true);
                return;
            }
        return;
    }
    if (row.link) {
        for (const auto &child : t->children)
            if (child->kind == NodeKind::Link && fileNameOfPath(child->text) == row.name) {
                Node *link = child.get();
                m_model.OpenZip(link->text, link);
                return;
            }
        return;
    }
    if (row.kind == ContentsRow::Entry) {
        const ZipRecord *zip = m_model.ZipOfNode(t);
        const FolderRecord *folder = m_contents->list().folder();
        if (!zip || !folder)
            return;
        ViewRequest request;
        request.zipPath = zip->Path;
        const QString path = m_model.FolderOfNode(t);
        request.entryPath = (path == rootFolderPath() ? QString() : path) + row.name;
        request.encrypted = folder->isEncrypted(row.name);
        if (showStatus)
            showStatus(QStringLiteral("Accessing file \"") + request.entryPath +
                       QStringLiteral("\"."));
        if (onViewEntry)
            onViewEntry(request);
    }
}

QString ContentsView::defaultAskNewZipName()
{
    QFileDialog dialog(this, QStringLiteral("Save New Zip Archive As:"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("Zip Files (*.zip *.ZIP)"));
    dialog.setDefaultSuffix(QStringLiteral("zip"));
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString name = dialog.selectedFiles().first();
    return QFileInfo(QFileInfo(name).absolutePath()).isDir() ? name : QString();
}

void ContentsView::dropFiles(const QStringList &paths)
{
    using platform::MsgButton;
    Node *t = m_model.selected();
    CompressDrop drop;
    if (!m_model.contains(t) || t->isStructural()) {
        const MsgButton answer = platform::messageBox(
            QStringLiteral("You have not selected a zip file.\nDo you wish to compress the "
                           "selected files into a new zip file?"),
            QStringLiteral("Create New Zip?"), platform::MsgIcon::Question,
            {MsgButton::Yes, MsgButton::No});
        if (answer != MsgButton::Yes)
            return;
        const QString name = askNewZipName ? askNewZipName() : defaultAskNewZipName();
        if (name.isEmpty())
            return;
        drop.target = name;
        drop.newZip = true;
    } else {
        const ZipRecord *zip = m_model.ZipOfNode(t);
        drop.target = zip ? zip->Path : t->data;
        drop.targetNode = t;
    }
    QStringList folders;
    for (const QString &path : paths) {
        if (QFileInfo(path).isDir())
            folders.append(path);
        else
            drop.files.append(path);
    }
    if (!folders.isEmpty()) {
        const MsgButton answer = platform::messageBox(
            QStringLiteral("Do you wish to compress the dropped folders:\nRecursively (as "
                           "trees)? - Click YES\nNon-recursively (as folders)? - Click NO"),
            QStringLiteral("Question"), platform::MsgIcon::Question,
            {MsgButton::Yes, MsgButton::No});
        (answer == MsgButton::Yes ? drop.trees : drop.folders) = folders;
    }
    if (onCompressDrop)
        onCompressDrop(drop);
}

bool ContentsView::eventFilter(QObject *watched, QEvent *event)
{
    const bool onViewport =
        watched == m_iconView->viewport() || watched == m_reportView->viewport();
    const bool onView = watched == m_iconView || watched == m_reportView;
    if (onViewport) {
        switch (event->type()) {
        case QEvent::MouseButtonRelease: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (!m_webStyle)
                toggleSelectedRows(); // every button's release toggles
            if (mouse->button() == Qt::RightButton && !m_popup->isEmpty())
                m_popup->popup(mouse->globalPosition().toPoint());
            break;
        }
        case QEvent::Leave:
            m_contents->setHoverRow(-1);
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove:
            if (platform::acceptFileDrag(static_cast<QDropEvent *>(event)))
                return true;
            break;
        case QEvent::Drop: {
            const QStringList paths = platform::takeDroppedFiles(static_cast<QDropEvent *>(event));
            if (!paths.isEmpty())
                dropFiles(paths);
            return true;
        }
        default:
            break;
        }
    } else if (onView && event->type() == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && !key->isAutoRepeat() && !m_webStyle &&
            !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
            toggleSelectedRows();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace hb::studio
