// SPDX-License-Identifier: GPL-3.0-or-later
// The main window body: sorting and choosing rows in the contents list, selecting nodes, the
// tree pop-up's states, activation and drops through the router, web style (the expand arrow,
// hovering), the window's size and place, the view options and closing with a running task.
#include "studio/core/contentsview.h"
#include "studio/core/mainwindow.h"
#include "studio/core/neighborhoodtreemodel.h"
#include "studio/core/task.h"
#include "studio/core/taskregistry.h"

#include "platform/filedialog.h"
#include "platform/messagebox.h"
#include "platform/textfile.h"
#include "tests/studio/core/ziptestdata.h"

#include <QAction>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <atomic>

using namespace hb::studio;
using namespace Qt::StringLiterals;
using namespace hb::platform;
using hb::studio::test::makeZip;

namespace {

// A task that runs until the test lets it end.
class WaitingTask : public Task
{
public:
    // Shares the go flag with the test. The task stays running until the test stores true through
    // its own copy of the pointer.
    explicit WaitingTask(std::shared_ptr<std::atomic<bool>> go)
        : Task(QStringLiteral("Waiting...")), m_go(std::move(go))
    {
    }

protected:
    void run() override
    {
        // Polls every 5 ms on the task's thread. HasActiveTasks and the greyed refresh commands
        // can then be checked while the test holds the flag false.
        while (!*m_go)
            QThread::msleep(5);
    }

private:
    // Shared ownership keeps the flag alive for both the test and the task, whichever finishes
    // last.
    std::shared_ptr<std::atomic<bool>> m_go;
};

// Searches only the direct children of node and returns the first whose text matches, or nullptr.
// Deeper folders need one call per level.
Node *childNamed(Node *node, const QString &text)
{
    for (const auto &c : node->children)
        if (c->text == text)
            return c.get();
    return nullptr;
}

} // namespace

// init() gives each slot a fresh temporary folder, a fresh test.zip and a new shown window.
// cleanup() destroys the window before the handlers are cleared.
class MainWindowTest : public QObject
{
    Q_OBJECT

private:
    // A new temporary directory per test, so the settings files a window writes never leak into
    // the next test.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TMain> m_window;
    // Every message box the window asks for, in order, so tests can check captions, icons and
    // texts after the fact.
    QList<MessageBoxRequest> m_boxes;
    // Queue of buttons to answer the next boxes with. When it is empty, the handler answers with
    // the first button the box offers.
    QList<MsgButton> m_answers;
    QString m_zip;

    // Ends with '/', so file names are appended directly, as in folder() + "test.zip".
    QString folder() const { return m_dir->path() + u'/'; }
    Neighborhood &model() { return m_window->model(); }
    // The studio folder is the temporary directory. A window made again after reset() therefore
    // reads back the viewopts.txt and winstate.txt its predecessor wrote.
    void makeWindow()
    {
        TMain::Setup setup;
        setup.studioFolder = folder();
        setup.unzipLibraryFolders = {QStringLiteral(HB_ROOT_DIR)};
        m_window = std::make_unique<TMain>(setup);
        m_window->show();
    }
    // Names in the contents list's current row order, so the result reflects the active sort key.
    QStringList rowNames() const
    {
        QStringList names;
        const ContentsList &list = m_window->contents()->contentsModel()->list();
        for (int r = 0; r < list.rowCount(); ++r)
            names << list.row(r).name;
        return names;
    }
    // Only rows whose chosen flag is set, kept in row order, so comparisons depend on the sort
    // too.
    QStringList markedRows() const
    {
        QStringList names;
        const ContentsList &list = m_window->contents()->contentsModel()->list();
        for (int r = 0; r < list.rowCount(); ++r)
            if (list.row(r).chosen)
                names << list.row(r).name;
        return names;
    }
    // Gives -1 when no row has that name.
    int rowOf(const QString &name) const { return rowNames().indexOf(name); }
    // Selecting a node alone does not refill the list. selectionSettled makes the window list the
    // new node's rows before the test reads them.
    void showNode(Node *node)
    {
        model().select(node);
        m_window->selectionSettled();
    }
    // Opens a zip file and waits until it is read and listed.
    bool open(const QString &path)
    {
        // Refused means no reading was queued, for example because the same path is already being
        // read.
        if (model().OpenZip(path, nullptr) == OpenResult::Refused)
            return false;
        // Waits up to 30 s for the model's reading to finish. Then it settles the selection,
        // because opening selects the new zip node and the list must follow.
        if (!QTest::qWaitFor([&] { return !model().isReading(); }, 30000))
            return false;
        m_window->selectionSettled();
        return model().FindZip(path) != nullptr;
    }

private Q_SLOTS:
    // Installs the message box handler before the window exists, so boxes shown while the window
    // is built are also recorded and answered.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_boxes.clear();
        m_answers.clear();
        setMessageBoxHandler([this](const MessageBoxRequest &r) {
            m_boxes << r;
            MessageBoxAnswer a;
            // Takes the next queued answer; with none left, it answers with the box's first
            // button.
            a.button = m_answers.isEmpty() ? r.buttons.front() : m_answers.takeFirst();
            return a;
        });
        m_zip = folder() + QStringLiteral("test.zip");
        // a.txt is 100 bytes under 9 KiB (9116) and B.TXT 5 over (9221). By the size-text rule in
        // the EntryTexts table (bytes / 1024 + 1) they show as 9KB and 10KB, which sort
        // differently as numbers and as text. c.dat is a small third file. docs holds three files
        // for the folder tests.
        QVERIFY(makeZip(m_zip, {{QStringLiteral("a.txt"), 9 * 1024 - 100},
                                {QStringLiteral("B.TXT"), 9 * 1024 + 5},
                                {QStringLiteral("c.dat"), 300, true},
                                {QStringLiteral("docs/x.txt"), 10},
                                {QStringLiteral("docs/y.txt"), 10},
                                {QStringLiteral("docs/z.txt"), 10}}));
        // The window is made last, after the handler and the fixture are in place.
        makeWindow();
    }
    void cleanup()
    {
        // The window goes first, so anything it shows while closing still reaches the test's
        // handlers. The registry is then emptied, so a task started in one test is not seen by the
        // next.
        m_window.reset();
        setMessageBoxHandler({});
        setFileDialogHandler({});
        taskRegistry().clearForTests();
    }

    // Keys are 1-based: 1 name, 2 type, 3 size. The name row shows the name order ignores case:
    // a.txt, B.TXT, c.dat, although 'B' precedes 'a' in plain code order.
    void sortingByTheFourKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("name") << 1 << QStringList{u"a.txt"_s, u"B.TXT"_s, u"c.dat"_s};
        // c.dat's type sorts before the two .txt files. Within the same type, the tie falls back
        // to name order.
        QTest::newRow("type, then name") << 2 << QStringList{u"c.dat"_s, u"a.txt"_s, u"B.TXT"_s};
        // c.dat (300 bytes) is smallest. a.txt at 9KB comes before B.TXT at 10KB, the reverse of
        // the text order "10KB" < "9KB".
        QTest::newRow("size is numeric: 9KB before 10KB")
            << 3 << QStringList{u"c.dat"_s, u"a.txt"_s, u"B.TXT"_s};
    }
    // SetSortKey also checks the matching menu command. The command array is indexed with key - 1
    // because keys start at 1.
    void sortingByTheFourKeys()
    {
        QFETCH(int, key);
        QFETCH(QStringList, order);
        QVERIFY(open(m_zip));
        m_window->contents()->SetSortKey(key);
        QCOMPARE(rowNames(), order);
        const Command commands[] = {Command::ByName, Command::ByType, Command::BySize,
                                    Command::ByRatio};
        QVERIFY(m_window->action(commands[key - 1])->isChecked());
    }

    // Builds a ContentsList directly, with no window. Zip rows carry their ratio and size as ready
    // texts. The ratio sort compares those texts character by character: '1' < '2' < '9'.
    void ratioSortsAsText()
    {
        // Rows of zip files carry their texts; 10.0:1 sorts before 2.5:1 and 9.5:1.
        ContentsList list;
        // Parallel arrays: row i gets ratios[i] and sizes[i]. The rows are named z0.zip to z2.zip
        // so their names do not decide the order.
        std::vector<ContentsRow> rows(3);
        const char *ratios[] = {"9.5:1", "10.0:1", "2.5:1"};
        const char *sizes[] = {"900", "1000", "20"};
        for (int i = 0; i < 3; ++i) {
            rows[i].kind = ContentsRow::Zip;
            rows[i].name = QStringLiteral("z%1.zip").arg(i);
            rows[i].zipRatio = QLatin1String(ratios[i]);
            rows[i].zipSize = QLatin1String(sizes[i]);
        }
        list.setRows(rows);
        list.sort(SortKey::Ratio);
        QCOMPARE(list.text(0, ColRatio), QStringLiteral("10.0:1"));
        QCOMPARE(list.text(1, ColRatio), QStringLiteral("2.5:1"));
        QCOMPARE(list.text(2, ColRatio), QStringLiteral("9.5:1"));
        // Size sorts by number even for zip rows: 20, 900, 1000. As text, "1000" would come first.
        list.sort(SortKey::Size);
        QCOMPARE(list.text(0, ColSize), QStringLiteral("20"));
        QCOMPARE(list.text(2, ColSize), QStringLiteral("1000"));
    }

    // sortKey is 0 until a key is chosen. Emitting sectionClicked directly avoids depending on
    // header geometry. Size maps to key 3 and type to key 2, matching the commands in the sorting
    // test.
    void headerClicks()
    {
        QVERIFY(open(m_zip));
        ContentsView *view = m_window->contents();
        QCOMPARE(view->sortKey(), 0);
        Q_EMIT view->reportView()->header()->sectionClicked(ColCrc);
        QCOMPARE(view->sortKey(), 0); // "CRC32" changes nothing
        Q_EMIT view->reportView()->header()->sectionClicked(ColSize);
        QCOMPARE(view->sortKey(), 3);
        Q_EMIT view->reportView()->header()->sectionClicked(ColType);
        QCOMPARE(view->sortKey(), 2);
    }

    // Select All chooses the whole docs folder. Toggling y.txt then leaves that one file out: it
    // is recorded as its entry index in the folder's Toggles, and the folder node is greyed as
    // partly chosen.
    void wholeFolderWithOneToggledRow()
    {
        QVERIFY(open(m_zip));
        Node *docs = childNamed(model().FindZip(m_zip)->ZipNode, QStringLiteral("docs"));
        showNode(docs);
        m_window->action(Command::ListSelectAll)->trigger();
        QCOMPARE(markedRows(), (QStringList{u"x.txt"_s, u"y.txt"_s, u"z.txt"_s}));
        ContentsView *view = m_window->contents();
        view->selectRow(rowOf(QStringLiteral("y.txt")));
        view->toggleSelectedRows();
        QCOMPARE(markedRows(), (QStringList{u"x.txt"_s, u"z.txt"_s}));
        // Toggles stores entry indexes, not names, so the expected value is looked up through
        // indexOf.
        const FolderRecord *f = model().FindFolder(m_zip, QStringLiteral("docs/"));
        QCOMPARE(f->Toggles.list(), std::vector<int>{int(f->indexOf(u"y.txt"_s))});
        QVERIFY(docs->greyed);
        // A second toggle of the same row cancels the first, so Toggles is empty again and the
        // node is no longer grey.
        view->toggleSelectedRows();
        QCOMPARE(markedRows(), (QStringList{u"x.txt"_s, u"y.txt"_s, u"z.txt"_s}));
        QVERIFY(f->Toggles.isEmpty());
        QVERIFY(!docs->greyed);
        // A folder chosen whole, with no toggles, is listed as a wildcard line under the zip path
        // and destination, and "$" ends the list.
        QCOMPARE(model().BuildExpandList(QStringLiteral("/d/")),
                 (QStringList{m_zip, u"/d/"_s, u"docs/*.*"_s, u"$"_s}));
    }

    // A right click on the selected row toggles it, as a left action would, and also opens the
    // pop-up menu.
    void rightButtonReleaseTogglesToo()
    {
        QVERIFY(open(m_zip));
        Node *docs = childNamed(model().FindZip(m_zip)->ZipNode, QStringLiteral("docs"));
        showNode(docs);
        ContentsView *view = m_window->contents();
        QTreeView *report = view->reportView();
        const int row = rowOf(QStringLiteral("x.txt"));
        view->selectRow(row);
        const QPoint pos = report->visualRect(view->contentsModel()->index(row, 0)).center();
        QTest::mouseClick(report->viewport(), Qt::RightButton, {}, pos);
        QCOMPARE(markedRows(), QStringList{u"x.txt"_s});
        QVERIFY(view->popupMenu()->isVisible());
        // The menu is hidden so the key releases that follow reach the report view instead of the
        // menu.
        view->popupMenu()->hide();
        // Enter without Shift or Ctrl toggles; with Shift it does not.
        QTest::keyRelease(report, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(markedRows(), QStringList{u"x.txt"_s});
        QTest::keyRelease(report, Qt::Key_Return);
        QVERIFY(markedRows().isEmpty());
    }

    // Under My Zip Files each open zip is one row. Its size column holds the record's TotalSize as
    // a bare number, and its CRC column is empty.
    void zipRowsUnderMyZipFiles()
    {
        QVERIFY(open(m_zip));
        showNode(model().myZipFiles());
        QCOMPARE(rowNames(), QStringList{u"test.zip"_s});
        const ContentsList &list = m_window->contents()->contentsModel()->list();
        const ZipRecord *z = model().FindZip(m_zip);
        QCOMPARE(list.text(0, ColSize), QString::number(z->TotalSize));
        QCOMPARE(list.text(0, ColCrc), QString());
        m_window->contents()->selectRow(0);
        // Toggling a zip row chooses the whole zip. The node gets its chosen mark, and every
        // folder that has files is put in ChosenFolders.
        m_window->contents()->toggleSelectedRows();
        QCOMPARE(markedRows(), QStringList{u"test.zip"_s});
        QVERIFY(z->ZipNode->chosenMark);
        QCOMPARE(z->ChosenFolders.list(), (QStringList{rootFolderPath(), u"docs/"_s}));
    }

    // bad links to a file that does not exist. Selecting it starts a reading that fails, after
    // which the selection falls back to the favourite folder and the node stays a link.
    void selectingALinkOpensItOrFallsBack()
    {
        Node *fav = model().addFavoriteFolder(QStringLiteral("Fav"));
        Node *good = model().addLink(fav, m_zip);
        Node *bad = model().addLink(fav, folder() + QStringLiteral("gone.zip"));
        model().select(bad);
        QTRY_COMPARE(model().selected(), fav); // after 50 ms: the read failed
        QCOMPARE(bad->kind, NodeKind::Link);
        // The good link becomes a Zip node in place, stays selected and lists the zip's top-level
        // files, sorted by name.
        model().select(good);
        QTRY_COMPARE(good->kind, NodeKind::Zip);
        QCOMPARE(model().selected(), good);
        QTRY_COMPARE(rowNames(), (QStringList{u"a.txt"_s, u"B.TXT"_s, u"c.dat"_s}));
        // Closing it turns it back into a link listed by its file name.
        model().CloseZip(good);
        showNode(fav);
        // Closed, both links are rows named by their file names in name order, so test.zip is row
        // 1 and carries the link flag.
        QCOMPARE(rowNames(), (QStringList{u"gone.zip"_s, u"test.zip"_s}));
        QVERIFY(m_window->contents()->contentsModel()->list().row(1).link);
    }

    // Activation depends on the row: a link row opens its zip, a file row asks onViewEntry to view
    // the entry, and a structural row selects its node.
    void activatingRows()
    {
        Node *fav = model().addFavoriteFolder(QStringLiteral("Fav"));
        Node *link = model().addLink(fav, m_zip);
        showNode(fav);
        ContentsView *view = m_window->contents();
        view->selectRow(0);
        view->activate(); // a link row: opened through the link
        QTRY_COMPARE(link->kind, NodeKind::Zip);
        Node *docs = childNamed(link, QStringLiteral("docs"));
        showNode(docs);
        // request is filled only through the callback. Its fields stay default if activation takes
        // another path.
        ViewRequest request;
        m_window->onViewEntry = [&](const ViewRequest &r) { request = r; };
        view->selectRow(rowOf(QStringLiteral("y.txt")));
        view->activate();
        QCOMPARE(request.zipPath, m_zip);
        QCOMPARE(request.entryPath, QStringLiteral("docs/y.txt"));
        QVERIFY(!request.encrypted);
        // Viewing an entry also reports the entry's full path in the status line.
        QCOMPARE(m_window->statusLine()->text(), QStringLiteral("Accessing file \"docs/y.txt\"."));
        showNode(model().desktop());
        view->selectRow(rowOf(QStringLiteral("My Favorite Zip Files")));
        view->activate();
        QCOMPARE(model().selected(), model().favoritesRoot());
    }

    // kind is an int index into the node array of the test. The three flags are, in order: open
    // all linked, select/unselect all, refresh.
    void treePopupStates_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<bool>>("enabled"); // open all, select all, refresh
        QTest::newRow("desktop") << int(NodeKind::Desktop) << QList<bool>{true, false, false};
        QTest::newRow("my zip files")
            << int(NodeKind::MyZipFiles) << QList<bool>{false, true, false};
        QTest::newRow("favourites root")
            << int(NodeKind::FavoritesRoot) << QList<bool>{true, true, true};
        QTest::newRow("favourite folder")
            << int(NodeKind::FavoriteFolder) << QList<bool>{true, true, false};
        // A zip node enables none of the three.
        QTest::newRow("zip") << int(NodeKind::Zip) << QList<bool>{false, false, false};
    }
    void treePopupStates()
    {
        QFETCH(int, kind);
        QFETCH(QList<bool>, enabled);
        Node *fav = model().addFavoriteFolder(QStringLiteral("Fav"));
        QVERIFY(open(m_zip));
        // The array is indexed by the row's NodeKind value. The nullptr fills the slot that no row
        // refers to.
        Node *nodes[] = {
            model().desktop(), model().myZipFiles(),           model().favoritesRoot(), fav,
            nullptr,           model().FindZip(m_zip)->ZipNode};
        Node *node = nodes[kind];
        m_window->updateTreePopup(node);
        // No settings window in this body: its item is greyed wherever the pop-up opens.
        QVERIFY(!m_window->action(Command::TreeNeighborhoodSettings)->isEnabled());
        QCOMPARE(m_window->action(Command::TreeOpenAllLinked)->isEnabled(), enabled[0]);
        QCOMPARE(m_window->action(Command::TreeSelectAll)->isEnabled(), enabled[1]);
        QCOMPARE(m_window->action(Command::TreeUnselectAll)->isEnabled(), enabled[1]);
        QCOMPARE(m_window->action(Command::TreeRefreshNeighborhood)->isEnabled(), enabled[2]);

        // A running scan greys both refresh commands until it ends; a reading of all links greys
        // the pop-up's "Open All Linked Files".
        auto go = std::make_shared<std::atomic<bool>>(false);
        // The favourites scan is replaced by a WaitingTask. The refresh then stays running until
        // go is set, so the greyed state can be observed.
        model().setFavoritesScanStarter(
            [go] { return Task::start(std::make_unique<WaitingTask>(go)); });
        model().RefreshNeighborhood();
        m_window->updateTreePopup(model().favoritesRoot());
        QVERIFY(!m_window->action(Command::TreeRefreshNeighborhood)->isEnabled());
        QVERIFY(!m_window->action(Command::UpdateFavorites)->isEnabled());
        *go = true;
        // The task's end arrives through the event loop, so the wait is retried until
        // UpdateFavorites is enabled again.
        QTRY_VERIFY(m_window->action(Command::UpdateFavorites)->isEnabled());
        QVERIFY(m_window->action(Command::TreeRefreshNeighborhood)->isEnabled());
        // other.zip is never created. OpenAllLinkedFiles has one link to read, and that reading
        // ends by failing, which clears readingAllLinks.
        model().addLink(model().addFavoriteFolder(QStringLiteral("Again")),
                        folder() + QStringLiteral("other.zip"));
        model().OpenAllLinkedFiles(model().desktop());
        QVERIFY(model().readingAllLinks());
        m_window->updateTreePopup(model().desktop());
        QVERIFY(!m_window->action(Command::TreeOpenAllLinked)->isEnabled());
        QTRY_VERIFY(!model().readingAllLinks());
        QVERIFY(m_window->action(Command::TreeOpenAllLinked)->isEnabled());
    }

    // Dropping onto My Zip Files has no zip to add to, so the window asks whether to create one
    // and then asks for its name in a save dialog.
    void droppingOnAStructuralNodeAsksForANewZip()
    {
        const QString sub = folder() + QStringLiteral("drop");
        QDir().mkpath(sub);
        ContentsView *view = m_window->contents();
        CompressDrop drop;
        bool called = false;
        m_window->onCompressDrop = [&](const CompressDrop &d) {
            drop = d;
            called = true;
        };
        QList<FileDialogRequest> dialogs;
        setFileDialogHandler([&](const FileDialogRequest &r) {
            dialogs << r;
            FileDialogAnswer a;
            a.accepted = true;
            a.paths = {folder() + QStringLiteral("new.zip")};
            return a;
        });
        showNode(model().myZipFiles());
        // Answering No to the first question ends the drop: no callback and no dialog.
        m_answers = {MsgButton::No};
        view->dropFiles({sub});
        QVERIFY(!called);
        QVERIFY(dialogs.isEmpty());
        // Two boxes this time, each answered Yes: the "Create New Zip?" box and the "Question"
        // box. m_boxes[0] is still the box answered No above.
        m_answers = {MsgButton::Yes, MsgButton::Yes};
        view->dropFiles({sub, m_zip});
        QVERIFY(called);
        QCOMPARE(m_boxes.size(), 3);
        QCOMPARE(m_boxes[1].caption, QStringLiteral("Create New Zip?"));
        QCOMPARE(m_boxes[2].caption, QStringLiteral("Question"));
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs[0].kind, FileDialogKind::SaveFile);
        QCOMPARE(dialogs[0].caption, QStringLiteral("Save New Zip Archive As:"));
        QVERIFY(drop.newZip);
        QCOMPARE(drop.target, folder() + QStringLiteral("new.zip"));
        // The dropped directory goes to trees and the dropped zip file to files.
        QCOMPARE(drop.trees, QStringList{sub});
        QCOMPARE(drop.files, QStringList{m_zip});
        // Onto an open zip: no question about the target, folders as folders on No.
        QVERIFY(open(m_zip));
        m_boxes.clear();
        m_answers = {MsgButton::No};
        // Onto an open zip (open() selected its node) the target is that zip. No new-zip question
        // is asked, and the single box is answered No, which sends the directory as a plain
        // folder.
        view->dropFiles({sub});
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY(!drop.newZip);
        QCOMPARE(drop.target, m_zip);
        QCOMPARE(drop.targetNode, model().FindZip(m_zip)->ZipNode->id);
        QCOMPARE(drop.folders, QStringList{sub});
    }

    // The same fixture is copied to four folders as a.zip, so rows and links can only be told
    // apart by identity, not by name.
    void rowsAndLinksNamedAlikeAreToldApart()
    {
        // Two zip files named a.zip in two folders, and two links named a.zip in one favourite
        // folder: the second row acts on the second file.
        for (const char *sub : {"x", "y", "p", "q"}) {
            QDir().mkpath(folder() + QLatin1String(sub));
            QVERIFY(QFile::copy(m_zip, folder() + QLatin1String(sub) + u"/a.zip"_s));
        }
        const QString x = folder() + u"x/a.zip"_s, y = folder() + u"y/a.zip"_s;
        QVERIFY(open(x));
        QVERIFY(open(y));
        showNode(model().myZipFiles());
        QCOMPARE(rowNames(), (QStringList{u"a.zip"_s, u"a.zip"_s}));
        ContentsView *view = m_window->contents();
        view->selectRow(1);
        view->toggleSelectedRows();
        // Row 1 is the second opened zip. Only y is chosen and marked, even though both rows show
        // the same name.
        QCOMPARE(model().BuildChosenZipList(), QStringList{y});
        QVERIFY(model().FindZip(y)->ZipNode->chosenMark);
        QVERIFY(!model().FindZip(x)->ZipNode->chosenMark);
        QCOMPARE(markedRows(), QStringList{u"a.zip"_s});
        QVERIFY(view->contentsModel()->list().row(1).chosen);

        Node *work = model().addFavoriteFolder(u"Work"_s);
        Node *linkP = model().addLink(work, folder() + u"p/a.zip"_s);
        Node *linkQ = model().addLink(work, folder() + u"q/a.zip"_s);
        showNode(work);
        QCOMPARE(rowNames(), (QStringList{u"a.zip"_s, u"a.zip"_s}));
        view->selectRow(1);
        // Activating row 1 opens q's link. p stays a link and is never read.
        view->activate();
        QTRY_COMPARE(linkQ->kind, NodeKind::Zip);
        QCOMPARE(linkP->kind, NodeKind::Link);
        QVERIFY(model().FindZip(folder() + u"q/a.zip"_s));
        QVERIFY(!model().FindZip(folder() + u"p/a.zip"_s));
    }

    // Web style is set before opening. After open, the zip node is selected and expanded while
    // docs stays collapsed.
    void webStyleArrowsAndHovering()
    {
        m_window->setWebStyle(true);
        const QString nested = folder() + u"nested.zip"_s;
        QVERIFY(makeZip(nested, {{u"docs/x.txt"_s, 5},
                                 {u"docs/y.txt"_s, 5},
                                 {u"docs/z.txt"_s, 5},
                                 {u"docs/img/logo.png"_s, 5}}));
        QVERIFY(open(nested));
        Node *zipNode = model().FindZip(nested)->ZipNode;
        Node *docs = childNamed(zipNode, u"docs"_s);
        QVERIFY(zipNode->expanded);
        QVERIFY(!docs->expanded);
        QCOMPARE(model().selected(), zipNode);

        // The expand arrow of "docs" expands "docs" and nothing else; the selected zip node
        // stays expanded.
        QTreeView *tree = m_window->tree();
        const QModelIndex docsIndex = m_window->treeModel()->indexOf(docs);
        const QRect item = tree->visualRect(docsIndex);
        // The branch arrow is drawn in the indentation area left of the item's rect. Half an
        // indentation to the left, at the row's centre height, hits it.
        const QPoint arrow(item.left() - tree->indentation() / 2, item.center().y());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, arrow);
        // The change reaches the node through the view, so the test waits for it.
        QTRY_VERIFY(docs->expanded);
        QVERIFY(zipNode->expanded);
        QCOMPARE(model().selected(), zipNode);
        // Its arrow again collapses it, again alone.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, arrow);
        QTRY_VERIFY(!docs->expanded);
        QVERIFY(zipNode->expanded);

        // Hovering over the rows underlines them and chooses nothing.
        showNode(docs);
        ContentsView *view = m_window->contents();
        QTreeView *report = view->reportView();
        for (int r = 0; r < 3; ++r) {
            const QRect rect = report->visualRect(view->contentsModel()->index(r, 0));
            QTest::mouseMove(report->viewport(), rect.center());
            QTRY_COMPARE(view->hoverRow(), r);
        }
        QVERIFY(markedRows().isEmpty());
        QVERIFY(view->selectedRows().isEmpty());
        QVERIFY(model().FindFolder(nested, u"docs/"_s)->Toggles.isEmpty());

        // A click chooses the row it selects (and, one row being selected, activates it).
        ViewRequest viewed;
        m_window->onViewEntry = [&](const ViewRequest &r) { viewed = r; };
        // In web style the click both chooses the row and, with one row selected, sends it to
        // onViewEntry.
        const int y = rowOf(u"y.txt"_s);
        QTest::mouseClick(report->viewport(), Qt::LeftButton, {},
                          report->visualRect(view->contentsModel()->index(y, 0)).center());
        QCOMPARE(markedRows(), QStringList{u"y.txt"_s});
        QCOMPARE(viewed.entryPath, u"docs/y.txt"_s);
        // A key that selects the next row chooses it too.
        QTest::keyClick(report, Qt::Key_Down);
        QCOMPARE(markedRows(), (QStringList{u"y.txt"_s, u"z.txt"_s}));
    }

    // In icon styles 2 and 3 the grid must be wide enough for the whole long name plus 16 pixels,
    // measured with the icon view's own font.
    void namesAreNotCutInTheIconAndListStyles()
    {
        const QString longName = u"a rather long file name of the archive, 2024-05-17 10:00.txt"_s;
        const QString path = folder() + u"long.zip"_s;
        QVERIFY(makeZip(path, {{u"a.txt"_s, 5}, {longName, 5}}));
        QVERIFY(open(path));
        ContentsView *view = m_window->contents();
        const int needed = QFontMetrics(view->iconView()->font()).horizontalAdvance(longName);
        for (int style : {2, 3}) {
            view->SetViewStyle(style);
            QVERIFY2(view->iconView()->gridSize().width() >= needed + 16,
                     qPrintable(QString::number(style)));
        }
        // Large icons wrap a long name onto more lines instead of cutting it at the icon's width.
        view->SetViewStyle(1);
        QVERIFY(view->iconView()->wordWrap());
        QVERIFY(view->iconView()->gridSize().width() > 84);
        QVERIFY(view->iconView()->gridSize().height() >=
                32 + 3 * QFontMetrics(view->iconView()->font()).height());
    }

    // A new window starts at firstStartSize, which is over 640 pixels wide.
    void theWindowKeepsItsSizePlaceAndSplitter()
    {
        // A first start: the size that shows the seven columns beside the tree (within the
        // screen).
        QCOMPARE(m_window->size(), m_window->firstStartSize());
        QVERIFY(m_window->firstStartSize().width() > 640);
        m_window->resize(700, 450);
        m_window->splitter()->setSizes({350, 350});
        // setSizes does not emit splitterMoved, so the signal is emitted by hand so the window
        // recomputes its share. 700 / 350 gives treeRatio 2.
        Q_EMIT m_window->splitter()->splitterMoved(350, 1);
        QCOMPARE(m_window->treeRatio(), 2);
        // State is saved explicitly here. The new window made after reset must read back both the
        // size and the ratio.
        m_window->saveWindowState();
        m_window.reset();
        makeWindow();
        QCOMPARE(m_window->size(), QSize(700, 450));
        QCOMPARE(m_window->treeRatio(), 2);
        // Closing writes it too.
        m_window->resize(720, 460);
        QVERIFY(m_window->close());
        m_window.reset();
        makeWindow();
        QCOMPARE(m_window->size(), QSize(720, 460));
    }

    // viewopts.txt holds two lines: the view style, then the sort key. "2" and "3" give small
    // icons sorted by size.
    void viewOptionsReadAndWritten()
    {
        m_window.reset();
        QVERIFY(writeTextLines(folder() + QStringLiteral("viewopts.txt"), {u"2"_s, u"3"_s}));
        makeWindow();
        QCOMPARE(m_window->contents()->viewStyle(), 2);
        QCOMPARE(m_window->contents()->sortKey(), 3);
        QVERIFY(m_window->action(Command::SmallIcons)->isChecked());
        QVERIFY(m_window->action(Command::BySize)->isChecked());
        // Stepping the view style moves from 2 to 3, so the saved file reads "3", "3" with the
        // sort key unchanged.
        m_window->action(Command::ChooseViewStyle)->trigger(); // small icons -> list
        QVERIFY(m_window->action(Command::ListStyle)->isChecked());
        m_window->saveViewOptions();
        QStringList lines;
        QVERIFY(readTextLines(folder() + QStringLiteral("viewopts.txt"), &lines));
        QCOMPARE(lines, (QStringList{u"3"_s, u"3"_s}));
        // Values outside 1..4: report view by name.
        m_window.reset();
        // "7" is out of range and "x" is not a number. Both fall back, to report view and sort by
        // name.
        QVERIFY(writeTextLines(folder() + QStringLiteral("viewopts.txt"), {u"7"_s, u"x"_s}));
        makeWindow();
        QVERIFY(m_window->action(Command::Report)->isChecked());
        QVERIFY(m_window->action(Command::ByName)->isChecked());
        QCOMPARE(m_window->contents()->currentView(), m_window->contents()->reportView());

        // A file that cannot be written is named in a warning, never taken for saved.
        QVERIFY(QFile::remove(folder() + QStringLiteral("viewopts.txt")));
        QVERIFY(QDir().mkdir(folder() + QStringLiteral("viewopts.txt")));
        m_boxes.clear();
        m_window->saveViewOptions();
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].icon, MsgIcon::Warning);
        QCOMPARE(m_boxes[0].text, QStringLiteral("These options were not saved:\n\nCannot write \"") +
                                      folder() + QStringLiteral("viewopts.txt\": Is a directory."));

        // The window's size and splitter go in the same box.
        QVERIFY(QDir().rmdir(folder() + QStringLiteral("viewopts.txt")));
        // winstate.txt may not exist yet, so its removal is not checked. A directory there makes
        // the window-state write fail inside the same saveViewOptions call.
        QFile::remove(folder() + QStringLiteral("winstate.txt"));
        QVERIFY(QDir().mkdir(folder() + QStringLiteral("winstate.txt")));
        m_boxes.clear();
        m_window->saveViewOptions();
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].text, QStringLiteral("These options were not saved:\n\nCannot write \"") +
                                      folder() + QStringLiteral("winstate.txt\": Is a directory."));
        // Each directory is removed, so cleanup's window reset can write its files.
        QVERIFY(QDir().rmdir(folder() + QStringLiteral("winstate.txt")));
    }

    // While a task runs, close() asks; Cancel keeps the window open.
    void closingWithARunningTaskAndCancel()
    {
        auto go = std::make_shared<std::atomic<bool>>(false);
        const TaskHandle handle = Task::start(std::make_unique<WaitingTask>(go));
        QTRY_VERIFY(HasActiveTasks());
        // viewopts.txt is removed first so its reappearance proves the options were written during
        // the refused close.
        QFile::remove(folder() + QStringLiteral("viewopts.txt"));
        m_answers = {MsgButton::Cancel};
        QVERIFY(!m_window->close());
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_boxes.last().caption, QStringLiteral("Unable to Shutdown"));
        QVERIFY(QFile::exists(folder() + QStringLiteral("viewopts.txt")));
        *go = true;
        QTRY_VERIFY(handle->hasEnded());
        QVERIFY(m_window->close());
    }

    // Always claims the four zip commands and does nothing when started, so only the lock decides
    // whether they are enabled.
    void zipCommandsGreyTogether()
    {
        // Operations for the four commands (they come with their own work): the lock greys them
        // whatever their operation says.
        class Always : public Operation
        {
        public:
            std::vector<Command> commands() const override
            {
                return {Command::CreateNewFile, Command::IntoSelectedFile, Command::EraseSelected,
                        Command::RepairZip};
            }
            void start(Command, StudioContext &) override {}
        };
        m_window->router().add(std::make_unique<Always>());
        // After the router has the operation, RepairZip is enabled. That is the baseline the lock
        // must override.
        m_window->updateCommandStates();
        QVERIFY(m_window->action(Command::RepairZip)->isEnabled());
        DisableZipCommands();
        for (Command c : {Command::CreateNewFile, Command::IntoSelectedFile, Command::EraseSelected,
                          Command::RepairZip})
            QVERIFY(!m_window->action(c)->isEnabled());
        // The lock covers only the four commands; TaskList stays enabled.
        QVERIFY(m_window->action(Command::TaskList)->isEnabled());
        EnableZipCommands();
        QVERIFY(m_window->action(Command::RepairZip)->isEnabled());
    }

    void commandSet()
    {
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Orvanta Harbel"));
        QCOMPARE(m_window->statusLine()->text(), QStringLiteral("Welcome to Orvanta Harbel 98!"));
        QAction *open = m_window->action(Command::OpenFile);
        QCOMPARE(open->text(), QStringLiteral("Open File..."));
        QCOMPARE(open->iconText(), QStringLiteral("Open Zip"));
        QCOMPARE(open->toolTip(), QStringLiteral("Open one or many zip files"));
        QCOMPARE(m_window->action(Command::SelfExtracting)->text(),
                 QStringLiteral("Self Extacting ZIP..."));
        // Every Command value below Count has an action, so action() never returns null for a
        // valid command.
        for (int c = 0; c < int(Command::Count); ++c)
            QVERIFY(m_window->action(Command(c)) != nullptr);
        // Back One Level stops at the desktop root.
        model().select(model().myZipFiles());
        // From My Zip Files one level up is the desktop. From the desktop the command leaves the
        // selection where it is.
        m_window->action(Command::BackOneLevel)->trigger();
        QCOMPARE(model().selected(), model().desktop());
        m_window->action(Command::BackOneLevel)->trigger();
        QCOMPARE(model().selected(), model().desktop());
    }

    void treeRatioKeepsTheShare()
    {
        // The ratio from the first start is 3, so a 900-pixel window gives the tree 300 pixels.
        // The width settles after layout, hence the retrying compare.
        m_window->resize(900, 500);
        QCOMPARE(m_window->treeRatio(), 3);
        QTRY_COMPARE(m_window->tree()->width(), 900 / 3);
    }
};

QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"
