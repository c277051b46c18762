// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/core/mainwindow.h"

#include "common/unzipfile.h"
#include "platform/folders.h"
#include "platform/gui/droppedfiles.h"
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
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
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
constexpr int kDesignedHeight = 440;
constexpr int kDesignedTreeWidth = 213;

// Underlines the node under the mouse while web-style activation is on.
class HoverDelegate : public QStyledItemDelegate
{
public:
    HoverDelegate(const bool &on, QObject *parent) : QStyledItemDelegate(parent), m_on(on) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (m_on && (option->state & QStyle::State_MouseOver))
            option->font.setUnderline(true);
    }

private:
    const bool &m_on;
};

constexpr Command kZipCommands[] = {Command::CreateNewFile, Command::IntoSelectedFile,
                                    Command::EraseSelected, Command::RepairZip};

} // namespace

TMain::TMain(const Setup &setup, QWidget *parent)
    : QMainWindow(parent), m_studioFolder(setup.studioFolder)
{
    setObjectName(QStringLiteral("TMain"));
    setWindowTitle(QStringLiteral("Orvanta Harbel"));

    m_model = std::make_unique<Neighborhood>();
    m_model->setStudioFolder(setup.studioFolder);
    m_reader = setup.unzipLibraryFolders.isEmpty()
                   ? std::make_unique<TUnzipFile>()
                   : std::make_unique<TUnzipFile>(setup.unzipLibraryFolders);
    m_reader->OnMessageCallback = mainWindowZipMessage;
    m_model->setReader(m_reader.get());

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
    m_tree->viewport()->installEventFilter(this);

    m_contents = new ContentsView(*m_model, this);
    m_contents->showStatus = [this](const QString &text) { showStatus(text); };
    m_contents->setBusy = [this](bool busy) { setBusy(busy); };

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("spSplitter"));
    m_splitter->addWidget(m_tree);
    m_splitter->addWidget(m_contents);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setStretchFactor(1, 1);
    setCentralWidget(m_splitter);

    m_status = new QLabel(QStringLiteral("Welcome to Orvanta Harbel 98!"), this);
    m_status->setObjectName(QStringLiteral("sbStatus"));
    statusBar()->addWidget(m_status, 1);

    m_model->setUi(this);
    createActions();
    connectActions();

    resize(kDesignedWidth, kDesignedHeight);
    m_treeRatio = kDesignedWidth / kDesignedTreeWidth;
    m_splitter->setSizes({kDesignedTreeWidth, kDesignedWidth - kDesignedTreeWidth});
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] {
        const int treeWidth = m_tree->width();
        if (treeWidth > 0)
            m_treeRatio = std::max(1, width() / treeWidth);
    });

    m_selectTimer.setSingleShot(true);
    m_selectTimer.setInterval(50);
    connect(&m_selectTimer, &QTimer::timeout, this, &TMain::selectionSettled);
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                Node *node = m_treeModel->nodeOf(current);
                if (!m_syncing)
                    m_model->selectFromView(node);
                // Folders show the open folder while selected.
                if (Node *old = m_treeModel->nodeOf(previous); m_model->contains(old))
                    m_treeModel->nodeChanged(old);
                if (m_model->contains(node))
                    m_treeModel->nodeChanged(node);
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
        m_popupNode = node;
        updateTreePopup(node);
        m_treePopup->popup(m_tree->viewport()->mapToGlobal(pos));
    });

    m_shutdown.saveViewOptions = [this] { saveViewOptions(); };
    m_shutdown.showTaskList = [this] { tasksWindow()->show(); };
    zipCommandLock().setApply([this](bool enabled) {
        // Tasks grey the commands from their own threads.
        QMetaObject::invokeMethod(
            this,
            [this, enabled] {
                for (Command c : kZipCommands)
                    enableAction(c, enabled);
            },
            QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::QueuedConnection);
    });

    // The desktop root is expanded and selected at start.
    m_syncing = true;
    m_tree->setExpanded(m_treeModel->indexOf(m_model->desktop()), true);
    m_syncing = false;
    m_model->select(m_model->desktop());

    // View options: values 1..4 act as the menu commands; others keep report view by name.
    const ViewOptions options = readViewOptions(studioFolder());
    action(Command::Report)->setChecked(true);
    action(Command::ByName)->setChecked(true);
    m_contents->SetViewStyle(options.style);
    m_contents->SetSortKey(options.sortKey);
}

TMain::~TMain()
{
    zipCommandLock().setApply({});
    m_model->setUi(nullptr);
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
        m_actions[size_t(text.command)] = a;
        m_requested[size_t(text.command)] = true;
    }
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
    auto on = [this](Command c, auto &&fn) {
        connect(action(c), &QAction::triggered, this, std::forward<decltype(fn)>(fn));
    };
    on(Command::UpdateFavorites, [this] { m_model->RefreshNeighborhood(); });
    on(Command::TreeRefreshNeighborhood, [this] { m_model->RefreshNeighborhood(); });
    on(Command::OpenAllLinked, [this] { m_model->OpenAllLinkedFiles(m_model->selected()); });
    on(Command::TreeOpenAllLinked, [this] { m_model->OpenAllLinkedFiles(popupNode()); });
    on(Command::StopOpeningLinked, [this] { m_model->stopOpeningLinkedFiles(); });
    on(Command::Terminate, [this] { terminateStudio(m_shutdown); });

    on(Command::LargeIcons, [this] { m_contents->SetViewStyle(1); });
    on(Command::SmallIcons, [this] { m_contents->SetViewStyle(2); });
    on(Command::ListStyle, [this] { m_contents->SetViewStyle(3); });
    on(Command::Report, [this] { m_contents->SetViewStyle(4); });
    on(Command::ChooseViewStyle, [this] { m_contents->stepViewStyle(); });
    on(Command::ByName, [this] { m_contents->SetSortKey(1); });
    on(Command::ByType, [this] { m_contents->SetSortKey(2); });
    on(Command::BySize, [this] { m_contents->SetSortKey(3); });
    on(Command::ByRatio, [this] { m_contents->SetSortKey(4); });
    on(Command::ChooseViewType, [this] { m_contents->stepSortKey(); });
    connect(m_contents, &ContentsView::viewStyleChanged, this, [this](int style) {
        const Command c[] = {Command::LargeIcons, Command::SmallIcons, Command::ListStyle,
                             Command::Report};
        action(c[style - 1])->setChecked(true);
    });
    connect(m_contents, &ContentsView::sortKeyChanged, this, [this](int key) {
        const Command c[] = {Command::ByName, Command::ByType, Command::BySize, Command::ByRatio};
        action(c[key - 1])->setChecked(true);
    });

    on(Command::ExpandAll, [this] { m_model->setExpandedBelow(m_model->selected(), true); });
    on(Command::CollapseAll, [this] { m_model->setExpandedBelow(m_model->selected(), false); });
    on(Command::TreeExpand, [this] { m_model->setExpandedBelow(popupNode(), true); });
    on(Command::TreeCollapse, [this] { m_model->setExpandedBelow(popupNode(), false); });
    on(Command::SelectAll, [this] { m_model->chooseGroup(m_model->selected(), true); });
    on(Command::UnselectAll, [this] { m_model->chooseGroup(m_model->selected(), false); });
    on(Command::TreeSelectAll, [this] { m_model->chooseGroup(popupNode(), true); });
    on(Command::TreeUnselectAll, [this] { m_model->chooseGroup(popupNode(), false); });
    on(Command::ListSelectAll, [this] { m_model->chooseSelectedFolder(true); });
    on(Command::ListDeselectAll, [this] { m_model->chooseSelectedFolder(false); });
    on(Command::BackOneLevel, [this] {
        Node *node = m_model->selected();
        if (m_model->contains(node) && node != m_model->desktop())
            m_model->select(node->parent);
    });
    on(Command::TaskList, [this] { tasksWindow()->show(); });
}

Node *TMain::popupNode() const
{
    return m_model->contains(m_popupNode) ? m_popupNode : m_model->selected();
}

void TMain::updateTreePopup(Node *node)
{
    m_popupNode = node;
    const bool favRoot = node->kind == NodeKind::FavoritesRoot;
    const bool favFolder = node->kind == NodeKind::FavoriteFolder;
    enableAction(Command::TreeNeighborhoodSettings, favRoot);
    enableAction(Command::TreeOpenAllLinked,
                 (node->kind == NodeKind::Desktop || favRoot || favFolder) &&
                     action(Command::OpenAllLinked)->isEnabled() && !m_model->readingAllLinks());
    const bool group = node->kind == NodeKind::MyZipFiles || favRoot || favFolder;
    enableAction(Command::TreeSelectAll, group);
    enableAction(Command::TreeUnselectAll, group);
    enableAction(Command::TreeRefreshNeighborhood,
                 favRoot && action(Command::UpdateFavorites)->isEnabled());
}

TTasks *TMain::tasksWindow()
{
    if (!m_tasks) {
        m_ownTasks = std::make_unique<TTasks>(taskRegistry());
        m_tasks = m_ownTasks.get();
    }
    return m_tasks;
}

void TMain::setWebStyle(bool on)
{
    m_webStyle = on;
    m_tree->setMouseTracking(on);
    m_contents->setWebStyle(on);
    m_tree->viewport()->update();
}

void TMain::saveViewOptions()
{
    reportUnsavedOptions(
        {writeViewOptions(studioFolder(), {m_contents->viewStyle(), m_contents->sortKey()})});
}

void TMain::selectionSettled()
{
    m_selectTimer.stop();
    Node *node = m_model->selected();
    if (!m_model->contains(node))
        return;
    if (node->kind == NodeKind::Link) {
        const QString path = node->text;
        if (!m_model->OpenZip(path, node)) {
            // A zip file already open elsewhere has had its node selected; otherwise the
            // selection goes back to the link's folder.
            if (!m_model->FindZip(path) && m_model->contains(node))
                m_model->select(node->parent);
            return;
        }
    }
    m_contents->fillFor(m_model->selected());
}

void TMain::openDroppedFiles(const QStringList &paths)
{
    for (const QString &path : paths)
        m_model->OpenZip(path, nullptr);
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

void TMain::processEvents()
{
    QCoreApplication::processEvents();
}

void TMain::bringToFront()
{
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
    m_tree->setCurrentIndex(m_treeModel->indexOf(node));
    m_syncing = false;
    m_selectTimer.start();
}

void TMain::expansionChanged(Node *node)
{
    m_syncing = true;
    m_tree->setExpanded(m_treeModel->indexOf(node), node->expanded);
    m_syncing = false;
}

void TMain::setCommandEnabled(Command command, bool enabled)
{
    enableAction(command, enabled);
}

void TMain::enableAction(Command command, bool enabled)
{
    m_requested[size_t(command)] = enabled;
    action(command)->setEnabled(enabled && !m_unavailable[size_t(command)]);
}

void TMain::setCommandAvailable(Command command, bool available)
{
    m_unavailable[size_t(command)] = !available;
    action(command)->setEnabled(m_requested[size_t(command)] && available);
}

bool TMain::commandEnabled(Command command) const
{
    return action(command)->isEnabled();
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

// --- Events -----------------------------------------------------------------------------------

void TMain::closeEvent(QCloseEvent *event)
{
    if (confirmMainWindowClose(m_shutdown)) {
        event->accept();
        if (onClosed)
            onClosed();
    } else
        event->ignore();
}

void TMain::applyTreeRatio()
{
    const int total = m_splitter->width();
    const int tree = m_treeRatio <= 1 ? width() / 2 : width() / m_treeRatio;
    m_splitter->setSizes({tree, std::max(0, total - tree)});
}

void TMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    applyTreeRatio();
}

void TMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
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
        const QRect item = m_tree->visualRect(index);
        const bool overIcon =
            pos.x() >= item.left() && pos.x() < item.left() + m_tree->iconSize().width() + 6;
        if (overIcon && node->isContent() && node->kind != NodeKind::Link) {
            m_model->iconClicked(node);
        } else if (!overIcon && m_webStyle) {
            Node *selected = m_model->selected();
            if (m_model->contains(selected))
                m_model->setExpanded(selected, !selected->expanded);
        }
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
        if (platform::acceptFileDrag(static_cast<QDropEvent *>(event)))
            return true;
        break;
    case QEvent::Drop:
        openDroppedFiles(platform::takeDroppedFiles(static_cast<QDropEvent *>(event)));
        return true;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace hb::studio
