// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/core/mainwindow.h"

#include "common/unzipfile.h"
#include "platform/folders.h"
#include "platform/gui/droppedfiles.h"
#include "platform/textfile.h"
#include "studio/core/contentsview.h"
#include "studio/core/neighborhoodtreemodel.h"
#include "studio/core/studiooptions.h"
#include "studio/core/taskregistry.h"
#include "studio/core/taskswindow.h"
#include "studio/core/zipmessages.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QThread>
#include <QTreeView>
#include <QUrl>

namespace hb::studio {

namespace {

// The designed client size and tree width; treeRatio starts as their quotient.
constexpr int kDesignedWidth = 640;
constexpr int kDesignedTreeWidth = 213;

// Underlines the node under the mouse while web-style activation is on.
class HoverDelegate : public QStyledItemDelegate
{
public:
    // The delegate keeps a reference to the window's flag rather than a copy, so setWebStyle takes
    // effect on the next paint. The flag belongs to the window, which outlives the tree that owns
    // this delegate.
    HoverDelegate(const bool &on, QObject *parent) : QStyledItemDelegate(parent), m_on(on) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The underline appears only while web style is on and the item is hovered.
        // State_MouseOver follows plain mouse moves only because setWebStyle turns on mouse
        // tracking.
        if (m_on && (option->state & QStyle::State_MouseOver))
            option->font.setUnderline(true);
    }

private:
    const bool &m_on;
};

QString windowStateFile(const QString &studioFolder)
{
    return studioFolder + QStringLiteral("winstate.txt");
}

} // namespace

TMain::TMain(const Setup &setup, QWidget *parent)
    : QMainWindow(parent), m_studioFolder(setup.studioFolder)
{
    setObjectName(QStringLiteral("TMain"));
    setWindowTitle(QStringLiteral("Orvanta Harbel"));

    // The model is made first because the tree model and the contents view below hold references
    // to it.
    m_model = std::make_unique<Neighborhood>();
    m_model->setStudioFolder(setup.studioFolder);
    m_model->setReaderLibraryFolders(setup.unzipLibraryFolders);
    // The window's own reader (comments); the directories are read by the model's thread.
    m_reader = setup.unzipLibraryFolders.isEmpty()
                   ? std::make_unique<TUnzipFile>()
                   : std::make_unique<TUnzipFile>(setup.unzipLibraryFolders);
    m_reader->OnMessageCallback = mainWindowZipMessage;

    m_treeModel = new NeighborhoodTreeModel(*m_model, this);
    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("tvNeighborhood"));
    m_tree->setModel(m_treeModel);
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setIconSize(QSize(16, 16));
    m_tree->setAcceptDrops(true);
    m_tree->viewport()->setAcceptDrops(true);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setItemDelegate(new HoverDelegate(m_webStyle, m_tree));
    // The filter on the viewport lets eventFilter see item clicks and file drops before the view
    // handles them.
    m_tree->viewport()->installEventFilter(this);

    m_contents = new ContentsView(*m_model, this);
    m_contents->setBusy = [this](bool busy) { setBusy(busy); };
    m_contents->onActivate = [this](const Activation &a) { m_router.activate(a, *this); };
    m_contents->onDrop = [this](const QStringList &paths) { m_router.dropOnList(paths, *this); };

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("spSplitter"));
    m_splitter->addWidget(m_tree);
    m_splitter->addWidget(m_contents);
    m_splitter->setChildrenCollapsible(false);
    // Extra width goes to the list, while applyTreeRatio sets the tree's share explicitly.
    m_splitter->setStretchFactor(1, 1);
    setCentralWidget(m_splitter);

    m_status = new QLabel(QStringLiteral("Welcome to Orvanta Harbel 98!"), this);
    m_status->setObjectName(QStringLiteral("sbStatus"));
    statusBar()->addWidget(m_status, 1);

    // From here the model reports inserts, removals and selection through this window's
    // NeighborhoodUi methods.
    m_model->setUi(this);
    createActions();
    connectActions();

    // Integer division gives 640 / 213 = 3, so the tree starts with a third of the window.
    m_treeRatio = kDesignedWidth / kDesignedTreeWidth;
    restoreWindowState();
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] {
        const int treeWidth = m_tree->width();
        if (treeWidth > 0)
            m_treeRatio = std::max(1, width() / treeWidth);
    });

    m_selectTimer.setSingleShot(true);
    // Rapid changes of the current node, such as arrow-key moves, restart this single-shot timer.
    // Only the node where the selection rests 50 ms later is opened and filled.
    m_selectTimer.setInterval(50);
    connect(&m_selectTimer, &QTimer::timeout, this, &TMain::selectionSettled);
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                Node *node = m_treeModel->nodeOf(current);
                // m_syncing is set while the window mirrors the model's own selection, so that
                // change is not sent back to the model.
                if (!m_syncing)
                    m_model->selectFromView(node);
                // Folders show the open folder while selected.
                if (Node *old = m_treeModel->nodeOf(previous); m_model->contains(old))
                    m_treeModel->nodeChanged(old);
                if (m_model->contains(node))
                    m_treeModel->nodeChanged(node);
                updateCommandStates();
                m_selectTimer.start();
            });
    connect(m_tree, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        if (!m_syncing)
            m_model->expandedFromView(m_treeModel->nodeOf(index), true);
    });
    connect(m_tree, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        if (!m_syncing)
            m_model->expandedFromView(m_treeModel->nodeOf(index), false);
    });
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = m_tree->indexAt(pos);
        Node *node = m_treeModel->nodeOf(index);
        if (!node)
            return;
        m_tree->setCurrentIndex(index); // a right click selects the node
        updateTreePopup(node);
        m_treePopup->popup(m_tree->viewport()->mapToGlobal(pos));
    });

    m_shutdown.saveViewOptions = [this] { saveViewOptions(); };
    m_shutdown.showTaskList = [this] { tasksWindow()->show(); };
    zipCommandLock().setApply([this](bool) {
        // Called inside the lock, from the thread that changed it: the change reaches the
        // user-interface thread in the order the changes were made.
        if (QThread::currentThread() == thread())
            updateCommandStates();
        else
            QMetaObject::invokeMethod(
                this, [this] { updateCommandStates(); }, Qt::QueuedConnection);
    });

    // The desktop root is expanded and selected at start.
    m_syncing = true;
    m_tree->setExpanded(m_treeModel->indexOf(m_model->desktop()), true);
    m_syncing = false;
    m_model->select(m_model->desktop());

    // View options: values 1..4 act as the menu commands; others keep report view by name.
    const ViewOptions options = readViewOptions(studioFolder());
    // Report and By Name are checked as the defaults before the stored options are handed to the
    // contents view.
    action(Command::Report)->setChecked(true);
    action(Command::ByName)->setChecked(true);
    m_contents->SetViewStyle(options.style);
    m_contents->SetSortKey(options.sortKey);
    updateCommandStates();
}

TMain::~TMain()
{
    // The lock callback is cleared first so no thread can queue or call updateCommandStates on a
    // window being torn down. Tasks are then stopped before the model loses its UI.
    zipCommandLock().setApply({});
    m_model->stopTasks();
    m_model->setUi(nullptr);
    // The widgets go after the model (the window's base class is destroyed last) and may still
    // ask for their rows while they are hidden: nothing of the model is left to ask for.
    m_tree->setModel(nullptr);
    m_contents->fillFor(nullptr);
}

QString TMain::studioFolder() const
{
    return m_studioFolder.isEmpty() ? platform::ownFolder() : m_studioFolder;
}

void TMain::createActions()
{
    for (const CommandText &text : commandTexts()) {
        auto *a = new QAction(QString::fromUtf16(text.caption), this);
        a->setObjectName(QLatin1String(text.objectName));
        if (text.buttonCaption)
            a->setIconText(QString::fromUtf16(text.buttonCaption));
        if (text.hint) {
            a->setToolTip(QString::fromUtf16(text.hint));
            a->setStatusTip(QString::fromUtf16(text.hint));
        }
        // m_actions is indexed by the command's value, which action(c) relies on.
        m_actions[size_t(text.command)] = a;
    }
    // A QActionGroup is exclusive by default, so checking one view style unchecks the other three;
    // the same holds for the sort group.
    m_styleGroup = new QActionGroup(this);
    for (Command c :
         {Command::LargeIcons, Command::SmallIcons, Command::ListStyle, Command::Report}) {
        action(c)->setCheckable(true);
        m_styleGroup->addAction(action(c));
    }
    m_sortGroup = new QActionGroup(this);
    for (Command c : {Command::ByName, Command::ByType, Command::BySize, Command::ByRatio}) {
        action(c)->setCheckable(true);
        m_sortGroup->addAction(action(c));
    }

    m_treePopup = new QMenu(this);
    m_treePopup->setObjectName(QStringLiteral("pmTree"));
    m_treePopup->addAction(action(Command::TreeExpand));
    m_treePopup->addAction(action(Command::TreeCollapse));
    m_treePopup->addSeparator();
    m_treePopup->addAction(action(Command::TreeOpenAllLinked));
    m_treePopup->addAction(action(Command::TreeRefreshNeighborhood));
    m_treePopup->addSeparator();
    m_treePopup->addAction(action(Command::TreeSelectAll));
    m_treePopup->addAction(action(Command::TreeUnselectAll));
    m_treePopup->addSeparator();
    m_treePopup->addAction(action(Command::TreeNeighborhoodSettings));

    QMenu *list = m_contents->popupMenu();
    list->setObjectName(QStringLiteral("pmList"));
    QMenu *view = list->addMenu(QStringLiteral("View"));
    for (Command c :
         {Command::LargeIcons, Command::SmallIcons, Command::ListStyle, Command::Report})
        view->addAction(action(c));
    QMenu *arrange = list->addMenu(QStringLiteral("Arrange Icons"));
    for (Command c : {Command::ByName, Command::ByType, Command::BySize, Command::ByRatio})
        arrange->addAction(action(c));
    list->addSeparator();
    list->addAction(action(Command::ListSelectAll));
    list->addAction(action(Command::ListDeselectAll));
}

void TMain::connectActions()
{
    // Every item of every place goes through the router.
    for (const CommandText &text : commandTexts()) {
        const Command c = text.command;
        // c is captured by value, so each action starts its own command.
        connect(action(c), &QAction::triggered, this, [this, c] { m_router.start(c, *this); });
    }
    connect(m_contents, &ContentsView::viewStyleChanged, this, [this](int style) {
        const Command c[] = {Command::LargeIcons, Command::SmallIcons, Command::ListStyle,
                             Command::Report};
        // Styles 1 to 4 map to LargeIcons through Report at indexes 0 to 3.
        action(c[style - 1])->setChecked(true);
    });
    connect(m_contents, &ContentsView::sortKeyChanged, this, [this](int key) {
        const Command c[] = {Command::ByName, Command::ByType, Command::BySize, Command::ByRatio};
        action(c[key - 1])->setChecked(true);
    });
}

Node *TMain::popupNode() const
{
    // The clicked node is used only while the model still contains it; otherwise the current
    // selection takes its place.
    return m_model->contains(m_popupNode) ? m_popupNode : m_model->selected();
}

StudioState TMain::state()
{
    StudioState s;
    s.selected = m_model->selected();
    s.popupNode = popupNode();
    s.readingAllLinks = m_model->readingAllLinks();
    s.scanRunning = m_model->scanRunning();
    s.zipCommandsEnabled = zipCommandLock().commandsEnabled();
    return s;
}

void TMain::updateCommandStates()
{
    const StudioState s = state();
    // All actions are enabled or disabled from one snapshot of the state.
    for (const CommandText &text : commandTexts())
        action(text.command)->setEnabled(m_router.enabled(text.command, s));
}

void TMain::updateTreePopup(Node *node)
{
    // The node is remembered so that popup commands act on the clicked node through popupNode().
    m_popupNode = node;
    updateCommandStates();
}

TTasks *TMain::tasksWindow()
{
    // The tasks window is made on the first request and owned by the main window.
    if (!m_tasks) {
        m_ownTasks = std::make_unique<TTasks>(taskRegistry());
        m_tasks = m_ownTasks.get();
    }
    return m_tasks;
}

void TMain::setWebStyle(bool on)
{
    m_webStyle = on;
    // Mouse tracking lets hover underlining and cursors follow the mouse without a button held.
    m_tree->setMouseTracking(on);
    m_contents->setWebStyle(on);
    m_tree->viewport()->update();
}

void TMain::saveViewOptions()
{
    // Both saves run, and their two results are reported together.
    reportUnsavedOptions(
        {writeViewOptions(studioFolder(), {m_contents->viewStyle(), m_contents->sortKey()}),
         saveWindowState()});
}

// --- Size, position and splitter ------------------------------------------------------------

QSize TMain::firstStartSize() const
{
    // The report's seven columns at the width of their titles and of typical contents, beside the
    // tree's share of the window.
    const QFontMetrics metrics(m_contents->reportView()->font());
    const QString samples[ColumnCount] = {QStringLiteral("A long file name of the archive.txt"),
                                          QStringLiteral("05/17/20 10:30:00"),
                                          QStringLiteral("9999999KB"),
                                          QStringLiteral("10.0:1"),
                                          QStringLiteral("ABCDEF01"),
                                          QStringLiteral("RHSA"),
                                          QStringLiteral("Plain text document")};
    int columns = 0;
    // Each column takes the wider of its sample and its title, plus 24 pixels.
    for (int c = 0; c < ColumnCount; ++c)
        columns += std::max(metrics.horizontalAdvance(samples[c]),
                            metrics.horizontalAdvance(columnTitle(c))) +
                   24;
    columns += 24; // frame and scroll bar
    // The list gets what the tree leaves: width - width / treeRatio.
    int width = columns * m_treeRatio / std::max(1, m_treeRatio - 1);
    // The height is 5/8 of the width but at least 480: a width of 900 gives 562.
    int height = std::max(480, width * 5 / 8);
    // The size is clamped to the screen's available area.
    if (const QScreen *screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        width = std::min(width, room.width());
        height = std::min(height, room.height());
    }
    return {width, height};
}

void TMain::restoreWindowState()
{
    QStringList lines;
    // The state file needs two lines: base64 geometry, then the tree ratio. A ratio below 1 or
    // geometry that cannot be restored falls back to the first-start size.
    if (platform::readTextLines(windowStateFile(studioFolder()), &lines) && lines.size() >= 2) {
        const QByteArray geometry = QByteArray::fromBase64(lines[0].toLatin1());
        const int ratio = lines[1].toInt();
        if (ratio >= 1 && restoreGeometry(geometry)) {
            m_treeRatio = ratio;
            applyTreeRatio();
            return;
        }
    }
    resize(firstStartSize());
    applyTreeRatio();
}

platform::FileError TMain::saveWindowState()
{
    platform::FileError error;
    platform::writeTextLines(
        windowStateFile(studioFolder()),
        {QString::fromLatin1(saveGeometry().toBase64()), QString::number(m_treeRatio)}, &error);
    return error;
}

// --- Selection ----------------------------------------------------------------------------------

void TMain::selectionSettled()
{
    m_selectTimer.stop();
    Node *node = m_model->selected();
    // The selected node may have been removed while the timer ran.
    if (!m_model->contains(node))
        return;
    // A link is read; when the reading ends the model selects the zip node (or, when it fails,
    // the link's folder) and the list follows then.
    if (node->kind == NodeKind::Link)
        m_model->OpenZip(node->data, node);
    m_contents->fillFor(m_model->selected());
}

void TMain::openDroppedFiles(const QStringList &paths)
{
    m_router.dropOnTree(paths, *this);
}

// --- NeighborhoodUi ---------------------------------------------------------------------------

void TMain::beginInsertNodes(Node *parent, int first, int last)
{
    m_treeModel->beginInsertNodes(parent, first, last);
}

void TMain::endInsertNodes()
{
    m_treeModel->endInsertNodes();
}

void TMain::beginRemoveNodes(Node *parent, int first, int last)
{
    m_treeModel->beginRemoveNodes(parent, first, last);
}

void TMain::endRemoveNodes()
{
    m_treeModel->endRemoveNodes();
}

void TMain::nodeChanged(Node *node)
{
    m_treeModel->nodeChanged(node);
}

void TMain::showStatus(const QString &text)
{
    m_status->setText(text);
}

void TMain::setBusy(bool busy)
{
    // Covers the tree and both list views, whichever of them is shown.
    for (QWidget *w : {m_tree->viewport(), m_contents->iconView()->viewport(),
                       m_contents->reportView()->viewport()}) {
        if (busy)
            w->setCursor(Qt::WaitCursor);
        else if (w == m_tree->viewport() || !m_contents->webStyle())
            w->unsetCursor();
        else
            w->setCursor(Qt::PointingHandCursor);
    }
}

void TMain::bringToFront()
{
    // A hidden window is not shown by a hand-off; only a visible one is restored and raised.
    if (!isVisible())
        return;
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TMain::selectionChanged(Node *node)
{
    m_syncing = true;
    // The guard keeps currentChanged from calling selectFromView back. The timer started below
    // then fills the list.
    m_tree->setCurrentIndex(m_treeModel->indexOf(node));
    m_syncing = false;
    updateCommandStates();
    m_selectTimer.start();
}

void TMain::expansionChanged(Node *node)
{
    m_syncing = true;
    // The tree's expansion is mirrored from node->expanded without reporting back to the model.
    m_tree->setExpanded(m_treeModel->indexOf(node), node->expanded);
    m_syncing = false;
}

void TMain::stateChanged()
{
    updateCommandStates();
}

void TMain::refillContents()
{
    m_contents->fillFor(m_model->selected());
}

void TMain::findRequestServed()
{
    if (onFindRequestServed)
        onFindRequestServed();
}

void TMain::findRequestDropped()
{
    if (onFindRequestDropped)
        onFindRequestDropped();
}

// --- StudioContext ----------------------------------------------------------------------------

void TMain::setViewStyle(int style)
{
    m_contents->SetViewStyle(style);
}

void TMain::stepViewStyle()
{
    m_contents->stepViewStyle();
}

void TMain::setSortKey(int key)
{
    m_contents->SetSortKey(key);
}

void TMain::stepSortKey()
{
    m_contents->stepSortKey();
}

void TMain::showTaskList()
{
    tasksWindow()->show();
}

void TMain::terminateStudio()
{
    hb::studio::terminateStudio(m_shutdown);
}

void TMain::compressDropped(const CompressDrop &drop)
{
    if (onCompressDrop)
        onCompressDrop(drop);
}

void TMain::viewEntry(const ViewRequest &request)
{
    if (onViewEntry)
        onViewEntry(request);
}

// --- Events -----------------------------------------------------------------------------------

void TMain::closeEvent(QCloseEvent *event)
{
    // onClosed runs only after the close is confirmed and accepted.
    if (confirmMainWindowClose(m_shutdown)) {
        event->accept();
        if (onClosed)
            onClosed();
    } else
        event->ignore();
}

void TMain::applyTreeRatio()
{
    // Before layout the splitter's width can be 0, so the window's width is used instead.
    const int total = m_splitter->width() > 0 ? m_splitter->width() : width();
    // A ratio of 1 is treated as half. For example, a width of 900 with ratio 3 gives a tree of
    // 300 and a list of 600 when the splitter is 900 wide.
    const int tree = m_treeRatio <= 1 ? width() / 2 : width() / m_treeRatio;
    m_splitter->setSizes({tree, std::max(0, total - tree)});
}

void TMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // On every resize the tree keeps its share of the window rather than its pixel width.
    applyTreeRatio();
}

void TMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The size grip is hidden while the window is maximized and shown otherwise.
    if (event->type() == QEvent::WindowStateChange)
        statusBar()->setSizeGripEnabled(!isMaximized());
}

bool TMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_tree->viewport())
        return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        const QPoint pos = mouse->position().toPoint();
        const QModelIndex index = m_tree->indexAt(pos);
        Node *node = m_treeModel->nodeOf(index);
        if (!node)
            break;
        // The item's rectangle starts after the expand arrow: a release over the arrow belongs
        // to the arrow alone, which expands or collapses its own node.
        const QRect item = m_tree->visualRect(index);
        if (!item.contains(pos))
            break;
        // The icon zone is the 16-pixel icon plus 6 pixels from the item's left. An item starting
        // at 40 has its icon zone at x below 62.
        const bool overIcon = pos.x() < item.left() + m_tree->iconSize().width() + 6;
        // A click on the icon acts on content nodes other than links. In web style, a click on the
        // text of the already selected node toggles its expansion.
        if (overIcon && node->isContent() && node->kind != NodeKind::Link) {
            m_model->iconClicked(node);
        } else if (!overIcon && m_webStyle && node == m_model->selected()) {
            m_model->setExpanded(node, !node->expanded);
        }
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
        // Only drags that acceptFileDrag accepts are consumed here; others go on to the base
        // filter.
        if (platform::acceptFileDrag(static_cast<QDropEvent *>(event)))
            return true;
        break;
    case QEvent::Drop:
        // A drop on the tree is always consumed, and its files go to the router.
        openDroppedFiles(platform::takeDroppedFiles(static_cast<QDropEvent *>(event)));
        return true;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace hb::studio
