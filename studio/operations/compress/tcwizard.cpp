// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/compress/tcwizard.h"

#include "studio/operations/compress/compressoperation.h"
#include "studio/operations/wizardviews/shellviews.h"
#include "studio/operations/wizardviews/wizardparts.h"

#include <QCloseEvent>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace hb::studio {

namespace {

// Every explanatory text on the pages wraps to the width of its page.
QLabel *wrappedText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// The button shows only a style icon, so its hint serves as both its tooltip and its accessible
// name.
QToolButton *pictureButton(const QString &name, QStyle::StandardPixmap picture, const QString &hint,
                           QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(parent->style()->standardIcon(picture));
    b->setToolTip(hint);
    b->setAccessibleName(hint);
    return b;
}

} // namespace

// The minimum size equals the starting size, so the window can only grow.
TcWizard::TcWizard(CompressOperation &operation, Neighborhood *model, QWidget *parent)
    : QWidget(parent, wizardWindowFlags()), m_op(operation), m_model(model)
{
    setObjectName(QStringLiteral("TcWizard"));
    setWindowTitle(QStringLiteral("Orvanta Zip"));
    setMinimumSize(577, 409);
    resize(577, 409);

    // The status label shows the current step's title and stays empty until showStep fills it.
    m_status = titleLabel({}, this);

    m_steps = new QStackedWidget(this);
    m_steps->setObjectName(QStringLiteral("Steps"));
    // Pages must be added in step order, because showStep shows step n at stack index n - 1.
    // folderPage also stores its tree and its list widget in the fields for its list.
    m_steps->addWidget(folderPage(
        QStringLiteral("Step1"), QStringLiteral("Tree98"), SourceList::Trees,
        QStringLiteral("Tree"),
        {QStringLiteral("You can compress trees. A tree is a folder containing files, and more "
                        "folders inside it. If you compress a tree, all the files inside it as "
                        "well as all the files beneath the folders inside it will be compressed "
                        "automatically."),
         QStringLiteral("Choose the trees to compress. You can skip this step if you do not want "
                        "to compress any trees at this time.")}));
    m_steps->addWidget(folderPage(
        QStringLiteral("Step2"), QStringLiteral("Folder98"), SourceList::Folders,
        QStringLiteral("Folder"),
        {QStringLiteral("You can also compress a single folder, with all the files inside it. "
                        "Unlike compressing a tree, this will not compress any files and folders "
                        "beneath the folder you choose to compress."),
         QStringLiteral("Choose the folders to compress. If you do not want to compress any "
                        "folders at this time, you can skip this step.")}));
    m_steps->addWidget(filesPage());
    m_steps->addWidget(nowPage());

    auto *refresh =
        namedButton(QStringLiteral("ToolbarButton973"), QStringLiteral("Refresh"), this);
    auto *close = namedButton(QStringLiteral("ToolbarButton972"), QStringLiteral("Close"), this);
    m_back = namedButton(QStringLiteral("wback"), QStringLiteral("Back"), this);
    m_next = namedButton(QStringLiteral("wnext"), QStringLiteral("Next"), this);
    // Next is the default button, so Enter moves forward.
    m_next->setDefault(true);
    connect(refresh, &QPushButton::clicked, this, &TcWizard::refresh);
    // Close only hides the window, so the wizard and its lists remain for the next showWizard.
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    connect(m_back, &QPushButton::clicked, this, &TcWizard::back);
    connect(m_next, &QPushButton::clicked, this, &TcWizard::next);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(refresh);
    buttons->addWidget(close);
    buttons->addStretch();
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addWidget(m_steps, 1);
    layout->addLayout(buttons);
}

// This builds the page for step 1 or step 2, with a folder tree on the left and the list with its
// three buttons on the right. texts[0] goes above and texts[1] below. Widget names are built from
// suffix, so "Tree" gives lTree, aTree, sTree and cTree. Any list other than Trees stores its tree
// in m_folders.
QWidget *TcWizard::folderPage(const QString &name, const QString &treeName, SourceList list,
                              const QString &suffix, const QStringList &texts)
{
    auto *page = new QWidget(m_steps);
    page->setObjectName(name);
    auto *tree = new ShellFolderTree(page);
    tree->setObjectName(treeName);
    (list == SourceList::Trees ? m_trees : m_folders) = tree;
    auto *entries = new QListWidget(page);
    entries->setObjectName(QLatin1Char('l') + suffix);
    // Extended selection lets one press of Remove take out several rows.
    entries->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lists[size_t(list)] = entries;
    auto *add = namedButton(QLatin1Char('a') + suffix, QStringLiteral("Add to List"), page);
    auto *remove = namedButton(QLatin1Char('s') + suffix, QStringLiteral("Remove"), page);
    auto *clear = namedButton(QLatin1Char('c') + suffix, QStringLiteral("Clear"), page);
    // Each lambda captures list by value, so the buttons of each page act on that page's own list.
    connect(add, &QPushButton::clicked, this, [this, list] { addSelected(list); });
    connect(remove, &QPushButton::clicked, this, [this, list] { removeSelected(list); });
    connect(clear, &QPushButton::clicked, this, [this, list] { clearList(list); });
    // Double-clicking a folder in the tree adds it, just as "Add to List" does.
    connect(tree, &QTreeView::doubleClicked, this, [this, list] { addSelected(list); });
    // Double-clicking an entry selects its path in the page's tree.
    connect(entries, &QListWidget::itemDoubleClicked, this,
            [this, list](QListWidgetItem *item) { revealListed(list, item->text()); });

    auto *side = new QVBoxLayout;
    side->addWidget(entries, 1);
    auto *row = new QHBoxLayout;
    row->addWidget(add);
    row->addWidget(remove);
    row->addWidget(clear);
    side->addLayout(row);
    auto *body = new QHBoxLayout;
    body->addWidget(tree, 1);
    body->addLayout(side, 1);
    auto *layout = new QVBoxLayout(page);
    // QStringList::value gives an empty string when fewer than two texts are passed.
    layout->addWidget(wrappedText(texts.value(0), page));
    layout->addLayout(body, 1);
    layout->addWidget(wrappedText(texts.value(1), page));
    return page;
}

// This builds step 3. A folder tree feeds a file list, and the selected files go into lFiles
// through icon buttons.
QWidget *TcWizard::filesPage()
{
    auto *page = new QWidget(m_steps);
    page->setObjectName(QStringLiteral("Step3"));
    m_fileFolders = new ShellFolderTree(page);
    m_fileFolders->setObjectName(QStringLiteral("Files98"));
    m_fileList = new ShellFileList(page);
    m_fileList->setObjectName(QStringLiteral("FileName98"));
    m_fileList->reportView()->setObjectName(QStringLiteral("FileName98Report"));
    m_fileList->iconView()->setObjectName(QStringLiteral("FileName98Icons"));
    // Choosing a folder in the tree shows it in the file list. The call after the connect fills
    // the list once, so it starts on the tree's current selection.
    connect(m_fileFolders, &ShellFolderTree::pathSelected, m_fileList, &ShellFileList::setFolder);
    m_fileList->setFolder(m_fileFolders->selectedPath());
    auto *entries = new QListWidget(page);
    entries->setObjectName(QStringLiteral("lFiles"));
    entries->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lists[size_t(SourceList::Files)] = entries;
    auto *add = pictureButton(QStringLiteral("aFiles"), QStyle::SP_ArrowDown,
                              QStringLiteral("Add the selected files"), page);
    auto *remove = pictureButton(QStringLiteral("sFiles"), QStyle::SP_DialogDiscardButton,
                                 QStringLiteral("Remove the selected entries"), page);
    auto *clear = pictureButton(QStringLiteral("cFiles"), QStyle::SP_TrashIcon,
                                QStringLiteral("Clear the list"), page);
    connect(add, &QToolButton::clicked, this, [this] { addSelected(SourceList::Files); });
    connect(remove, &QToolButton::clicked, this, [this] { removeSelected(SourceList::Files); });
    connect(clear, &QToolButton::clicked, this, [this] { clearList(SourceList::Files); });

    auto *browse = new QSplitter(page);
    browse->addWidget(m_fileFolders);
    browse->addWidget(m_fileList);
    // The file list gets twice the stretch of the folder tree.
    browse->setStretchFactor(1, 2);
    auto *row = new QHBoxLayout;
    row->addWidget(add);
    row->addWidget(remove);
    row->addWidget(clear);
    row->addStretch();
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(wrappedText(
        QStringLiteral("And, of course, you can compress individual files. Please choose the files "
                       "you wish to compress below. As usual, if you do not want to compress any "
                       "files, you can skip this step."),
        page));
    // The browser gets twice the height of the entry list below it.
    layout->addWidget(browse, 2);
    layout->addLayout(row);
    layout->addWidget(entries, 1);
    return page;
}

// Step 4 holds only the settings button. Next on this page reaches step 5.
QWidget *TcWizard::nowPage()
{
    auto *page = new QWidget(m_steps);
    page->setObjectName(QStringLiteral("Step4"));
    auto *settings = namedButton(QStringLiteral("ToolbarButton971"),
                                 QStringLiteral("Compression Settings..."), page);
    // The settings editor is started by the operation, not by this window.
    connect(settings, &QPushButton::clicked, this, [this] { m_op.startSettingsEditor(); });
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(wrappedText(
        QStringLiteral("Before compression, you may review your compression settings:"), page));
    layout->addWidget(settings, 0, Qt::AlignLeft);
    layout->addStretch();
    layout->addWidget(wrappedText(
        QStringLiteral("Click \"Next\" to start compression when you are ready."), page));
    return page;
}

QListWidget *TcWizard::listWidget(SourceList list) const
{
    // The slots stay null until the three list pages have been built in the constructor.
    return m_lists[size_t(list)];
}

void TcWizard::showWizard()
{
    // begin runs first, so the step and lists shown are those of a fresh showing. When the setup
    // has no sort-key or view-style function, the fixed values 1 and 4 are used.
    m_op.begin();
    // The file list follows the contents view's look and order.
    const OperationSetup &setup = m_op.setup();
    m_fileList->setSortKey(setup.sortKey ? setup.sortKey() : 1);
    m_fileList->setViewStyle(setup.viewStyle ? setup.viewStyle() : 4);
    updateFromOperation();
    showCentred(this);
}

void TcWizard::updateFromOperation()
{
    for (SourceList list : {SourceList::Trees, SourceList::Folders, SourceList::Files}) {
        QListWidget *widget = listWidget(list);
        // Each list widget is cleared and refilled from the wizard. The widgets therefore hold no
        // entries of their own, and their row numbers match the wizard's rows, which
        // removeSelected relies on.
        widget->clear();
        widget->addItems(m_op.wizard().list(list));
    }
    showStep();
}

void TcWizard::showStep()
{
    const CompressWizard &w = m_op.wizard();
    m_status->setText(w.title());
    // Steps 1 to 4 show page step - 1. On step 5 the page is left unchanged.
    if (w.step() >= 1 && w.step() <= 4)
        m_steps->setCurrentIndex(w.step() - 1);
    m_back->setEnabled(w.backEnabled());
    m_next->setEnabled(w.nextEnabled());
}

void TcWizard::addSelected(SourceList list)
{
    CompressWizard &w = m_op.wizard();
    if (list == SourceList::Files) {
        // Only files: a selected folder ends with "/".
        QStringList files;
        // The files page can add several paths at once. The tree pages add one path, the tree's
        // selected one, and add refuses it when it is empty.
        for (const QString &path : m_fileList->selectedPaths())
            if (!path.endsWith(u'/'))
                files << path;
        w.addAll(list, files);
    } else {
        w.add(list, (list == SourceList::Trees ? m_trees : m_folders)->selectedPath());
    }
    updateFromOperation();
}

void TcWizard::removeSelected(SourceList list)
{
    QList<int> rows;
    // These widget rows index the wizard's list directly, because updateFromOperation rebuilt the
    // widget in the same order.
    for (const QModelIndex &index : listWidget(list)->selectionModel()->selectedRows())
        rows << index.row();
    m_op.wizard().remove(list, rows);
    updateFromOperation();
}

void TcWizard::clearList(SourceList list)
{
    m_op.wizard().clear(list);
    updateFromOperation();
}

void TcWizard::revealListed(SourceList list, const QString &path)
{
    // Only the Trees and Folders pages have a tree to select in. Any other list gives null and
    // nothing happens.
    ShellFolderTree *tree = list == SourceList::Trees     ? m_trees
                            : list == SourceList::Folders ? m_folders
                                                          : nullptr;
    if (tree)
        tree->selectPath(path);
}

void TcWizard::next()
{
    // The operation takes the press together with the model and decides whether compression
    // starts.
    const CompressOperation::NextResult result = m_op.next(m_model);
    if (result == CompressOperation::NextResult::Started) {
        // Once compression starts, the window hides. Resetting the wizard makes the next showing
        // begin at its first shown step, while the lists keep their entries.
        hide();
        m_op.wizard().begin(); // the next showing starts over; the lists stay
        return;
    }
    // When compression does not start, the step is shown as it now is, whether or not it changed.
    showStep();
}

void TcWizard::back()
{
    // back does nothing when Back is not enabled. showStep then keeps the buttons matching the
    // step.
    m_op.wizard().back();
    showStep();
}

void TcWizard::refresh()
{
    // Each tree's selection is cleared before it is refreshed.
    for (ShellFolderTree *tree : {m_trees, m_folders, m_fileFolders}) {
        tree->clearSelection();
        tree->refresh();
    }
    m_fileList->refresh();
    // The file page's folder tree selects its top item.
    const QModelIndex top = m_fileFolders->model()->index(0, 0);
    // An empty model gives an invalid top index, and then nothing is selected.
    if (top.isValid())
        m_fileFolders->setCurrentIndex(top);
}

void TcWizard::closeEvent(QCloseEvent *event)
{
    // No border icons: the window closes through "Close" only.
    event->ignore();
}

} // namespace hb::studio
