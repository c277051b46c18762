// SPDX-License-Identifier: GPL-3.0-or-later
// The Studio's windows in one process: every caption and hint of the command dispatch in the
// places it belongs and routed to its handler, the two user modes, the option files applied,
// the hand-off handler with its re-entry guard, the DDE open queue, the find request with the
// wait window, the splash and the about box.
#include "platform/filenames.h"
#include "platform/messagebox.h"
#include "platform/textfile.h"
#include "platform/versionstamp.h"
#include "studio/app/aboutbox.h"
#include "studio/app/findwait.h"
#include "studio/app/splash.h"
#include "studio/app/studio.h"
#include "studio/app/studiomenus.h"
#include "studio/core/handofffile.h"
#include "studio/core/mainwindow.h"
#include "studio/core/taskregistry.h"
#include "studio/search/settings/tfsettings.h"
#include "tests/studio/core/ziptestdata.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTreeView>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace hb::studio;
using namespace hb::platform;
using namespace Qt::StringLiterals;
using hb::studio::test::makeZip;

// Registers Command with Qt's meta-type system, so it can be held in a QVariant.
Q_DECLARE_METATYPE(hb::studio::Command)

namespace {

// Where a command's items are: menus by title, toolbars by name, "tree" and "list" pop-ups.
struct Row
{
    Command command;
    const char16_t *caption;
    const char16_t *button; // the large button caption, or null
    const char16_t *hint;   // or null
    // Names resolved by actionsIn: "tree" and "list" are pop-ups, any other name starting with 't'
    // is a toolbar's object name, and the rest are menu titles. Place order matters: the first one
    // decides whether the tree pop-up is prepared before triggering.
    std::vector<const char *> places;
};

using C = Command;
// Built once, on the first call, into a function-local static; the data function and every test
// row share it.
const std::vector<Row> &dispatchTable()
{
    // Some captions repeat for different commands, such as "Select All" for the view, tree and
    // list; each is its own action, and the pop-up ones live only in their pop-up.
    static const std::vector<Row> rows{
        {C::OpenFile,
         u"Open File...",
         u"Open Zip",
         u"Open one or many zip files",
         {"File", "tFile", "tSimple"}},
        {C::RefreshFile,
         u"Refresh Selected File",
         nullptr,
         u"Close and re-open (refresh) selected zip file",
         {"File", "tFile"}},
        {C::CloseFile,
         u"Close",
         nullptr,
         u"Close selected zip file in tree view",
         {"File", "tFile"}},
        {C::UpdateFavorites,
         u"Update Favorites",
         nullptr,
         u"Read favorite zip folders",
         {"File", "tFile"}},
        {C::TreeRefreshNeighborhood, u"Refresh Neighborhood", nullptr, nullptr, {"tree"}},
        {C::OpenAllLinked, u"Open All Linked Files", nullptr, nullptr, {"File", "tFile"}},
        {C::TreeOpenAllLinked, u"Open All Linked Files", nullptr, nullptr, {"tree"}},
        {C::StopOpeningLinked,
         u"Stop Opening Linked Files",
         nullptr,
         u"Stop Read All",
         {"File", "tFile"}},
        {C::CloneFile,
         u"Clone File",
         nullptr,
         u"Copy/Move or Clone Selected File",
         {"File", "tFile"}},
        {C::CopyFile,
         u"Copy File...",
         nullptr,
         u"Copy/Move or Clone Selected File",
         {"File", "tFile"}},
        {C::MoveFile,
         u"Move File...",
         nullptr,
         u"Copy/Move or Clone Selected File",
         {"File", "tFile"}},
        {C::Terminate,
         u"Terminate!",
         nullptr,
         u"Terminate your Harbel Session (unsafe)",
         {"File", "tFile"}},
        {C::LargeIcons, u"Large Icons", nullptr, u"Choose View Style", {"View", "tView", "list"}},
        {C::SmallIcons, u"Small Icons", nullptr, u"Choose View Style", {"View", "tView", "list"}},
        {C::ListStyle, u"List", nullptr, u"Choose View Style", {"View", "tView", "list"}},
        {C::Report, u"Report", nullptr, u"Choose View Style", {"View", "tView", "list"}},
        {C::ByName, u"by Name", nullptr, u"Choose View Type", {"View", "tView", "list"}},
        {C::ByType, u"by Type", nullptr, u"Choose View Type", {"View", "tView", "list"}},
        {C::BySize, u"by Size", nullptr, u"Choose View Type", {"View", "tView", "list"}},
        {C::ByRatio, u"by Ratio", nullptr, u"Choose View Type", {"View", "tView", "list"}},
        {C::ExpandAll, u"Expand All", nullptr, u"Expand Items", {"View", "tView"}},
        {C::CollapseAll, u"Collapse All", nullptr, u"Collapse Items", {"View", "tView"}},
        {C::TreeExpand, u"Expand", nullptr, nullptr, {"tree"}},
        {C::TreeCollapse, u"Collapse", nullptr, nullptr, {"tree"}},
        {C::SelectAll, u"Select All", nullptr, nullptr, {"View", "tView"}},
        {C::UnselectAll, u"Unselect All", nullptr, nullptr, {"View", "tView"}},
        {C::TreeSelectAll, u"Select All", nullptr, nullptr, {"tree"}},
        {C::TreeUnselectAll, u"Unselect All", nullptr, nullptr, {"tree"}},
        {C::ListSelectAll, u"Select All", nullptr, nullptr, {"list"}},
        {C::ListDeselectAll, u"Deselect All", nullptr, nullptr, {"list"}},
        {C::Find, u"Find...", u"Find in Zip", u"Find", {"View", "tView", "tSimple"}},
        {C::BackOneLevel, u"Back One Level", nullptr, nullptr, {"View", "tView"}},
        {C::TaskList, u"Task List...", nullptr, u"Show Task List", {"View", "tView"}},
        {C::CreateNewFile,
         u"Create New File...",
         u"Create Zip",
         u"Create new zip file",
         {"Zip", "tCompress", "tSimple"}},
        {C::IntoSelectedFile,
         u"Into Selected File...",
         u"Add to Zip",
         u"Add files to selected zip",
         {"Zip", "tCompress", "tSimple"}},
        {C::ZipComment,
         u"Zip File Comment...",
         nullptr,
         u"Enter or update zip comment",
         {"Zip", "tCompress"}},
        {C::EraseSelected,
         u"Erase Selected Files",
         nullptr,
         u"Delete all chosen files in all open zip files",
         {"Zip", "tCompress"}},
        {C::UnzipSelected,
         u"All Selected Files...",
         u"Unzip",
         u"Unzip all chosen files in all open zip files",
         {"Unzip", "tExpand", "tSimple"}},
        {C::InstallApplication,
         u"Install Application in Selected Zip",
         u"Install Zip",
         u"Install application in chosen zip file",
         {"Unzip", "tExpand", "tSimple"}},
        {C::TestSelected,
         u"Test Selected Files",
         nullptr,
         u"Test selected files",
         {"Unzip", "tExpand"}},
        {C::Settings, u"Settings...", u"Settings", u"Settings", {"Tools", "tTools", "tSimple"}},
        {C::TreeNeighborhoodSettings, u"Neighborhood Settings...", nullptr, nullptr, {"tree"}},
        {C::ChangeUserMode,
         u"Change User Mode",
         u"Advanced",
         u"Change to simple user mode",
         {"Tools", "tTools", "tSimple"}},
        {C::SetupWizard, u"Setup Wizard...", nullptr, u"Setup Wizard", {"Tools", "tTools"}},
        {C::SelfExtracting,
         u"Self Extacting ZIP...",
         u"Make EXE",
         u"Self Extacting EXE Wizard",
         {"Tools", "tTools", "tSimple"}},
        {C::UUEncode, u"UUEncode Chosen Zip File...", nullptr, nullptr, {"Tools", "tTools"}},
        {C::UUDecode, u"UUDecode Encoded File...", nullptr, nullptr, {"Tools", "tTools"}},
        {C::RepairZip,
         u"Repair Zip File...",
         u"Repair Zip",
         u"Repair chosen zip file",
         {"Tools", "tTools", "tSimple"}},
        {C::DeleteTemporary,
         u"Delete Temporary Files",
         nullptr,
         u"Erase temporary files",
         {"Tools", "tTools"}},
        {C::HelpOldStyle, u"Contents (Old Style)", nullptr, u"Help", {"Help", "tHelp"}},
        {C::HelpWebHelp, u"Contents (Web Help)", nullptr, nullptr, {"Help", "tHelp"}},
        {C::OrvantaOnTheWeb, u"Orvanta on the Web", nullptr, u"Live on the Web", {"Help", "tHelp"}},
        {C::UpgradeToNewest,
         u"Upgrade to Newest Version",
         nullptr,
         u"Live on the Web",
         {"Help", "tHelp"}},
        {C::PartnershipProgram,
         u"About the Partnership Program",
         nullptr,
         u"Live on the Web",
         {"Help", "tHelp"}},
        {C::EmailComments,
         u"Email Comments, Bugs, Suggestions",
         nullptr,
         u"Live on the Web",
         {"Help", "tHelp"}},
        {C::About, u"About...", nullptr, u"About the Studio", {"Help", "tHelp"}},
        {C::AboutSystem, u"About System...", nullptr, nullptr, {"Help", "tHelp"}},
    };
    return rows;
}

// Closes whatever modal window opens next (the about box) once it is up.
void closeNextModal()
{
    // trigger() blocks inside the modal window's event loop, so this timer must be armed before
    // it. If no modal window is up after 50 ms, nothing is closed.
    QTimer::singleShot(50, [] {
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
    });
}

} // namespace

class StudioTest : public QObject
{
    Q_OBJECT

private:
    // A fresh folder for each test, made in init(); the Studio that uses it is reset in cleanup()
    // before the folder goes.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Studio> m_studio;
    // Every message box request, in order; the handler set in init() also chooses the answer.
    QList<MessageBoxRequest> m_boxes;
    // Target and working-folder pairs passed to openTarget instead of opening them.
    QList<std::pair<QString, QString>> m_opened;
    // Each started program followed by its arguments.
    QList<QStringList> m_started;
    // Commands in the order the Studio reported dispatching them.
    QList<Command> m_dispatched;

    QString folder() const { return m_dir->path() + u'/'; }
    TMain &main() { return *m_studio->mainWindow(); }
    Neighborhood &model() { return main().model(); }

    void writeLines(const QString &name, const QStringList &lines)
    {
        // A failed QVERIFY here returns only from this helper; the test goes on and fails on a
        // later check.
        QVERIFY(writeTextLines(folder() + name, lines));
    }
    // openTarget and startProgram are replaced by recorders that return 42 and true, so no outside
    // program starts. They are set, and the signal connected, before create().
    void makeStudio(const QStringList &arguments = {})
    {
        Studio::Setup setup;
        setup.studioFolder = folder();
        setup.arguments = arguments;
        setup.unzipLibraryFolders = {QStringLiteral(HB_ROOT_DIR)};
        setup.registerShell = false;
        m_studio = std::make_unique<Studio>(setup);
        m_studio->openTarget = [this](const QString &target, const QString &work) {
            m_opened << std::make_pair(target, work);
            return 42;
        };
        m_studio->startProgram = [this](const QString &program, const QStringList &args) {
            m_started << (QStringList{program} + args);
            return true;
        };
        connect(m_studio.get(), &Studio::commandDispatched, this,
                [this](Command c) { m_dispatched << c; });
        m_studio->create();
    }
    // The zip is made only when the file is missing, so repeated calls with one name reuse a file
    // holding a.txt and d/b.txt.
    QString zip(const QString &name)
    {
        const QString path = folder() + name;
        if (!QFileInfo::exists(path))
            makeZip(path, {{QStringLiteral("a.txt"), 100}, {QStringLiteral("d/b.txt"), 50}});
        return path;
    }
    // "tree" is tested before the 't' prefix, since it too starts with 't'.
    QList<QAction *> actionsIn(const QString &place)
    {
        StudioMenus *menus = m_studio->menus();
        if (place == u"tree")
            return StudioMenus::actionsOf(main().treePopup());
        if (place == u"list")
            return StudioMenus::actionsOf(main().findChild<QMenu *>(QStringLiteral("pmList")));
        if (place.startsWith(u't'))
            return StudioMenus::actionsOf(menus->toolbar(place));
        return StudioMenus::actionsOf(menus->menu(place));
    }

private Q_SLOTS:
    // QTest calls this before each test function and before each data row.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_boxes.clear();
        m_opened.clear();
        m_started.clear();
        m_dispatched.clear();
        // Replaces real message boxes with a recorder for the whole test.
        setMessageBoxHandler([this](const MessageBoxRequest &r) {
            m_boxes << r;
            MessageBoxAnswer a;
            // "Kill Studio?" is declined; every other box takes its first button.
            a.button = r.caption == u"Kill Studio?" ? MsgButton::No : r.buttons.front();
            return a;
        });
    }
    void cleanup()
    {
        // A favourites scan started by a test ends before its model goes: the refresh greys
        // "Update Favorites" until the scan's end, and the task is registered until then.
        if (m_studio)
            QTRY_VERIFY(main().action(C::UpdateFavorites)->isEnabled());
        // The task registry is shared across tests, so no task may still run when the Studio goes.
        QTRY_VERIFY(!HasActiveTasks());
        m_studio.reset();
        // The handler captures this test object and is removed once the Studio is gone.
        setMessageBoxHandler({});
        // Clears the shared registry, so the next test starts with no tasks recorded.
        taskRegistry().clearForTests();
    }

    // --- The dispatch table --------------------------------------------------------------------

    void everyCaptionAndHintIsWhereItBelongsAndReachesItsHandler_data()
    {
        // Row tags must be unique, and captions such as "Select All" repeat, so each tag adds the
        // command's object name in brackets.
        QTest::addColumn<int>("row");
        for (size_t i = 0; i < dispatchTable().size(); ++i) {
            const Row &r = dispatchTable()[i];
            const QString tag = QString::fromUtf16(r.caption) + u" ("_s +
                                QLatin1String(commandText(r.command).objectName) + u')';
            QTest::newRow(tag.toUtf8().constData()) << int(i);
        }
    }
    void everyCaptionAndHintIsWhereItBelongsAndReachesItsHandler()
    {
        QFETCH(int, row);
        const Row &r = dispatchTable()[size_t(row)];
        // An empty savestep.txt makes every step saver false: no favourites are read at start, and
        // the Studio starts in the simple mode.
        writeLines(u"savestep.txt"_s, {});
        makeStudio();
        main().show();
        // Each command has one QAction shared by all its places, so contains() below checks for
        // that same object.
        QAction *action = main().action(r.command);
        QCOMPARE(action->text(), QString::fromUtf16(r.caption));
        if (r.button)
            QCOMPARE(action->iconText(), QString::fromUtf16(r.button));
        if (r.hint)
            QCOMPARE(action->toolTip(), QString::fromUtf16(r.hint));
        for (const char *place : r.places)
            QVERIFY2(actionsIn(QLatin1String(place)).contains(action), place);
        // Captioned buttons are in the simple band and nowhere else in it.
        QCOMPARE(actionsIn(u"tSimple"_s).contains(action), r.button != nullptr);

        // A command without a handler must still be shown, but greyed.
        if (!main().router().handles(r.command)) {
            // Shown, and greyed until its operation is built.
            main().updateCommandStates();
            QVERIFY(!action->isEnabled());
            return;
        }
        // Pop-up items are enabled for their node: the favourites root allows them all.
        if (QLatin1String(r.places.front()) == u"tree")
            main().updateTreePopup(model().favoritesRoot());
        QVERIFY2(action->isEnabled(), "an item of this build is enabled");
        // Commands that show a modal window: it is closed once up.
        if (r.command == C::About || r.command == C::SelfExtracting)
            closeNextModal();
        action->trigger();
        // Exactly one dispatch, and it is this row's command.
        QCOMPARE(m_dispatched, QList<Command>{r.command});
    }

    void theHelpWebAndSetupCommandsStartWhatTheyName()
    {
        makeStudio();
        // Both help contents commands open the same guide, hbstudio.html, in the Studio folder,
        // with that folder as the working folder.
        main().action(C::HelpOldStyle)->trigger();
        main().action(C::HelpWebHelp)->trigger();
        main().action(C::OrvantaOnTheWeb)->trigger();
        main().action(C::EmailComments)->trigger();
        const QString guide = folder() + u"hbstudio.html"_s;
        QCOMPARE(m_opened, (QList<std::pair<QString, QString>>{
                               {guide, folder()},
                               {guide, folder()},
                               {webHomeAddress(), folder()},
                               {u"mailto:feedback@harbel.example.org"_s, folder()}}));
        main().action(C::SetupWizard)->trigger();
        // The setup wizard is started from the Studio folder with the "$RELAUNCH$" argument.
        QCOMPARE(m_started, (QList<QStringList>{{folder() + u"hbwizard"_s, u"$RELAUNCH$"_s}}));

        main().action(C::AboutSystem)->trigger();
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].caption, u"About System"_s);
        QVERIFY(m_boxes[0].text.contains(u"Thanks for using Harbix!"_s));
        // The box text carries the running Qt version as reported by qVersion().
        QVERIFY(m_boxes[0].text.contains(u"Qt "_s + QString::fromLatin1(qVersion())));

        main().action(C::Terminate)->trigger(); // answered No: the Studio stays
        QCOMPARE(m_boxes.back().caption, u"Kill Studio?"_s);
    }

    void theMakeExeCommandPresetsTheZipOfTheSelectedNode()
    {
        const QString a = zip(u"a.zip"_s);
        makeStudio({a});
        m_studio->showMainWindow();
        // Zips open while the event loop runs, so QTRY waits for the argument to appear.
        QTRY_COMPARE(model().openZips(), QStringList{a});
        Node *zipNode = model().FindZip(a)->ZipNode;
        Node *folderNode = nullptr;
        // The folder node "d" comes from the d/b.txt entry that zip() puts in every archive.
        for (const auto &child : zipNode->children)
            if (child->kind == NodeKind::Folder && child->text == u"d")
                folderNode = child.get();
        QVERIFY(folderNode);
        // A folder node inside the zip must preset the same zip path as the zip node itself.
        for (Node *node : {zipNode, folderNode}) {
            model().select(node);
            // Called after select(), so the command reads the new selection.
            main().selectionSettled();
            // The wizard is modal: its zip field is read, and the wizard closed, once it is up.
            auto shown = std::make_shared<QString>(u"(no wizard)"_s);
            // A 0 ms timer fires inside the wizard's modal event loop.
            QTimer::singleShot(0, [shown] {
                QWidget *w = QApplication::activeModalWidget();
                if (auto *field = w ? w->findChild<QLineEdit *>(u"sZip"_s) : nullptr)
                    *shown = field->text();
                if (w)
                    w->close();
            });
            main().action(C::SelfExtracting)->trigger();
            // If no modal loop ran, the timer has not fired yet; processing events runs it before
            // the comparison.
            QCoreApplication::processEvents();
            QCOMPARE(*shown, a);
        }
    }

    // --- User modes and options ------------------------------------------------------------------

    void theUserModeCommandsSwitchTheToolbarSetsAndKeepTheChoice_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("menu") << u"Tools"_s;
        QTest::newRow("advanced toolbar") << u"tTools"_s;
        QTest::newRow("simple toolbar") << u"tSimple"_s;
    }
    void theUserModeCommandsSwitchTheToolbarSetsAndKeepTheChoice()
    {
        QFETCH(QString, from);
        // The last tree-text line is FALSE, so the web style is off; the test checks below that
        // these lines come back unchanged.
        writeLines(u"treetext.txt"_s, {u"D"_s, u"Z"_s, u"F"_s, u"FALSE"_s, u"TRUE"_s, u"FALSE"_s});
        writeLines(u"savestep.txt"_s, QStringList(9, u"FALSE"_s) << u"TRUE"_s);
        makeStudio();
        m_studio->showMainWindow();
        StudioMenus *menus = m_studio->menus();
        QVERIFY(menus->advanced());
        for (QToolBar *bar : menus->advancedToolbars())
            QVERIFY2(bar->isVisible(), qPrintable(bar->objectName()));
        QVERIFY(!menus->simpleToolbar()->isVisible());

        // The mode button of the place named, wherever it sits.
        QAction *mode = main().action(C::ChangeUserMode);
        QVERIFY(actionsIn(from).contains(mode));
        // One shared action, so triggering it from any place switches the mode the same way.
        mode->trigger();
        QVERIFY(!menus->advanced());
        QVERIFY(menus->simpleToolbar()->isVisible());
        for (QToolBar *bar : menus->advancedToolbars())
            QVERIFY(!bar->isVisible());
        QStringList steps;
        QVERIFY(readTextLines(folder() + u"savestep.txt"_s, &steps));
        QCOMPARE(steps.value(9), u"FALSE"_s);
        // "Accept " writes the other option files as they are.
        QStringList tree;
        QVERIFY(readTextLines(folder() + u"treetext.txt"_s, &tree));
        QCOMPARE(tree, (QStringList{u"D"_s, u"Z"_s, u"F"_s, u"FALSE"_s, u"TRUE"_s, u"FALSE"_s}));
        // The favourite lists are written as well, .thr copies included.
        QVERIFY(QFileInfo::exists(folder() + u"favedirs.thr"_s));

        // "Advanced" of the simple band leads back.
        QAction *advanced = nullptr;
        // The simple band's "Advanced" button is the ChangeUserMode action, found here by its icon
        // text.
        for (QAction *a : menus->simpleToolbar()->actions())
            if (a->iconText() == u"Advanced")
                advanced = a;
        QVERIFY(advanced);
        advanced->trigger();
        QVERIFY(menus->advanced());
        QVERIFY(readTextLines(folder() + u"savestep.txt"_s, &steps));
        QCOMPARE(steps.value(9), u"TRUE"_s);
    }

    // Options that cannot be written are not taken for saved: they are named in one warning box
    // and not applied; the files that were written are applied.
    void optionsThatCannotBeSavedAreNamedInOneWarning()
    {
        writeLines(u"savestep.txt"_s, QStringList(9, u"FALSE"_s) << u"TRUE"_s);
        makeStudio();
        m_studio->showMainWindow();
        QVERIFY(QFile::remove(folder() + u"savestep.txt"_s));
        // A directory under the option file's name makes the write fail with EISDIR.
        QVERIFY(QDir().mkdir(folder() + u"savestep.txt"_s)); // unwritable, even for root
        // A second failure, so the test shows that both failures land in the one box.
        QVERIFY(QDir().mkdir(folder() + u"favedirs.txt"_s));
        m_boxes.clear();
        main().action(C::ChangeUserMode)->trigger();
        QVERIFY(m_studio->menus()->advanced()); // the mode was not saved, so it did not change
        // Nor does the settings window offer the unsaved mode the next time it is shown.
        QVERIFY(m_studio->settings()->form().steps[StepSaver::AdvancedToolbars]);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].caption, u"Orvanta Settings"_s);
        QCOMPARE(m_boxes[0].icon, MsgIcon::Warning);
        // One line for each failed file, each with its errno message, under the one heading.
        QCOMPARE(m_boxes[0].text,
                 u"These options were not saved:\n\nCannot write \""_s + folder() +
                     u"favedirs.txt\": Is a directory.\nCannot write \""_s + folder() +
                     u"savestep.txt\": Is a directory."_s);
        QVERIFY(QFileInfo::exists(folder() + u"treetext.txt"_s)); // the others were written
    }

    void theTreeTextFileGivesTheTreeTextsAndLooks_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("flat");
        QTest::addColumn<bool>("web");
        // The shipped files give noBitmap FALSE, so the band picture is shown; coolBars TRUE gives
        // flat buttons, and webStyle TRUE gives the web style.
        QTest::newRow("shipped")
            << QStringList{u"Harbel Desktop"_s, u"My Zip Files"_s, u"My Favorite Zip Files"_s,
                           u"FALSE"_s,          u"TRUE"_s,         u"TRUE"_s}
            << true << true << true;
        // The opposite switches; the empty second line gives an empty drives text.
        QTest::newRow("no bitmap, raised, double click")
            << QStringList{u"A"_s, u""_s, u"C"_s, u"TRUE"_s, u"FALSE"_s, u"FALSE"_s} << false
            << false << false;
        // With no file, value() gives empty texts. The picture is shown because noBitmap defaults
        // to false, and both the flat and web switches are off.
        QTest::newRow("missing file") << QStringList() << true << false << false;
    }
    void theTreeTextFileGivesTheTreeTextsAndLooks()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, picture);
        QFETCH(bool, flat);
        QFETCH(bool, web);
        // The missing-file row writes nothing.
        if (!lines.isEmpty())
            writeLines(u"treetext.txt"_s, lines);
        makeStudio();
        QCOMPARE(model().desktop()->text, lines.value(0));
        QCOMPARE(model().myZipFiles()->text, lines.value(1));
        QCOMPARE(model().favoritesRoot()->text, lines.value(2));
        QCOMPARE(m_studio->menus()->bandPicture(), picture);
        QCOMPARE(m_studio->menus()->flat(), flat);
        QCOMPARE(main().webStyle(), web);
        // autoRaise on every toolbar button follows the flat switch.
        for (QToolBar *bar : m_studio->menus()->allToolbars())
            for (auto *button : bar->findChildren<QToolButton *>())
                QCOMPARE(button->autoRaise(), flat);
    }

    void theReadAllSettingIsTakenFromTheStepSavers()
    {
        writeLines(u"savestep.txt"_s, QStringList(8, u"FALSE"_s) << u"TRUE"_s << u"FALSE"_s);
        makeStudio();
        QVERIFY(model().readAllAfterScan());
        // The model follows a change to the Studio's options at once, so it reads the setting from
        // them rather than from a copy.
        m_studio->options().steps.set(StepSaver::ReadAllAfterScan, false);
        QVERIFY(!model().readAllAfterScan());
    }

    // --- First showing ---------------------------------------------------------------------------

    void theFirstShowingOpensTheArgumentFilesInOrder()
    {
        const QString a = zip(u"a.zip"_s), b = zip(u"b.zip"_s);
        writeLines(u"favedirs.thr"_s, {folder()});
        // The missing file is skipped. "$FIND$x" is not the exact "$FIND$" marker, so no find is
        // pending. The remaining files open in argument order.
        makeStudio({b, folder() + u"missing.zip"_s, u"$FIND$x"_s, a});
        m_studio->showMainWindow();
        QTRY_COMPARE(model().openZips(), (QStringList{b, a}));
        QVERIFY(!model().findPending());
        // Without the setting and without a find request the favourites are not read.
        QCOMPARE(model().favoritesRoot()->childCount(), 0);
        // The first showing leaves text in the status line.
        QCOMPARE(main().statusLine()->text().isEmpty(), false);
    }

    void aFindStartReadsTheNeighbourhoodBehindTheWaitWindow()
    {
        const QString favs = folder() + u"favs/"_s;
        QDir().mkpath(favs);
        const QString linked = favs + u"linked.zip"_s;
        makeZip(linked, {{QStringLiteral("x.txt"), 10}});
        writeLines(u"favedirs.thr"_s, {favs});
        writeLines(u"favename.thr"_s, {favs, u"Linked"_s});
        const QString arg = zip(u"arg.zip"_s);
        // The exact "$FIND$" marker makes the first showing read the favourites behind the modal
        // wait window.
        makeStudio({u"$FIND$"_s, arg});
        bool waited = false;
        // This slot runs while the wait window is up, before the arguments are opened.
        connect(m_studio.get(), &Studio::findWaitShown, this, [&] {
            waited = true;
            // The argument files are opened only after the wait window has closed.
            QVERIFY(model().openZips().isEmpty());
        });
        QSignalSpy served(m_studio.get(), &Studio::findRequestServed);
        m_studio->showMainWindow(); // returns when the wait window has closed
        QVERIFY(waited);
        QCOMPARE(served.size(), 1);
        QVERIFY(!m_studio->findWait()->isVisible());
        QVERIFY(!model().findPending());
        // The favourite folder's linked zip is opened before the argument.
        QTRY_COMPARE(model().openZips(), (QStringList{linked, arg}));
        // The favourite folder is shown under its name from favename.thr.
        QCOMPARE(model().favoritesRoot()->child(0)->text, u"Linked"_s);
    }

    void theWaitWindowCopiesTheStatusLineAndCannotBeClosedByTheUser()
    {
        makeStudio();
        TFindWait *wait = m_studio->findWait();
        QCOMPARE(wait->windowTitle(), u"Loading Zip Files..."_s);
        wait->show();
        main().showStatus(u"Reading file \"/z/q.zip\" into memory."_s);
        // The wait window copies the status line on a timer, hence the QTRY.
        QTRY_COMPARE(wait->note()->text(), u"Reading file \"/z/q.zip\" into memory."_s);
        // Neither close() nor Escape hides the window; only finish() does, and it stops the copy
        // timer too.
        wait->close();
        QVERIFY(wait->isVisible());
        QTest::keyClick(wait, Qt::Key_Escape);
        QVERIFY(wait->isVisible());
        wait->finish();
        QVERIFY(!wait->isVisible());
        QVERIFY(!wait->copyTimer().isActive());
    }

    // --- Hand-off --------------------------------------------------------------------------------

    void aHandOffOpensItsPathsInOrderAndEmptiesTheFile()
    {
        const QString a = zip(u"a.zip"_s), b = zip(u"b.zip"_s);
        makeStudio();
        m_studio->showMainWindow();
        const QString file = handOffFile(folder());
        // bad.zip does not exist and is skipped; b and a open in the order they were handed off.
        QVERIFY(appendHandOff(file, {b, folder() + u"bad.zip"_s, a}));
        m_studio->handOffMessage();
        QTRY_COMPARE(model().openZips(), (QStringList{b, a}));
        // The status line reports the last zip read, a, with its two entries.
        QCOMPARE(main().statusLine()->text(),
                 u"Read 2 files into memory from zip \""_s + a + u"\"."_s);
        // The take truncated the file, so the next hand-off starts empty.
        QCOMPARE(QFileInfo(file).size(), 0);
        QCOMPARE(m_studio->handOffDepth(), 0);
    }

    void aHandOffBeforeTheFirstShowingIsServedAfterIt()
    {
        const QString a = zip(u"a.zip"_s);
        makeStudio();
        QVERIFY(ensureHandOffFile(handOffFile(folder())));
        QVERIFY(appendHandOff(handOffFile(folder()), {a}));
        // Before the first showing the lines stay in the file and nothing is opened.
        m_studio->handOffMessage();
        QVERIFY(model().openZips().isEmpty());
        m_studio->showMainWindow();
        QTRY_COMPARE(model().openZips(), QStringList{a});
    }

    void aMessageDuringAHandOffIsDroppedButItsLinesAreServed()
    {
        // "$FIND$" keeps the handler busy behind the modal wait window; a further second start
        // writes its line and posts meanwhile. The message is dropped by the guard, the lines after
        // "$FIND$" in the same take are discarded, and the new line is read when the handler ends.
        const QString a = zip(u"a.zip"_s), b = zip(u"b.zip"_s);
        makeStudio();
        m_studio->showMainWindow();
        const QString file = handOffFile(folder());
        QVERIFY(appendHandOff(file, {u"$FIND$"_s, a}));
        int depthSeen = -1;
        connect(m_studio.get(), &Studio::findWaitShown, this, [&] {
            // Inside the running handler the depth is 1.
            depthSeen = m_studio->handOffDepth();
            appendHandOff(file, {b});
            m_studio->handOffMessage(); // dropped: a handler runs
            // The dropped message took nothing: b's bytes plus the two bytes of CRLF are still in
            // the file.
            QCOMPARE(QFileInfo(file).size(), qint64(b.toUtf8().size() + 2));
        });
        m_studio->handOffMessage();
        QCOMPARE(depthSeen, 1);
        // a, handed off after "$FIND$", is discarded; only b is opened, when the handler ends.
        QTRY_COMPARE(model().openZips(), QStringList{b});
        QVERIFY(!model().findPending());
        QCOMPARE(QFileInfo(file).size(), 0);
        QCOMPARE(m_studio->handOffDepth(), 0);
    }

    // --- Names that are not zip files, names that are not UTF-8 ------------------------------

    void aFifoNamedLikeAZipNeverBlocksTheWindow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("handed off") << u"hand-off"_s;
        QTest::newRow("dropped on the tree") << u"drop"_s;
        QTest::newRow("named on the command line") << u"argument"_s;
    }
    void aFifoNamedLikeAZipNeverBlocksTheWindow()
    {
        QFETCH(QString, how);
        const QString fifo = folder() + u"x.zip"_s;
        // A FIFO with no writer; opening it for reading would wait for a writer that never comes.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString after = zip(u"after.zip"_s);
        makeStudio(how == u"argument" ? QStringList{fifo} : QStringList{});
        m_studio->showMainWindow();
        if (how == u"hand-off") {
            QVERIFY(appendHandOff(handOffFile(folder()), {fifo, after}));
            m_studio->handOffMessage();
        } else if (how == u"drop") {
            main().openDroppedFiles({fifo, after});
        } else {
            // In the argument case the FIFO is already being opened from the command line; "after"
            // is queued behind it here.
            model().OpenZip(after, nullptr);
        }
        // The window goes on serving its event queue meanwhile: a call queued now runs (with the
        // old reading it never did: the thread waited in open() for a writer).
        QElapsedTimer latency;
        latency.start();
        bool ran = false;
        // The queued lambda runs only if the GUI thread is still serving its event queue.
        QMetaObject::invokeMethod(
            this, [&] { ran = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(ran);
        // The delay is logged, not checked.
        qInfo("a queued call ran after %lld ms", static_cast<long long>(latency.elapsed()));
        // The user sees why it was not opened, and what came after it was opened.
        QTRY_COMPARE(model().openZips(), QStringList{after});
        bool told = false;
        // Any recorded box with exactly this text will do.
        for (const MessageBoxRequest &box : std::as_const(m_boxes))
            told =
                told || box.text == u"Cannot read \""_s + fifo + u"\": it is not a regular file."_s;
        QVERIFY(told);
        // The FIFO never becomes an open zip.
        QVERIFY(!model().FindZip(fifo));
    }

    void aFifoInAFavouriteFolderIsNotListed()
    {
        const QString favs = folder() + u"favs/"_s;
        QDir().mkpath(favs);
        QCOMPARE(::mkfifo(QFile::encodeName(favs + u"x.zip"_s).constData(), 0600), 0);
        makeZip(favs + u"real.zip"_s, {{QStringLiteral("x.txt"), 10}});
        writeLines(u"favedirs.thr"_s, {favs});
        makeStudio();
        m_studio->showMainWindow();
        // Starts a scan of the favourite folders; the test then waits for it to finish.
        model().RefreshNeighborhood();
        QTRY_VERIFY(!model().scanRunning());
        // One favourite folder node, holding only the real zip; the FIFO named like a zip is left
        // out.
        QCOMPARE(model().favoritesRoot()->childCount(), 1);
        QCOMPARE(model().favoritesRoot()->child(0)->childCount(), 1);
        QCOMPARE(model().favoritesRoot()->child(0)->child(0)->data, favs + u"real.zip"_s);
    }

    void readAllAfterTheScanHappensWithAZipArgument()
    {
        // The scan ends while the argument's zip file is being read (or waits to be): the reading
        // of all links waits its turn instead of being dropped.
        const QString favs = folder() + u"favs/"_s;
        QDir().mkpath(favs);
        const QString linked = favs + u"linked.zip"_s;
        makeZip(linked, {{QStringLiteral("x.txt"), 10}});
        writeLines(u"favedirs.thr"_s, {favs});
        QStringList steps(10, u"FALSE"_s);
        steps[0] = u"TRUE"_s; // read the favourites at start
        steps[8] = u"TRUE"_s; // read all linked files after the scan
        writeLines(u"savestep.txt"_s, steps);
        const QString arg = zip(u"arg.zip"_s);
        makeStudio({arg});
        m_studio->showMainWindow();
        // Waits until the scan, the reading and the read-all pass have all finished.
        QTRY_VERIFY(!model().scanRunning() && !model().isReading() && !model().readingAllLinks());
        // Compared as sets, since which zip opens first depends on timing.
        QCOMPARE(QSet<QString>(model().openZips().begin(), model().openZips().end()),
                 (QSet<QString>{arg, linked}));
    }

    void namesThatAreNotUtf8ArriveByEveryWay()
    {
        // A zip file whose name is not UTF-8, named on the command line, handed off and dropped.
        const QByteArray bytes = QFile::encodeName(folder()) + QByteArray("caf\xe9.zip");
        // The QString must map back to the same bytes, which is checked below after opening.
        const QString name = fileNameFromBytes(bytes);
        // Copies a valid zip under the raw byte name.
        QVERIFY(test::copyToRawName(zip(u"source.zip"_s), bytes));
        makeStudio({name});
        m_studio->showMainWindow();
        QTRY_COMPARE(model().openZips(), QStringList{name});
        QCOMPARE(fileNameBytes(model().FindZip(name)->Path), bytes);
        // Closed before each next way of arriving, so each way must open the zip anew.
        model().CloseZip(model().FindZip(name)->ZipNode);
        QVERIFY(appendHandOff(handOffFile(folder()), {name}));
        m_studio->handOffMessage();
        QTRY_COMPARE(model().openZips(), QStringList{name});
        model().CloseZip(model().FindZip(name)->ZipNode);
        // A file manager's drop: a URL whose path is percent-encoded bytes.
        QMimeData data;
        // Every byte except '/' is percent-encoded, as a file manager's URL would carry it.
        data.setUrls({QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"))});
        QWidget *viewport = main().tree()->viewport();
        // The drag-enter event is sent first, so the viewport can accept the drop that follows.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);
        QVERIFY(drop.isAccepted());
        QTRY_COMPARE(model().openZips(), QStringList{name});
        ::unlink(bytes.constData()); // Qt's clean-up cannot reach this name
    }

    // --- DDE open queue --------------------------------------------------------------------------

    void ddeOpensAreQueuedAndAnOpenZipIsOnlySelected()
    {
        const QString a = zip(u"a.zip"_s), b = zip(u"b.zip"_s);
        makeStudio();
        m_studio->showMainWindow();
        // Both paths join the pending queue, and one single-shot 1000 ms timer serves them
        // together.
        m_studio->ddeExecute(a);
        m_studio->ddeExecute(b);
        QVERIFY(m_studio->openTimer().isActive());
        QCOMPARE(m_studio->openTimer().interval(), 1000);
        QVERIFY(m_studio->openTimer().isSingleShot());
        QCOMPARE(m_studio->pendingOpens(), (QStringList{a, b}));
        QTRY_COMPARE(model().openZips(), (QStringList{a, b}));
        QVERIFY(m_studio->pendingOpens().isEmpty());
        QVERIFY(!m_studio->openQueueBusy());

        ZipRecord *record = model().FindZip(a);
        Node *zipNode = record->ZipNode;
        QVERIFY(model().selected() != zipNode);
        main().showStatus(u"before"_s);
        // The zip is already open, so it is only selected: it is not read again, and the status
        // line is kept.
        m_studio->ddeExecute(a);
        QTRY_VERIFY(m_studio->pendingOpens().isEmpty());
        QCOMPARE(model().selected(), zipNode);
        QCOMPARE(model().FindZip(a), record); // not read again
        QCOMPARE(main().statusLine()->text(), u"before"_s);
        QCOMPARE(model().openZips(), (QStringList{a, b}));
    }

    // --- Splash and about box ------------------------------------------------------------------

    void theSplashShowsTheOwnerAndADotPerStep()
    {
        writeLines(u"users.txt"_s, {u"Ada Owner"_s, u"Harbour Works"_s});
        TfSplash splash(folder());
        QCOMPARE(splash.size(), QSize(350, 230));
        QCOMPARE(splash.userName()->text(), u"Ada Owner"_s);
        QCOMPARE(splash.userCompany()->text(), u"Harbour Works"_s);
        QCOMPARE(splash.dots()->text(), u"Starting Harbix Session"_s);
        Studio::Setup setup;
        setup.studioFolder = folder();
        setup.unzipLibraryFolders = {QStringLiteral(HB_ROOT_DIR)};
        setup.registerShell = false;
        Studio studio(setup);
        // create() calls this callback once for each start-up step, and each call adds a dot.
        studio.create([&] { splash.step(); });
        // Title, help file, main window, settings window, task list, wait window, comment
        // window (the password dialog's dot comes with that dialog).
        QCOMPARE(splash.dots()->text(), u"Starting Harbix Session......."_s);

        QFile::remove(folder() + u"users.txt"_s);
        // Without users.txt both labels stay empty.
        TfSplash empty(folder());
        QVERIFY(empty.userName()->text().isEmpty());
        QVERIFY(empty.userCompany()->text().isEmpty());
    }

    void theAboutBoxReadsTheVersionStampsAndPlaysItsSound()
    {
        const QString root = QStringLiteral(HB_ROOT_DIR) + u'/';
        TfAbout about(root);
        QStringList played;
        // The sound player is replaced by a recorder of the file it is asked to play.
        about.playSound = [&](const QString &wav) { played << wav; };
        // The label after "Studio Version: " shows the stamp read from hbstudio in the root
        // folder.
        QCOMPARE(about.versionLabel(u"Studio Version: "_s)->text(),
                 readVersionStamp(root + u"hbstudio"_s));
        QVERIFY(!readVersionStamp(root + u"hbstudio"_s).isEmpty());
        QCOMPARE(about.versionLabel(u"Unzip Library Version: "_s)->text(), ownVersion());
        // A missing program gives "not installed"; a file without a stamp gives "unknown".
        QCOMPARE(versionText(root + u"no-such-program"_s), u"not installed"_s);
        QCOMPARE(versionText(root + u"treetext.txt"_s), u"unknown"_s);
        about.show();
        // Showing the box plays coolsnd.wav once.
        QCOMPARE(played, QStringList{root + u"coolsnd.wav"_s});
        QCOMPARE(about.pages()->currentIndex(), 0);
        QVERIFY(!about.backButton()->isEnabled());
        // Two clicks on Next reach the last page, where Next is greyed; on the first page Back is
        // greyed.
        about.nextButton()->click();
        about.nextButton()->click();
        QCOMPARE(about.pages()->currentIndex(), about.pages()->count() - 1);
        QVERIFY(!about.nextButton()->isEnabled());
        about.backButton()->click();
        QCOMPARE(about.pages()->currentIndex(), about.pages()->count() - 2);
        about.close();
    }
};

// QTEST_MAIN builds the QApplication and runs every private slot as a test; the moc include
// supplies the Q_OBJECT code for this .cpp file.
QTEST_MAIN(StudioTest)
#include "studio_test.moc"
