// SPDX-License-Identifier: GPL-3.0-or-later
// The search and settings windows inside a running Studio: both pages of the search with their
// rows, two open zip files of one name told apart, a found file revealed in its folder and row,
// linked zip files not searched; the find request with and without favourites; the settings
// window's pages, its write failure that keeps the window, "Accept " while a favourites scan
// runs, the hard-disk search merged into the list and the preference editors.
#include "platform/messagebox.h"
#include "platform/textfile.h"
#include "studio/app/findwait.h"
#include "studio/app/studio.h"
#include "studio/core/contentsview.h"
#include "studio/core/mainwindow.h"
#include "studio/core/taskregistry.h"
#include "studio/search/favessearch/tffavessearch.h"
#include "studio/search/foundmodels.h"
#include "studio/search/settings/tfsettings.h"
#include "studio/search/tfsearch.h"
#include "tests/studio/core/ziptestdata.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <algorithm>

using namespace hb::studio;
using namespace hb::platform;
using namespace Qt::StringLiterals;
using hb::studio::test::makeZip;
using C = hb::studio::Command;

class SearchWindowTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Studio> m_studio;
    QList<MessageBoxRequest> m_boxes;
    QList<QStringList> m_started;

    QString folder() const { return m_dir->path() + u'/'; }
    TMain &main() { return *m_studio->mainWindow(); }
    Neighborhood &model() { return main().model(); }
    TfSettings &settings() { return *m_studio->settings(); }
    TfSearch *search() { return main().findChild<TfSearch *>(); }

    void writeLines(const QString &name, const QStringList &lines)
    {
        QVERIFY(writeTextLines(folder() + name, lines));
    }
    QString makeFolder(const QString &name)
    {
        const QString path = folder() + name;
        QDir().mkpath(path);
        return path;
    }
    void makeStudio(const QStringList &arguments = {})
    {
        Studio::Setup setup;
        setup.studioFolder = folder();
        setup.arguments = arguments;
        setup.unzipLibraryFolders = {QStringLiteral(HB_ROOT_DIR)};
        setup.registerShell = false;
        m_studio = std::make_unique<Studio>(setup);
        m_studio->openTarget = [](const QString &, const QString &) { return 42; };
        m_studio->startProgram = [this](const QString &program, const QStringList &args) {
            m_started << (QStringList{program} + args);
            return false; // a failure to start is not reported
        };
        m_studio->create();
    }
    void open(const QString &path)
    {
        bool done = false;
        QCOMPARE(model().OpenZip(path, nullptr, [&](bool) { done = true; }), OpenResult::Started);
        QTRY_VERIFY(done);
        QVERIFY(model().FindZip(path));
    }
    void refreshAndWait()
    {
        model().RefreshNeighborhood();
        QTRY_VERIFY(!model().scanRunning());
        QTRY_VERIFY(!model().readingAllLinks());
    }
    TfSearch &showSearch()
    {
        main().action(C::Find)->trigger();
        TfSearch *window = search();
        [&] { QVERIFY(window && window->isVisible()); }();
        return *window;
    }
    void type(QWidget *window, const char *edit, const QString &text)
    {
        auto *field = window->findChild<QLineEdit *>(QLatin1String(edit));
        QVERIFY(field);
        field->setText(text);
    }
    void click(QWidget *window, const char *name)
    {
        auto *b = window->findChild<QAbstractButton *>(QLatin1String(name));
        QVERIFY2(b, name);
        QVERIFY2(b->isEnabled(), name);
        b->click();
    }
    static QStringList column(const QAbstractItemModel *m, int col)
    {
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, col).data().toString();
        return out;
    }
    static QStringList items(const QListWidget *list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_boxes.clear();
        m_started.clear();
        setMessageBoxHandler([this](const MessageBoxRequest &r) {
            m_boxes << r;
            MessageBoxAnswer a;
            a.button = r.buttons.front();
            return a;
        });
    }
    void cleanup()
    {
        if (m_studio)
            QTRY_VERIFY(main().action(C::UpdateFavorites)->isEnabled());
        QTRY_VERIFY(!HasActiveTasks());
        m_studio.reset();
        setMessageBoxHandler({});
        taskRegistry().clearForTests();
    }

    // --- The search window ---------------------------------------------------------------------

    void bothPagesFindWhatTheStudioHoldsAndRevealTheirOwnRows()
    {
        const QString one = makeFolder(u"one/"_s), two = makeFolder(u"two/"_s);
        const QString favs = makeFolder(u"favs/"_s);
        QVERIFY(makeZip(one + u"x.zip"_s, {{u"readme.txt"_s, 10}, {u"docs/img/r.png"_s, 20}}));
        QVERIFY(makeZip(two + u"x.zip"_s, {{u"Report.txt"_s, 10}}));
        QVERIFY(makeZip(favs + u"old_report_1998.zip"_s, {{u"linked-only.txt"_s, 5}}));
        QVERIFY(makeZip(favs + u"rport.zip"_s, {{u"linked-only.txt"_s, 5}}));
        QVERIFY(makeZip(favs + u"Report.zip"_s, {{u"linked-only.txt"_s, 5}}));
        writeLines(u"favedirs.thr"_s, {favs});
        makeStudio();
        m_studio->showMainWindow();
        open(one + u"x.zip"_s);
        open(two + u"x.zip"_s);
        refreshAndWait(); // the links stay unread: the setting is off

        TfSearch &window = showSearch();
        QCOMPARE(window.windowTitle(), u"Orvanta Search"_s);
        QCOMPARE(window.currentPage(), 1); // "Find File in Zip" first
        QVERIFY(!window.isModal());

        // Page "Zip": open zip files by their file name, links by their full path.
        type(&window, "fZip", u"*.zip"_s);
        click(&window, "goZip");
        QCOMPARE(window.windowTitle(), u"Orvanta Search"_s);
        // The open zip files first; the links of a folder in the order the folder listed them.
        QStringList names = column(window.zipResults(), 0);
        std::sort(names.begin() + 2, names.end());
        QCOMPARE(names, (QStringList{u"x.zip"_s, u"x.zip"_s, u"Report.zip"_s,
                                     u"old_report_1998.zip"_s, u"rport.zip"_s}));
        QCOMPARE(column(window.zipResults(), 1),
                 (QStringList{QString(), QString(), favs, favs, favs}));
        QVERIFY(!window.zipResults()->result(0).link);
        QVERIFY(window.zipResults()->result(2).link);
        type(&window, "fZip", u"r?port.zip"_s);
        click(&window, "goZip");
        QCOMPARE(column(window.zipResults(), 0), QStringList{u"Report.zip"_s});
        type(&window, "fZip", u"report"_s); // as report.*, then as a part of the name
        click(&window, "goZip");
        names = column(window.zipResults(), 0);
        names.sort();
        QCOMPARE(names, (QStringList{u"Report.zip"_s, u"old_report_1998.zip"_s}));

        // Two open x.zip: each row reveals its own.
        type(&window, "fZip", u"x"_s);
        click(&window, "goZip");
        QCOMPARE(window.zipResults()->rowCount(), 2);
        for (int row : {1, 0}) {
            window.show();
            window.revealZip(row);
            QVERIFY(!window.isVisible());
            QCOMPARE(model().ZipOfNode(model().selected())->Path,
                     row == 0 ? one + u"x.zip"_s : two + u"x.zip"_s);
        }

        // Page "File": names inside the open zip files only, never inside the unread links.
        window.show();
        type(&window, "fFile", u"*.*"_s);
        QTest::keyClick(window.findChild<QLineEdit *>(u"fFile"_s), Qt::Key_Return);
        QCOMPARE(column(window.fileResults(), 0),
                 (QStringList{u"readme.txt"_s, u"r.png"_s, u"Report.txt"_s}));
        QCOMPARE(column(window.fileResults(), 1),
                 (QStringList{one + u"x.zip"_s, one + u"x.zip"_s, two + u"x.zip"_s}));
        QCOMPARE(column(window.fileResults(), 2).at(1), u"docs/img/"_s);
        type(&window, "fFile", u"linked"_s);
        click(&window, "goFile");
        QCOMPARE(window.fileResults()->rowCount(), 0);

        // A found file reveals its zip, its folder and its row.
        type(&window, "fFile", u"r.png"_s);
        click(&window, "goFile");
        QCOMPARE(window.fileResults()->rowCount(), 1);
        window.revealFile(0);
        QVERIFY(!window.isVisible());
        Node *at = model().selected();
        QCOMPARE(at->text, u"img"_s);
        QCOMPARE(model().ZipOfNode(at)->Path, one + u"x.zip"_s);
        ContentsView *contents = main().contents();
        QCOMPARE(contents->selectedRows().size(), 1);
        QCOMPARE(contents->findChild<QAbstractItemView *>()
                     ->model()
                     ->index(contents->selectedRows()[0], 0)
                     .data()
                     .toString(),
                 u"r.png"_s);

        // A row whose zip has left the tree does nothing.
        type(&window, "fFile", u"Report.txt"_s);
        click(&window, "goFile");
        model().CloseZip(model().FindZip(two + u"x.zip"_s)->ZipNode);
        window.show();
        Node *before = model().selected();
        window.revealFile(0);
        QVERIFY(window.isVisible());
        QCOMPARE(model().selected(), before);
        window.hide();
    }

    // "$FIND$" at start-up: the wait window while the favourites are read, then the search
    // window; without a favourite folder the search window comes as well.
    void aFindRequestEndsInTheSearchWindow_data()
    {
        QTest::addColumn<bool>("favourites");
        QTest::newRow("with favourites") << true;
        QTest::newRow("without a favourite folder") << false;
    }
    void aFindRequestEndsInTheSearchWindow()
    {
        QFETCH(bool, favourites);
        if (favourites) {
            const QString favs = makeFolder(u"favs/"_s);
            for (const QString &name : {u"a.zip"_s, u"b.zip"_s, u"c.zip"_s})
                QVERIFY(makeZip(favs + name, {{u"in-"_s + name + u".txt"_s, 10}}));
            writeLines(u"favedirs.thr"_s, {favs});
        }
        makeStudio({u"$FIND$"_s});
        bool waited = false;
        connect(m_studio.get(), &Studio::findWaitShown, this, [&] { waited = true; });
        m_studio->showMainWindow(); // returns when the wait window has closed
        QVERIFY(waited);
        QVERIFY(!m_studio->findWait()->isVisible());
        QTRY_VERIFY(search() && search()->isVisible());
        QCOMPARE(search()->currentPage(), 1);
        QCOMPARE(model().openZips().size(), favourites ? 3 : 0);
    }

    // --- The settings window -------------------------------------------------------------------

    void theSettingsWindowShowsItsPagesAndTheNeighbourhoodPageFirst()
    {
        writeLines(u"treetext.txt"_s, {u"Desk"_s, u"Zips"_s, u"Hood"_s, u"FALSE"_s, u"TRUE"_s});
        makeStudio();
        m_studio->showMainWindow();
        TfSettings &window = settings();
        QCOMPARE(window.windowTitle(), u"Orvanta Settings"_s);
        QCOMPARE(window.findChild<QLineEdit *>(u"sDesktopText"_s)->text(), u"Desk"_s);
        QCOMPARE(model().desktop()->text, u"Desk"_s);

        main().action(C::Settings)->trigger();
        QVERIFY(window.isVisible());
        QVERIFY(window.isModal());
        QCOMPARE(window.currentPage(), 0);
        // Turning cool toolbars off checks and greys the bitmap choice.
        auto *nobmp = window.findChild<QCheckBox *>(u"nobmp"_s);
        QVERIFY(nobmp->isEnabled());
        QVERIFY(!nobmp->isChecked());
        window.findChild<QCheckBox *>(u"usecool"_s)->setChecked(false);
        QTRY_VERIFY(!nobmp->isEnabled());
        QVERIFY(nobmp->isChecked());
        click(&window, "Cancel");
        QVERIFY(!window.isVisible());

        model().select(model().favoritesRoot());
        main().updateCommandStates();
        main().updateTreePopup(model().favoritesRoot());
        main().action(C::TreeNeighborhoodSettings)->trigger();
        QVERIFY(window.isVisible());
        QCOMPARE(window.currentPage(), 2);

        // The engine page starts the editors on their settings files; a failure says nothing.
        click(&window, "ZipPreferences");
        click(&window, "UnzipPreferences");
        const QString engines = folder() + u"ExecutableEngine/"_s;
        QCOMPARE(m_started,
                 (QList<QStringList>{{engines + u"hbpackcfg"_s, engines + u"hbpacker.hbs"_s},
                                     {engines + u"hbunpackcfg"_s, engines + u"hbunpacker.hbs"_s}}));
        QVERIFY(m_boxes.isEmpty());
        click(&window, "Cancel");
    }

    void aFileThatCannotBeWrittenKeepsTheWindowAndItsEdits()
    {
        makeStudio();
        m_studio->showMainWindow();
        QVERIFY(QDir().mkdir(folder() + u"favedirs.thr"_s)); // unwritable, even for root
        TfSettings &window = settings();
        main().action(C::Settings)->trigger();
        type(&window, "sFaves", u"/data/zips/"_s);
        click(&window, "AddItem");
        type(&window, "sDesktopText", u"Mine"_s);
        click(&window, "Accept");
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].caption, u"Orvanta Settings"_s);
        QCOMPARE(m_boxes[0].icon, MsgIcon::Warning);
        QVERIFY(m_boxes[0].text.contains(folder() + u"favedirs.thr\": Is a directory."_s));
        QVERIFY(window.isVisible());
        QCOMPARE(items(window.findChild<QListWidget *>(u"sList"_s)), QStringList{u"/data/zips/"_s});
        QCOMPARE(model().desktop()->text, u"Mine"_s); // what was written stays applied

        QVERIFY(QDir().rmdir(folder() + u"favedirs.thr"_s));
        click(&window, "Accept");
        QVERIFY(!window.isVisible());
        QStringList lines;
        QVERIFY(readTextLines(folder() + u"favedirs.thr"_s, &lines));
        QCOMPARE(lines, QStringList{u"/data/zips/"_s});
    }

    // "Accept " asks for a refresh while a scan runs: the refresh waits for it, so every folder
    // and link is in the tree once.
    void acceptDuringAScanLeavesEachFolderAndLinkOnce()
    {
        const QString many = makeFolder(u"many/"_s), more = makeFolder(u"more/"_s);
        QVERIFY(makeZip(many + u"z0.zip"_s, {{u"a.txt"_s, 5}}));
        for (int i = 1; i < 600; ++i)
            QVERIFY(QFile::copy(many + u"z0.zip"_s, many + u"z%1.zip"_s.arg(i)));
        QVERIFY(QFile::copy(many + u"z0.zip"_s, more + u"m.zip"_s));
        writeLines(u"favedirs.txt"_s, {many});
        writeLines(u"favedirs.thr"_s, {many});
        writeLines(u"savestep.txt"_s, {u"FALSE"_s, u"FALSE"_s, u"FALSE"_s, u"TRUE"_s});
        makeStudio();
        m_studio->showMainWindow();
        // Let the scan put in its first links (it adds each through a call the user-interface
        // thread serves), then stop serving it: it waits in the middle for the next.
        model().RefreshNeighborhood();
        while (model().favoritesRoot()->childCount() == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QVERIFY(model().scanRunning());

        TfSettings &window = settings();
        main().action(C::Settings)->trigger();
        type(&window, "sFaves", more);
        click(&window, "AddItem");
        click(&window, "Accept");
        QVERIFY(!window.isVisible());
        QTRY_VERIFY(!model().scanRunning());
        QTRY_VERIFY(main().action(C::UpdateFavorites)->isEnabled());
        Node *root = model().favoritesRoot();
        QCOMPARE(root->childCount(), 2);
        QSet<QString> links;
        int count = 0;
        for (const auto &f : root->children)
            for (const auto &link : f->children) {
                links.insert(link->text);
                ++count;
            }
        QCOMPARE(count, 601);
        QCOMPARE(links.size(), 601);
    }

    void theHardDiskSearchAddsTheFoldersFound()
    {
        const QString tree = makeFolder(u"disk/"_s);
        makeFolder(u"disk/a/deep/"_s);
        QVERIFY(makeZip(tree + u"a/deep/one.ZIP"_s, {{u"x"_s, 1}}));
        QVERIFY(makeZip(tree + u"top.zip"_s, {{u"x"_s, 1}}));
        writeLines(u"favedirs.txt"_s, {tree.toUpper(), tree});
        makeStudio();
        m_studio->showMainWindow();
        TfSettings &window = settings();
        main().action(C::Settings)->trigger();
        click(&window, "SearchDisks");
        TfFavesSearch *disks = window.diskSearch();
        QVERIFY(disks);
        disks->roots = [tree] { return std::vector<std::string>{tree.toStdString()}; };
        QTRY_VERIFY(!disks->isVisible());
        QCOMPARE(items(window.findChild<QListWidget *>(u"sList"_s)),
                 (QStringList{tree.toUpper(), tree, tree + u"a/deep/"_s}));
        QVERIFY(window.form().changed());
        click(&window, "Cancel");
        QVERIFY(!window.form().changed());
    }
};

QTEST_MAIN(SearchWindowTest)
#include "searchwindow_test.moc"
