// SPDX-License-Identifier: GPL-3.0-or-later
// The settings window's rules without a window: the favourite folder list and its names, the
// changed flag and the refresh it leads to, "Cancel" discarding every edit, "Accept " writing the
// files as CR LF lines and applying only what was written, the bitmap rule and the editors'
// command lines.
#include "studio/search/settings/settingsform.h"

#include "platform/textfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace hb::studio;
using namespace Qt::StringLiterals;

namespace {

// Records what the form applies and starts.
struct Recorder : SettingsTarget
{
    // Each list gets one entry per call of the matching override, so size() counts the calls and
    // last() gives what the form applied most recently; load() alone already adds one entry to
    // treeTexts and steps.
    QList<TreeTextOptions> treeTexts;
    QList<StepSavers> steps;
    QList<FavoriteLists> favorites;
    // Counts showDesktopAgain calls; one accept followed by acceptedAndClosed is expected to raise
    // it to exactly one.
    int desktopShown = 0;
    // Counts refreshNeighborhood calls, which the form makes only when the favourites changed and
    // RefreshAfterChanges is set.
    int refreshes = 0;
    QList<QStringList> editors;

    void applyTreeText(const TreeTextOptions &o) override { treeTexts << o; }
    void applyStepSavers(const StepSavers &s) override { steps << s; }
    void favoritesSaved(const FavoriteLists &l) override { favorites << l; }
    void showDesktopAgain() override { ++desktopShown; }
    void refreshNeighborhood() override { ++refreshes; }
    // Stores the program and its arguments as one list, so a whole command line is checked in a
    // single comparison.
    void startEditor(const QString &program, const QStringList &arguments) override
    {
        editors << (QStringList{program} + arguments);
    }
};

// Reads the file as raw bytes so the CR LF endings stay visible; a file that cannot be opened
// gives the text "<missing>", which makes a comparison fail instead of stopping the test.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class SettingsFormTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Ends in a slash so file names are appended directly.
    QString folder() const { return m_dir->path() + u'/'; }
    void writeLines(const QString &name, const QStringList &lines)
    {
        QVERIFY(hb::platform::writeTextLines(folder() + name, lines));
    }

private Q_SLOTS:
    // Each test gets a fresh temporary folder with one favourite folder and its name, so nothing
    // carries over between tests.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        writeLines(u"favedirs.txt"_s, {u"/data/old/"_s});
        // favename.txt holds pairs of lines, folder then name; this pair is where
        // selectNameFolder(0) later finds "Old".
        writeLines(u"favename.txt"_s, {u"/data/old/"_s, u"Old"_s});
    }

    void loadingAppliesTheTreeTextsAndStepsFromTheFiles()
    {
        writeLines(u"treetext.txt"_s, {u"Desk"_s, u"Zips"_s, u"Hood"_s, u"TRUE"_s, u"true"_s});
        // Only three lines are written, so any step saver past them has no line and reads as
        // false.
        writeLines(u"savestep.txt"_s, {u"TRUE"_s, u"FALSE"_s, u"TRUE"_s});
        Recorder target;
        SettingsForm form(folder(), &target);
        form.load();
        QCOMPARE(target.treeTexts.size(), 1);
        QCOMPARE(target.treeTexts[0].desktopText, u"Desk"_s);
        QVERIFY(target.treeTexts[0].noBitmap);
        QVERIFY(!target.treeTexts[0].coolBars); // only the exact text "TRUE" is true
        QCOMPARE(target.steps.size(), 1);
        QVERIFY(target.steps[0][StepSaver::ReadFavoritesAtStart]);
        QVERIFY(target.steps[0][StepSaver::OpenNewZip]);
        QVERIFY(!target.steps[0][StepSaver::AdvancedToolbars]); // a missing line is false
        QCOMPARE(form.folders(), QStringList{u"/data/old/"_s});
        QVERIFY(!form.changed());
    }

    // The favourite folder list: each edit, what the list becomes and whether it counts as a
    // change.
    void editingTheFolderList_data()
    {
        // edit picks the action, text is its input, after is the expected folder list and changed
        // the expected flag.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("changed");
        const QString old = u"/data/old/"_s;
        QTest::newRow("add a new folder")
            << u"add"_s << u"/data/new/"_s << QStringList{old, u"/data/new/"_s} << true;
        QTest::newRow("add appends a slash") << u"add"_s << u"/data/new"_s
                                             << QStringList{old, u"/data/new/"_s} << true;
        // A duplicate is found regardless of a trailing slash or letter case, and adding one
        // reports no change.
        QTest::newRow("add one there without its slash")
            << u"add"_s << u"/data/old"_s << QStringList{old} << false;
        QTest::newRow("add one there in other case")
            << u"add"_s << u"/DATA/OLD/"_s << QStringList{old} << false;
        // Empty text, and text with a line break, leave the list as it was yet still count as a
        // change, unlike a duplicate.
        QTest::newRow("add nothing") << u"add"_s << QString() << QStringList{old} << true;
        QTest::newRow("a line break is no line of the file")
            << u"add"_s << u"/a\n/b/"_s << QStringList{old} << true;
        // Characters such as colon, star and quote are kept as part of the name.
        QTest::newRow("names are data")
            << u"add"_s << u"/x:*?\\\"/"_s << QStringList{old, u"/x:*?\\\"/"_s} << true;
        QTest::newRow("browse appends a slash")
            << u"browse"_s << u"/data/picked"_s << QStringList{old, u"/data/picked/"_s} << true;
        QTest::newRow("browse keeps a slash")
            << u"browse"_s << u"/data/picked/"_s << QStringList{old, u"/data/picked/"_s} << true;
        QTest::newRow("delete the selected") << u"delete"_s << QString() << QStringList{} << true;
        QTest::newRow("delete with none selected")
            << u"delete none"_s << QString() << QStringList{old} << false;
        QTest::newRow("remove all") << u"clear"_s << QString() << QStringList{} << true;
        // Expected from the merge below: "/DATA/OLD/" matches the old folder in another case, the
        // repeated "/found/b/" is taken once and the name with a line break is dropped.
        QTest::newRow("found folders merged without repeats")
            << u"search"_s << QString() << QStringList{old, u"/found/b/"_s} << true;
    }
    void editingTheFolderList()
    {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        QFETCH(QStringList, after);
        QFETCH(bool, changed);
        // No target is needed for list edits, since nothing is applied.
        SettingsForm form(folder(), nullptr);
        form.load();
        if (edit == u"add") {
            form.favesText = text;
            form.addItem();
        } else if (edit == u"browse") {
            // browsed fills the text field, which addItem then adds with its slash.
            form.browsed(text);
            form.addItem();
        } else if (edit == u"delete") {
            // Row 0 is the only folder; the repeated 0 and the out-of-range 7 remove nothing more.
            form.deleteItems({0, 0, 7});
        } else if (edit == u"delete none") {
            form.deleteItems({});
        } else if (edit == u"clear") {
            form.removeAll();
        } else if (edit == u"search") {
            form.diskSearchStarting();
            form.mergeFound({u"/DATA/OLD/"_s, u"/found/b/"_s, u"/found/b/"_s, u"/x\n/"_s});
        }
        QCOMPARE(form.folders(), after);
        QCOMPARE(form.changed(), changed);
    }

    // A folder named in this showing keeps its name after "Accept "; one added in the same
    // showing is not on the names page until the window is shown again.
    void namesAreGivenToTheFoldersOfTheShowing()
    {
        Recorder target;
        SettingsForm form(folder(), &target);
        form.load();
        // showing fixes which folders can be named; "/data/new/", added after it, stays off
        // nameFolders until the next showing.
        form.showing();
        form.favesText = u"/data/new/"_s;
        QVERIFY(form.addItem());
        QCOMPARE(form.nameFolders(), QStringList{u"/data/old/"_s});
        QVERIFY(!form.activateDescription()); // nothing selected
        form.selectNameFolder(0);
        QCOMPARE(form.folderText, u"Old"_s);
        // The trailing CR LF is dropped on writing: the files hold "Renamed" as one line.
        form.folderText = u"Renamed\r\n"_s;
        QVERIFY(form.activateDescription());
        QVERIFY(form.accept().empty());
        QCOMPARE(fileBytes(folder() + u"favename.txt"_s), "/data/old/\r\nRenamed\r\n");
        QCOMPARE(fileBytes(folder() + u"favename.thr"_s), "/data/old/\r\nRenamed\r\n");
        // favedirs.thr lists both folders although only the old one has a name.
        QCOMPARE(fileBytes(folder() + u"favedirs.thr"_s), "/data/old/\r\n/data/new/\r\n");
        form.acceptedAndClosed();

        // A new showing offers every folder, including the one added before, and clears the name
        // field.
        form.showing();
        QCOMPARE(form.nameFolders(), (QStringList{u"/data/old/"_s, u"/data/new/"_s}));
        QVERIFY(form.folderText.isEmpty());
        form.selectNameFolder(1);
        QVERIFY(form.folderText.isEmpty()); // no name yet
        form.folderText = u"New"_s;
        QVERIFY(form.activateDescription());
        // namePairs alternates folder and name, in the order of nameFolders.
        QCOMPARE(form.favoriteLists().namePairs,
                 (QStringList{u"/data/old/"_s, u"Renamed"_s, u"/data/new/"_s, u"New"_s}));
    }

    // Steps 6 and 7 of "Accept ": a refresh only when the favourites changed and the setting asks
    // for it; the flag is cleared either way.
    void acceptRefreshesOnlyChangedFavourites_data()
    {
        QTest::addColumn<bool>("editFolders");
        QTest::addColumn<bool>("setting");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("folders changed, setting on") << true << true << 1;
        QTest::newRow("folders changed, setting off") << true << false << 0;
        QTest::newRow("only tree texts changed") << false << true << 0;
    }
    void acceptRefreshesOnlyChangedFavourites()
    {
        QFETCH(bool, editFolders);
        QFETCH(bool, setting);
        QFETCH(int, refreshes);
        Recorder target;
        SettingsForm form(folder(), &target);
        form.load();
        form.showing();
        // Each data row sets whether the form may ask for a refresh after changes.
        form.steps.set(StepSaver::RefreshAfterChanges, setting);
        form.treeText.desktopText = QString(); // an empty text is kept empty
        // Clearing the folders is the only edit here that marks the favourites as changed.
        if (editFolders)
            form.removeAll();
        QVERIFY(form.accept().empty());
        // The refresh and the clearing of the changed flag happen here, not in accept().
        form.acceptedAndClosed();
        QCOMPARE(target.refreshes, refreshes);
        QVERIFY(!form.changed());
        QCOMPARE(target.treeTexts.last().desktopText, QString());
        // The desktop is shown again once whether or not the favourites changed.
        QCOMPARE(target.desktopShown, 1);
        form.acceptedAndClosed(); // a second accept without edits refreshes nothing
        QCOMPARE(target.refreshes, refreshes);
    }

    void cancelDiscardsEveryEditAndAppliesNothing()
    {
        Recorder target;
        SettingsForm form(folder(), &target);
        form.load();
        const QByteArray before = fileBytes(folder() + u"favedirs.txt"_s);
        form.favesText = u"/data/new/"_s;
        form.addItem();
        form.treeText.desktopText = u"Changed"_s;
        form.steps.set(StepSaver::AdvancedToolbars, true);
        // Folders, tree text and steps go back to what load() read; the files stay untouched and
        // nothing further is applied.
        form.cancel();
        QVERIFY(!form.changed());
        QCOMPARE(form.folders(), QStringList{u"/data/old/"_s});
        // No treetext.txt exists in this folder, so the loaded desktop text is empty.
        QVERIFY(form.treeText.desktopText.isEmpty());
        QVERIFY(!form.steps[StepSaver::AdvancedToolbars]);
        QCOMPARE(fileBytes(folder() + u"favedirs.txt"_s), before);
        QCOMPARE(target.treeTexts.size(), 1); // only the load
        QCOMPARE(target.steps.size(), 1);
    }

    // A file that cannot be written is named and not applied; the others are written and applied,
    // and the form keeps the user's edits for another try.
    void aWriteFailureAppliesOnlyWhatWasWritten()
    {
        Recorder target;
        SettingsForm form(folder(), &target);
        form.load();
        QVERIFY(QDir().mkdir(folder() + u"favedirs.thr"_s)); // unwritable, even for root
        form.favesText = u"/data/new/"_s;
        form.addItem();
        form.treeText.desktopText = u"Desk"_s;
        form.steps.set(StepSaver::AdvancedToolbars, true);
        // accept() returns one FileError per file it could not write.
        const std::vector<hb::platform::FileError> failures = form.accept();
        QCOMPARE(failures.size(), size_t(1));
        QVERIFY(failures[0].text.contains(u"favedirs.thr\""_s));
        // The tree text and step files were written, so both are applied despite the failure.
        QCOMPARE(target.treeTexts.last().desktopText, u"Desk"_s);
        QVERIFY(target.steps.last()[StepSaver::AdvancedToolbars]);
        QVERIFY(target.favorites.isEmpty()); // the favourites were not taken for saved
        QCOMPARE(form.folders(), (QStringList{u"/data/old/"_s, u"/data/new/"_s}));
        // The flag stays set so the next accept writes the favourites again.
        QVERIFY(form.changed());

        QVERIFY(QDir().rmdir(folder() + u"favedirs.thr"_s));
        QVERIFY(form.accept().empty());
        // favoritesSaved comes only with the accept that wrote the file.
        QCOMPARE(target.favorites.size(), 1);
        QCOMPARE(target.favorites[0].folders, (QStringList{u"/data/old/"_s, u"/data/new/"_s}));
    }

    void theBitmapChoiceFollowsCoolToolbars()
    {
        SettingsForm form(folder(), nullptr);
        form.treeText.coolBars = true;
        form.treeText.noBitmap = false;
        // With cool toolbars on, the rule leaves noBitmap alone and returns false.
        QVERIFY(!form.enforceBitmapRule());
        QVERIFY(form.bitmapChoiceEnabled());
        form.treeText.coolBars = false;
        // With cool toolbars off it returns true, having set noBitmap and disabled the choice.
        QVERIFY(form.enforceBitmapRule());
        QVERIFY(form.treeText.noBitmap);
        QVERIFY(!form.bitmapChoiceEnabled());
    }

    void theEditorsStartOnTheirSettingsFiles()
    {
        Recorder target;
        // The space in the folder stays inside each argument; paths are joined without quoting.
        SettingsForm form(u"/opt/har bel/"_s, &target);
        form.startZipPreferences();
        form.startUnzipPreferences();
        // Each editor runs from the ExecutableEngine subfolder with its settings file as the one
        // argument.
        QCOMPARE(target.editors,
                 (QList<QStringList>{{u"/opt/har bel/ExecutableEngine/hbpackcfg"_s,
                                      u"/opt/har bel/ExecutableEngine/hbpacker.hbs"_s},
                                     {u"/opt/har bel/ExecutableEngine/hbunpackcfg"_s,
                                      u"/opt/har bel/ExecutableEngine/hbunpacker.hbs"_s}}));
    }
};

// The form needs no widgets, so a core application is enough.
QTEST_GUILESS_MAIN(SettingsFormTest)
#include "settingsform_test.moc"
