// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/core/contentsview.h"

#include "platform/gui/droppedfiles.h"
#include "studio/core/studioicons.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QFontMetrics>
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

namespace {

// The two views of the list. A click, a drag with a button held or a key changes the selection
// deliberately; hovering never does.
template <typename View> class ContentsItemView : public View
{
public:
    // The flag is held by reference, and both views are given the one owned by ContentsView, so
    // its selection handler can read it whichever view the event came from.
    ContentsItemView(bool &deliberate, QWidget *parent) : View(parent), m_deliberate(deliberate) {}

protected:
    // The flag is raised only while the base handler runs, so a selection change that this handler
    // makes synchronously counts as the user's.
    void mousePressEvent(QMouseEvent *event) override
    {
        Deliberately on(m_deliberate);
        View::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // With no button held, the move is hovering, which web style's mouse tracking delivers. It
        // passes through without the flag, so any selection change it causes toggles nothing.
        if (event->buttons() == Qt::NoButton) {
            View::mouseMoveEvent(event);
            return;
        }
        Deliberately on(m_deliberate);
        View::mouseMoveEvent(event);
    }
    // Arrow keys, space and similar keys move or extend the selection on purpose, so they raise
    // the flag too.
    void keyPressEvent(QKeyEvent *event) override
    {
        Deliberately on(m_deliberate);
        View::keyPressEvent(event);
    }

private:
    // This guard sets the flag true for its lifetime and then restores the earlier value rather
    // than false, so nested handlers leave the flag as they found it.
    struct Deliberately
    {
        explicit Deliberately(bool &flag) : m_flag(flag), m_old(std::exchange(flag, true)) {}
        ~Deliberately() { m_flag = m_old; }
        bool &m_flag;
        bool m_old;
    };
    bool &m_deliberate;
};

// Room around a name in the icon and list styles: icon, spacing and margins.
constexpr int kNameMargin = 16;
// The widest a name may make a cell of the large-icon style (it wraps onto more lines beyond).
constexpr int kLargeIconTextWidth = 180;
// Names wider than this are cut with "..." in the small-icon and list styles.
constexpr int kListTextWidth = 480;

} // namespace

// --- ContentsModel ----------------------------------------------------------------------------

void ContentsModel::rowsChanged()
{
    // An empty list has no valid index to bound the range, so nothing is emitted. Otherwise every
    // cell of every row repaints, because the marks live in the name column's icon.
    if (m_list.rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(m_list.rowCount() - 1, ColumnCount - 1));
}

void ContentsModel::setHoverRow(int row)
{
    if (row == m_hover)
        return;
    // The row losing the underline and the row gaining it both repaint. Either may be -1, or past
    // the end after a refill, and such rows are skipped.
    const int old = std::exchange(m_hover, row);
    for (int r : {old, row})
        if (r >= 0 && r < m_list.rowCount())
            Q_EMIT dataChanged(index(r, 0), index(r, ColumnCount - 1));
}

int ContentsModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: only the invisible root has rows, and rows have no children.
    return parent.isValid() ? 0 : m_list.rowCount();
}

int ContentsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(ColumnCount);
}

QVariant ContentsModel::data(const QModelIndex &index, int role) const
{
    // Indexes beyond the current list get no data.
    if (!index.isValid() || index.row() >= m_list.rowCount())
        return {};
    const ContentsRow &row = m_list.row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return m_list.text(index.row(), index.column());
    case Qt::DecorationRole: {
        if (index.column() != ColName)
            return {};
        // Entry rows take their icon from the file name, other rows from their node kind. The
        // chosen, link and greyed marks are then laid over that icon.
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
        // Only the hovered row gets a font, an underlined default font. m_hover is set only in web
        // style.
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
    // These are the same alignments as in data, so each header lines up with its cells.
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
      m_iconView(new ContentsItemView<QListView>(m_deliberate, this)),
      m_reportView(new ContentsItemView<QTreeView>(m_deliberate, this)), m_popup(new QMenu(this))
{
    // Fixed object names let the widgets be found by name.
    setObjectName(QStringLiteral("lvContents"));
    m_iconView->setObjectName(QStringLiteral("lvIcons"));
    m_reportView->setObjectName(QStringLiteral("lvReport"));
    // Both views share one model and one selection model, so switching the style keeps the rows
    // and the selection.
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
        // The viewport receives mouse and drag events and the view receives key events, so the
        // filter is installed on both.
        view->viewport()->installEventFilter(this);
        view->installEventFilter(this);
        // A double click activates only in classic style.
        connect(view, &QAbstractItemView::doubleClicked, this, [this] {
            if (!m_webStyle)
                activate();
        });
        // In web style a single click activates only when exactly one row is selected, so a Shift
        // or Ctrl click that extends the selection does not activate.
        connect(view, &QAbstractItemView::clicked, this, [this] {
            if (m_webStyle && selectedRows().size() == 1)
                activate();
        });
        // Hovering underlines the row in web style; it never selects or chooses it.
        connect(view, &QAbstractItemView::entered, this, [this](const QModelIndex &index) {
            if (m_webStyle)
                m_contents->setHoverRow(index.row());
        });
    }
    // Uniform cells and batched layout keep large folders quick to lay out. Cells stay where they
    // are laid out and cannot be dragged.
    m_iconView->setUniformItemSizes(true);
    m_iconView->setLayoutMode(QListView::Batched);
    m_iconView->setBatchSize(2000);
    m_iconView->setResizeMode(QListView::Adjust);
    m_iconView->setMovement(QListView::Static);
    // The report is a flat table with no expand arrows.
    m_reportView->setRootIsDecorated(false);
    m_reportView->setItemsExpandable(false);
    m_reportView->setUniformRowHeights(true);
    m_reportView->setAllColumnsShowFocus(true);
    m_reportView->header()->setSectionsClickable(true);
    m_reportView->header()->setSectionsMovable(false);
    // Header clicks map to SortKey values: Name 1, Type 2, Size 3 and Ratio 4.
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
    // Only the newly selected part reaches the handler, so deselecting rows toggles nothing.
    connect(m_selection, &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &) {
                userSelectionChanged(selected);
            });

    m_stack->addWidget(m_iconView);
    m_stack->addWidget(m_reportView);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    // Style 0 means none has been chosen yet; applyStyle and fitNames treat it as the report.
    m_style = 0;
    applyStyle(); // report view until a style is chosen
}

ContentsView::~ContentsView() = default;

void ContentsView::userSelectionChanged(const QItemSelection &selected)
{
    // Web style: a row is toggled each time the user's click or key makes it selected; a
    // selection made by the program (a revealed entry) or by nobody (hovering) toggles nothing.
    if (!m_webStyle || !m_deliberate)
        return;
    // selected.indexes() holds one index per cell, so keeping only column 0 lists each row once.
    QList<int> rows;
    for (const QModelIndex &index : selected.indexes())
        if (index.column() == 0)
            rows.append(index.row());
    if (rows.isEmpty())
        return;
    // The rows are sorted into list order before they are toggled.
    std::sort(rows.begin(), rows.end());
    toggleRows(rows);
}

int ContentsView::hoverRow() const
{
    return m_contents->hoverRow();
}

QAbstractItemView *ContentsView::currentView() const
{
    return m_stack->currentWidget() == m_reportView ? static_cast<QAbstractItemView *>(m_reportView)
                                                    : m_iconView;
}

void ContentsView::fillFor(Node *node)
{
    // A node the model does not contain (null or gone) empties the list and forgets the shown
    // node, so later toggles and activations do nothing.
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
    // The model hands out the revealed entry's name once. The first row with that name is selected
    // and scrolled to. m_deliberate is false here, so in web style this selection toggles nothing.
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
    // setBusy is optional and may be unset.
    if (setBusy)
        setBusy(true);
    // Repaints stay off while the model resets. Sorting happens inside the reset, so the views
    // only ever see the sorted rows.
    setUpdatesEnabled(false);
    m_contents->beginFill();
    m_contents->list().showFolder(m_model, node);
    m_contents->list().sort(SortKey(m_sortKey));
    m_contents->endFill();
    // m_shown is recorded after the fill, and toggleRows acts only while it matches the model's
    // selected node.
    m_shown = node;
    fitNames();
    setUpdatesEnabled(true);
    if (setBusy)
        setBusy(false);
}

void ContentsView::ShowChildren(Node *node)
{
    // The steps are the same as in ShowFolder, but the list is filled with the node's children.
    if (setBusy)
        setBusy(true);
    setUpdatesEnabled(false);
    m_contents->beginFill();
    m_contents->list().showChildren(m_model, node);
    m_contents->list().sort(SortKey(m_sortKey));
    m_contents->endFill();
    m_shown = node;
    fitNames();
    setUpdatesEnabled(true);
    if (setBusy)
        setBusy(false);
}

void ContentsView::applyStyle()
{
    // Styles follow ViewStyle: 1 large icons, 2 small icons, 3 list, 4 report.
    const int style = m_style == 0 ? 4 : m_style;
    if (style == 4) {
        m_stack->setCurrentWidget(m_reportView);
        QHeaderView *header = m_reportView->header();
        // The columns share the list's width.
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setStretchLastSection(true);
    } else {
        m_stack->setCurrentWidget(m_iconView);
        // Large icons are 32 pixels, and their names wrap under the icon.
        if (style == 1) {
            m_iconView->setViewMode(QListView::IconMode);
            m_iconView->setIconSize(QSize(32, 32));
            m_iconView->setWordWrap(true);
        } else {
            // Small icons and list use 16-pixel icons in wrapping cells. Small icons flow in rows
            // from left to right; the list flows in columns from top to bottom.
            m_iconView->setViewMode(QListView::ListMode);
            m_iconView->setIconSize(QSize(16, 16));
            m_iconView->setWordWrap(false);
            m_iconView->setWrapping(true);
            m_iconView->setFlow(style == 2 ? QListView::LeftToRight : QListView::TopToBottom);
            m_iconView->setMovement(QListView::Static);
        }
    }
    // Cell sizes depend on the style, so they are measured again.
    fitNames();
    currentView()->viewport()->update();
}

void ContentsView::fitNames()
{
    const int style = m_style == 0 ? 4 : m_style;
    if (style == 4)
        return; // the report's columns size themselves
    // Every cell is as wide as the widest name needs (up to a limit): the views lay out cells of
    // one size, so a fixed size would cut longer names however much room is left.
    const QFontMetrics metrics(m_iconView->font());
    const ContentsList &list = m_contents->list();
    const int cap = style == 1 ? kLargeIconTextWidth : kListTextWidth;
    int widest = 0;
    // Measuring stops as soon as one name reaches the cap, since no wider cell could be used.
    for (int r = 0; r < list.rowCount() && widest < cap; ++r)
        widest = std::max(widest, metrics.horizontalAdvance(list.row(r).name));
    widest = std::min(widest, cap);
    const int line = metrics.height();
    if (style == 1) {
        // For example, a widest name of 50 gives max(84, 66) = 84 wide, and a line height of 16
        // gives 32 + 8 + 48 = 88 high.
        const int width = std::max(84, widest + kNameMargin);
        // Long names wrap onto up to three lines under the icon.
        m_iconView->setGridSize(QSize(width, 32 + 8 + 3 * line));
    } else {
        // For example, a widest name of 200 gives a cell 16 + 16 + 200 = 232 wide, at least 20
        // pixels high.
        m_iconView->setGridSize(QSize(16 + kNameMargin + widest, std::max(20, line + 4)));
    }
}

void ContentsView::SetViewStyle(int style)
{
    // Values outside 1..4 change nothing and emit no signal.
    if (style < 1 || style > 4)
        return;
    m_style = style;
    applyStyle();
    Q_EMIT viewStyleChanged(style);
}

void ContentsView::SetSortKey(int key)
{
    // Values outside 1..4 are ignored. Otherwise the key is stored and announced, and then the
    // model's selected node is refilled and sorted by the new key.
    if (key < 1 || key > 4)
        return;
    m_sortKey = key;
    Q_EMIT sortKeyChanged(key);
    fillFor(m_model.selected());
}

void ContentsView::stepViewStyle()
{
    // No style counts as the report, so the first step goes to large icons (4 % 4 + 1 = 1).
    const int style = m_style == 0 ? 4 : m_style;
    SetViewStyle(style % 4 + 1);
}

void ContentsView::stepSortKey()
{
    // No key counts as name, so the first step gives type (1 % 4 + 1 = 2), and ratio wraps back to
    // name.
    const int key = m_sortKey == 0 ? 1 : m_sortKey;
    SetSortKey(key % 4 + 1);
}

void ContentsView::setWebStyle(bool on)
{
    m_webStyle = on;
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(m_iconView),
                                    static_cast<QAbstractItemView *>(m_reportView)}) {
        // Mouse tracking makes the views emit entered without a button held, which drives the
        // underline. Leaving web style also clears the underline.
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
    // selectedRows(0) gives one index per fully selected row.
    for (const QModelIndex &index : m_selection->selectedRows(0))
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ContentsView::selectRow(int row, bool exclusive)
{
    // Rows outside the list are ignored.
    if (row < 0 || row >= m_contents->rowCount())
        return;
    const QModelIndex index = m_contents->index(row, 0);
    QItemSelectionModel::SelectionFlags flags =
        QItemSelectionModel::Select | QItemSelectionModel::Rows;
    if (exclusive)
        flags |= QItemSelectionModel::Clear;
    // setCurrentIndex also moves the current row, and the Rows flag selects the whole row. With
    // Clear, the other rows are deselected.
    m_selection->setCurrentIndex(index, flags);
}

void ContentsView::refreshMarksFromNodes(Node *group)
{
    ContentsList &list = m_contents->list();
    for (int r = 0; r < list.rowCount(); ++r) {
        ContentsRow &row = list.row(r);
        // A row takes its node's marks only when its identity still resolves to a node whose
        // parent is the group. Entry rows have node 0 and are left alone, unless the model
        // resolves 0 to a node.
        if (const Node *node = m_model.nodeById(row.node); node && node->parent == group) {
            row.chosen = node->chosenMark;
            row.greyed = node->greyed;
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
    // The rows belong to the node they were filled for; if the selection has moved on, they are
    // not toggled.
    if (!m_model.contains(t) || t != m_shown)
        return; // the rows belong to another node: nothing
    if (rows.isEmpty())
        return;
    ContentsList &list = m_contents->list();
    // In a zip file or folder, only entry rows count, by their index in the folder. After the
    // model toggles them, every entry row's marks are recomputed from the zip record.
    if (t->kind == NodeKind::Zip || t->kind == NodeKind::Folder) {
        QList<int> entries;
        for (int r : rows)
            if (list.row(r).kind == ContentsRow::Entry)
                entries.append(list.row(r).entry);
        m_model.toggleEntries(t, entries);
        if (const ZipRecord *zip = m_model.ZipOfNode(t))
            list.updateEntryMarks(*zip);
        m_contents->rowsChanged();
    } else if (t->kind == NodeKind::MyZipFiles || t->kind == NodeKind::FavoriteFolder) {
        QList<Node *> nodes;
        for (int r : rows)
            if (list.row(r).kind == ContentsRow::Zip)
                if (Node *node = m_model.nodeById(list.row(r).node))
                    nodes.append(node);
        m_model.toggleZips(t, nodes);
        refreshMarksFromNodes(t);
    }
}

void ContentsView::activate()
{
    const QList<int> rows = selectedRows();
    // Nothing happens without a selection, a shown node in the model, or a handler.
    if (rows.isEmpty() || !m_model.contains(m_shown) || !onActivate)
        return;
    // Only the first selected row in list order is handed on, together with the shown node's
    // identity.
    onActivate(Activation{m_shown->id, m_contents->list().row(rows.first())});
}

void ContentsView::dropFiles(const QStringList &paths)
{
    // An empty list of paths, or no handler, is ignored.
    if (onDrop && !paths.isEmpty())
        onDrop(paths);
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
            // In classic style, releasing any button toggles the rows that the press just
            // selected.
            if (!m_webStyle)
                toggleSelectedRows(); // every button's release toggles
            // The popup appears on a right-button release, after the toggle, and only when the
            // menu has actions.
            if (mouse->button() == Qt::RightButton && !m_popup->isEmpty())
                m_popup->popup(mouse->globalPosition().toPoint());
            break;
        }
        case QEvent::Leave:
            // When the mouse leaves the viewport, the underline is cleared.
            m_contents->setHoverRow(-1);
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove:
            // An acceptable file drag is consumed here. Anything else goes on to the view's own
            // drag handling.
            if (platform::acceptFileDrag(static_cast<QDropEvent *>(event)))
                return true;
            break;
        case QEvent::Drop: {
            // A drop is always consumed here, but only a non-empty list of paths is handed on.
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
        // A released Enter, not auto-repeated and without Shift or Ctrl, toggles the selected rows
        // in classic style, as a button release does.
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && !key->isAutoRepeat() && !m_webStyle &&
            !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
            toggleSelectedRows();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace hb::studio
