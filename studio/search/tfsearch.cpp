// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/search/tfsearch.h"

#include "studio/core/neighborhood.h"
#include "studio/search/foundmodels.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace hb::studio {

namespace {
const QString kCaption = QStringLiteral("Orvanta Search");
const QString kBusyCaption = QStringLiteral("Orvanta Search: Please Wait!...");
} // namespace

// The window flags give a title bar, system menu and close button and keep the window above
// others; with CustomizeWindowHint only these listed hints apply. It is made modeless, so showing
// it does not block the main window.
TfSearch::TfSearch(Neighborhood &model, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint),
      m_model(model)
{
    setObjectName(QStringLiteral("TfSearch"));
    setWindowTitle(kCaption);
    setModal(false);
    // Both result models are children of the window and are made before the pages, because
    // buildPage hands each one to its tree view.
    m_zipResults = new FoundZipsModel(this);
    m_fileResults = new FoundFilesModel(this);

    auto *top = new QLabel(
        QStringLiteral("You can search for zip files that are open or located under your zip "
                       "neighbourhood, and you can search for files that are inside zip files "
                       "which are already open."),
        this);
    top->setWordWrap(true);
    auto *hint = new QLabel(
        QStringLiteral("HINT: If you want to search your entire hard drives for a file inside a "
                       "zip file, simply make sure that: (1) Your zip neighbourhood contains all "
                       "the folders in which zip files reside in your computer, (2) All files "
                       "inside the zip neighbourhood are open."),
        this);
    hint->setWordWrap(true);

    // The tab bar and the page stack are kept in step through currentChanged; index 0 is the "Zip"
    // page and 1 the "File" page, in the order they are added.
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("Tabs"));
    m_tabs->addTab(QStringLiteral("Find Zip"));
    m_tabs->addTab(QStringLiteral("Find File in Zip"));
    m_pages = new QStackedWidget(this);
    // The last argument gives column widths in order: two columns on the zip page, three on the
    // file page.
    m_pages->addWidget(
        buildPage("Zip", QStringLiteral("Enter the name of the zip file you are looking for:"),
                  "fZip", "goZip", "lZip", &m_zipText, &m_zipList, m_zipResults, {197, 200}));
    m_pages->addWidget(buildPage(
        "File", QStringLiteral("Enter the name of the file you are looking for:"), "fFile",
        "goFile", "lFile", &m_fileText, &m_fileList, m_fileResults, {130, 137, 130}));
    // This must come after buildPage, which fills m_zipList through its out-pointer; before that
    // the member is null.
    m_zipList->setMouseTracking(true); // hot tracking
    m_zipList->setAttribute(Qt::WA_Hover);
    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
    // The window opens on "Find File in Zip".
    m_tabs->setCurrentIndex(1);
    m_pages->setCurrentIndex(1);

    // The row from the double click goes to revealZip or revealFile, which check it against the
    // model's current row count.
    connect(m_zipList, &QTreeView::doubleClicked, this,
            [this](const QModelIndex &index) { revealZip(index.row()); });
    connect(m_fileList, &QTreeView::doubleClicked, this,
            [this](const QModelIndex &index) { revealFile(index.row()); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addWidget(m_tabs);
    layout->addWidget(m_pages, 1);
    layout->addWidget(hint);
    resize(460, 420);
}

// Builds one page: prompt, text box, "Go!" button and a read-only, row-selecting result tree. The
// page has no parent until the stack takes it; the new text box and tree are stored through edit
// and list so the caller's members point at them.
QWidget *TfSearch::buildPage(const char *pageName, const QString &prompt, const char *editName,
                             const char *goName, const char *listName, QLineEdit **edit,
                             QTreeView **list, QAbstractItemModel *results,
                             std::initializer_list<int> widths)
{
    auto *page = new QWidget;
    page->setObjectName(QLatin1String(pageName));
    auto *text = new QLineEdit(page);
    text->setObjectName(QLatin1String(editName));
    auto *go = new QPushButton(QStringLiteral("Go!"), page);
    go->setObjectName(QLatin1String(goName));
    // The button never becomes the dialog's default button, so Enter in the text box runs the
    // search through returnPressed alone.
    go->setAutoDefault(false);
    auto *view = new QTreeView(page);
    view->setObjectName(QLatin1String(listName));
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setIconSize(QSize(16, 16));
    view->setModel(results);
    // Headers cannot be clicked and the last column does not stretch, so each column keeps the
    // width set below.
    view->header()->setSectionsClickable(false);
    view->header()->setStretchLastSection(false);
    // Widths go to columns 0, 1, 2… in turn: {197, 200} makes column 0 197 wide and column 1 200
    // wide. Columns beyond the list keep their default width.
    int column = 0;
    for (int width : widths)
        view->header()->resizeSection(column++, width);

    auto *row = new QHBoxLayout;
    row->addWidget(text, 1);
    row->addWidget(go);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(prompt, page));
    layout->addLayout(row);
    layout->addWidget(view, 1);

    // The search a page runs is chosen by comparing the out-pointer with &m_zipList, so the zip
    // page must be built with exactly that address.
    const bool zipPage = list == &m_zipList;
    auto run = [this, zipPage] { zipPage ? findZips() : findFiles(); };
    connect(go, &QPushButton::clicked, this, run);
    connect(text, &QLineEdit::returnPressed, this, run);
    *edit = text;
    *list = view;
    return page;
}

int TfSearch::currentPage() const
{
    return m_pages->currentIndex();
}

// The busy caption is shown first. processEvents then lets it paint before the search holds the
// event loop; user input is kept back rather than handled mid-search.
void TfSearch::busy(bool on)
{
    setWindowTitle(on ? kBusyCaption : kCaption);
    if (on)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfSearch::findZips()
{
    busy(true);
    // Painting is off while the model's rows are replaced, so the tree repaints once when it is
    // turned back on.
    m_zipList->setUpdatesEnabled(false);
    // The hb::studio:: prefix calls the free search function, not this member of the same name.
    m_zipResults->setResults(hb::studio::findZips(m_model, m_zipText->text()));
    m_zipList->setUpdatesEnabled(true);
    busy(false);
}

void TfSearch::findFiles()
{
    busy(true);
    m_fileList->setUpdatesEnabled(false);
    m_fileResults->setResults(hb::studio::findFiles(m_model, m_fileText->text()));
    m_fileList->setUpdatesEnabled(true);
    busy(false);
}

void TfSearch::revealZip(int row)
{
    if (row < 0 || row >= m_zipResults->rowCount())
        return;
    const FoundZip &found = m_zipResults->result(row);
    // The row's own node when it is still in the tree (two open x.zip are two nodes), else the
    // zip file of that path when it is open again; else nothing.
    Node *node = m_model.nodeById(found.node);
    // When the node is gone and no open zip has that path, the window stays shown and nothing is
    // selected.
    if (!node && !m_model.FindZip(found.path))
        return;
    // Here the window hides before the main window selects or reveals; revealFile hides only after
    // revealing.
    hide();
    if (node)
        m_model.select(node);
    else
        m_model.RevealZip(found.path);
}

void TfSearch::revealFile(int row)
{
    if (row < 0 || row >= m_fileResults->rowCount())
        return;
    const FoundFiles &results = m_fileResults->results();
    const QString zipPath = results.zipPath(size_t(row));
    // The window stays open when the zip is no longer in the tree.
    if (!m_model.FindZip(zipPath))
        return; // the zip file has left the tree
    m_model.RevealEntry(results.name(size_t(row)), zipPath, results.folderPath(size_t(row)));
    hide();
}

} // namespace hb::studio
