// SPDX-License-Identifier: GPL-3.0-or-later
#include "quickpack/quickpack.h"
#include "quickpack/tcontextzip.h"

#include "common/productkey.h"
#include "platform/filedialog.h"
#include "platform/messagebox.h"
#include "platform/registry.h"
#include "tests/support/dialogtest.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace hb::quickpack;
using namespace hb::platform;

using hb::test::control;
using hb::test::crlfLines;
using hb::test::readBytes;
using hb::test::writeBytes;

class QuickPackTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void proposal_data();
    void proposal();
    void sourcesAreSortedByTheDirectoryAttribute_data();
    void sourcesAreSortedByTheDirectoryAttribute();
    void okWritesStateAndListAndRunsTheEngine();
    void recursiveOffCompressesFoldersWithoutSubfolders();
    void dropModeUsesTheZipDroppedOn();
    void folderUsedPreviously();
    void editedTargetBecomesThePreviousFolder();
    void stateFileRules();
    void aStateFileThatCannotBeWrittenIsNamed();
    void noPreviousFolderIsNeverProposedOrRecorded();
    void aRelativeOrEmptyZipNameNeverNamesAFolder();
    void engineMissing();
    void cancelWritesNothing();
    void saveAsStartsInThePreviousFolder();
    void setupStartsTheEditorOnTheSettings();
    void engineValuesComeFromTheProductKey();
    void theProgramEndsWithTheEnginesOutcome();
    void sourcesWithControlCharactersAreLeftOutAndNamed();
    void sourcesTravelByteForByte();

private:
    // The trailing slash lets file names be appended directly.
    QString own() const { return m_own->path() + QLatin1Char('/'); }
    QString work() const { return m_work->path() + QLatin1Char('/'); }
    QString record() const { return m_record->path() + QLatin1Char('/'); }
    ZipEngine standIn() const
    {
        return {QStringLiteral(HB_STANDIN_ENGINE), own() + QStringLiteral("hbpacker.hbs"),
                QStringLiteral(HB_STANDIN_ENGINE)};
    }
    // split() leaves an empty last item after the final newline, and removeLast() drops it. Item 0
    // is the program itself, as setupStartsTheEditorOnTheSettings shows.
    QStringList recordedCommand() const
    {
        QStringList lines = QString::fromUtf8(readBytes(record() + QStringLiteral("command.txt")))
                                .split(QLatin1Char('\n'));
        lines.removeLast();
        return lines;
    }
    // List files are named hbs*.tmp and created in own; every path through the program is expected
    // to delete them.
    QStringList listFilesLeft() const
    {
        return QDir(own()).entryList({QStringLiteral("hbs*.tmp")}, QDir::Files);
    }
    // Runs the program's dialog to its end, pressing the named button once the window shows.
    static int runAndPress(QuickPack &job, const char *button)
    {
        // pressWhenShown waits for the TContextZip window and clicks the button while runQuickPack
        // runs, then returns the program's exit code.
        return hb::test::pressWhenShown(QStringLiteral("TContextZip"), QString::fromLatin1(button),
                                        [&] { return runQuickPack(job); });
    }

    std::unique_ptr<QTemporaryDir> m_own, m_work, m_record;
};

void QuickPackTest::init()
{
    m_own = std::make_unique<QTemporaryDir>();
    m_work = std::make_unique<QTemporaryDir>();
    m_record = std::make_unique<QTemporaryDir>();
    QVERIFY(m_own->isValid() && m_work->isValid() && m_record->isValid());
    qputenv("HB_STANDIN_RECORD", m_record->path().toUtf8());
    qunsetenv("HB_STANDIN_EXIT");
}

void QuickPackTest::proposal_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("proposed");
    // Only the last extension is replaced: "archive.2001.txt" becomes "archive.2001.zip".
    QTest::newRow("two dots") << QStringList{QStringLiteral("/docs/archive.2001.txt")}
                              << QStringLiteral("/docs/archive.2001.zip");
    QTest::newRow("only the last extension") << QStringList{QStringLiteral("/docs/my.txtfile.txt")}
                                             << QStringLiteral("/docs/my.txtfile.zip");
    QTest::newRow("no extension") << QStringList{QStringLiteral("/docs/README")}
                                  << QStringLiteral("/docs/README.zip");
    // A name with no extension, whether a file or a folder, gets ".zip" appended.
    QTest::newRow("folder") << QStringList{QStringLiteral("/work/photos")}
                            << QStringLiteral("/work/photos.zip");
    QTest::newRow("name with blanks")
        << QStringList{QStringLiteral("/a b/c d.txt")} << QStringLiteral("/a b/c d.zip");
    // With several sources, the first one names the zip and its folder holds it.
    QTest::newRow("several folders: the first source")
        << QStringList{QStringLiteral("/one/report.txt"), QStringLiteral("/two/other.doc")}
        << QStringLiteral("/one/report.zip");
    // A leading "$" means drop mode: the second argument is the zip that the sources were dropped
    // on, and it is proposed unchanged.
    QTest::newRow("drop mode") << QStringList{QStringLiteral("$"), QStringLiteral("/z/target.zip"),
                                              QStringLiteral("/docs/report.txt")}
                               << QStringLiteral("/z/target.zip");
}

void QuickPackTest::proposal()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, proposed);
    QuickPack job(arguments, own(), standIn());
    QVERIFY(job.hasDirectives());
    TContextZip w(&job);
    // The proposal appears in the name edit as soon as the dialog is built.
    QCOMPARE(control<QLineEdit>(w, "zipName")->text(), proposed);
}

void QuickPackTest::sourcesAreSortedByTheDirectoryAttribute_data()
{
    QTest::addColumn<bool>("recursive");
    QTest::newRow("recursive") << true;
    QTest::newRow("not recursive") << false;
}

void QuickPackTest::sourcesAreSortedByTheDirectoryAttribute()
{
    QFETCH(bool, recursive);
    QVERIFY(QDir().mkpath(work() + QStringLiteral("dir one")));
    QVERIFY(QDir().mkpath(work() + QStringLiteral("dir2")));
    QVERIFY(writeBytes(work() + QStringLiteral("f.txt")));
    // A symbolic link to a folder has the directory attribute, so it is sorted with the folders.
    QVERIFY(QFile::link(work() + QStringLiteral("dir2"), work() + QStringLiteral("link to dir")));
    const QByteArray w = QFile::encodeName(work());
    const QList<QByteArray> sources{w + "f.txt", w + "dir one", w + "missing.txt", w + "dir2",
                                    w + "link to dir"};
    // Five sources: "dir one", dir2 and the link are directories and go to trees when recursive,
    // or to folders otherwise. f.txt and the missing name go to files. Input order is kept in each
    // list.
    const SortedSources s = sortSources(sources, recursive);
    const QList<QByteArray> dirs{sources[1], sources[3], sources[4]};
    QCOMPARE(recursive ? s.trees : s.folders, dirs);
    QVERIFY((recursive ? s.folders : s.trees).isEmpty());
    QCOMPARE(s.files, (QList<QByteArray>{sources[0], sources[2]}));
}

void QuickPackTest::okWritesStateAndListAndRunsTheEngine()
{
    QVERIFY(QDir().mkpath(work() + QStringLiteral("photos/2001")));
    QVERIFY(writeBytes(work() + QStringLiteral("notes.txt")));
    const QStringList sources{work() + QStringLiteral("notes.txt"),
                              work() + QStringLiteral("photos")};
    QuickPack job(sources, own(), standIn());
    TContextZip w(&job);
    w.show();
    // Without a state file, Tree starts ticked and enh cleared.
    QVERIFY(control<QCheckBox>(w, "Tree")->isChecked()); // no state file: the defaults
    QVERIFY(!control<QCheckBox>(w, "enh")->isChecked());
    control<QPushButton>(w, "OK")->click();
    QVERIFY(!w.isVisible());

    // The engine got "kavel", the list file and the user's settings.
    const QStringList command = recordedCommand();
    // Program, "kavel", list file and settings file, in that order.
    QCOMPARE(command.size(), 4);
    QCOMPARE(command[1], QStringLiteral("kavel"));
    QVERIFY(command[2].startsWith(own() + QStringLiteral("hbs")));
    QVERIFY(command[2].endsWith(QStringLiteral(".tmp")));
    QCOMPARE(command[3], own() + QStringLiteral("hbpacker.hbs"));
    const QString zip = work() + QStringLiteral("notes.zip");
    // The list is the zip name, then the trees, the folders and the files, each section closed by
    // "$". Here photos is a tree, no folders follow, and notes.txt is the one file.
    QCOMPARE(readBytes(record() + QStringLiteral("list.txt")),
             crlfLines({zip, sources[1], QStringLiteral("$"), QStringLiteral("$"), sources[0],
                        QStringLiteral("$")}));
    // The list file is deleted after the engine ended; the state file remembers the choices.
    QVERIFY(!QFile::exists(command[2]));
    QVERIFY(listFilesLeft().isEmpty());
    // State lines are enh, tree and the previous folder; the folder is where the zip was created.
    QCOMPARE(readBytes(own() + QStringLiteral("shellext.hbs")),
             crlfLines({QStringLiteral("FALSE"), QStringLiteral("TRUE"), work()}));
}

void QuickPackTest::recursiveOffCompressesFoldersWithoutSubfolders()
{
    QVERIFY(QDir().mkpath(work() + QStringLiteral("src")));
    QuickPack job({work() + QStringLiteral("src")}, own(), standIn());
    TContextZip w(&job);
    // Unticking Tree moves src from the trees section into the folders section of the list.
    control<QCheckBox>(w, "Tree")->click();
    control<QPushButton>(w, "OK")->click();
    QCOMPARE(readBytes(record() + QStringLiteral("list.txt")),
             crlfLines({work() + QStringLiteral("src.zip"), QStringLiteral("$"),
                        work() + QStringLiteral("src"), QStringLiteral("$"), QStringLiteral("$")}));
    // The cleared box is saved with the rest of the state.
    QCOMPARE(readState(own() + QStringLiteral("shellext.hbs")).tree, false);
    // The next run opens with the box cleared.
    QuickPack next({work() + QStringLiteral("src")}, own(), standIn());
    TContextZip w2(&next);
    QVERIFY(!control<QCheckBox>(w2, "Tree")->isChecked());
}

void QuickPackTest::dropModeUsesTheZipDroppedOn()
{
    // The state file asks for the previous folder /elsewhere/, but drop mode ignores it.
    QVERIFY(writeBytes(own() + QStringLiteral("shellext.hbs"), "TRUE\r\nTRUE\r\n/elsewhere/\r\n"));
    QVERIFY(QDir().mkpath(work() + QStringLiteral("target")));
    QVERIFY(writeBytes(work() + QStringLiteral("a.txt")));
    const QString zip = work() + QStringLiteral("target/dropped on.zip");
    QuickPack job({QStringLiteral("$"), zip, work() + QStringLiteral("a.txt")}, own(), standIn());
    QVERIFY(job.dropMode());
    TContextZip w(&job);
    w.show();
    auto *zipName = control<QLineEdit>(w, "zipName");
    QCOMPARE(zipName->text(), zip);
    // In drop mode, the name is fixed and cannot be edited.
    QVERIFY(!zipName->isEnabled());
    QVERIFY(control<QCheckBox>(w, "enh")->isHidden());
    QVERIFY(control<QPushButton>(w, "Browse")->isHidden());
    control<QPushButton>(w, "OK")->click();
    QCOMPARE(readBytes(record() + QStringLiteral("list.txt")),
             crlfLines({zip, QStringLiteral("$"), QStringLiteral("$"),
                        work() + QStringLiteral("a.txt"), QStringLiteral("$")}));
    // The zip's folder becomes the previous folder; the hidden box keeps its state.
    QCOMPARE(readBytes(own() + QStringLiteral("shellext.hbs")),
             crlfLines({QStringLiteral("TRUE"), QStringLiteral("TRUE"),
                        work() + QStringLiteral("target/")}));
}

void QuickPackTest::folderUsedPreviously()
{
    QVERIFY(writeBytes(own() + QStringLiteral("shellext.hbs"), "TRUE\r\nTRUE\r\n/previous/\r\n"));
    QuickPack job({QStringLiteral("/docs/report.txt")}, own(), standIn());
    TContextZip w(&job);
    auto *zipName = control<QLineEdit>(w, "zipName");
    auto *enh = control<QCheckBox>(w, "enh");
    QVERIFY(enh->isChecked());
    // With enh ticked and a previous folder recorded, the proposal joins the source's base name
    // with that folder.
    QCOMPARE(zipName->text(), QStringLiteral("/previous/report.zip"));
    // Clicking keeps the name the user typed and swaps the folder.
    zipName->setText(QStringLiteral("/previous/renamed.zip"));
    // Unticking moves the typed file name into the source's folder; ticking again moves it back.
    enh->click();
    QCOMPARE(zipName->text(), QStringLiteral("/docs/renamed.zip"));
    enh->click();
    QCOMPARE(zipName->text(), QStringLiteral("/previous/renamed.zip"));
}

void QuickPackTest::editedTargetBecomesThePreviousFolder()
{
    QVERIFY(writeBytes(work() + QStringLiteral("a.txt")));
    QVERIFY(QDir().mkpath(work() + QStringLiteral("other")));
    {
        QuickPack job({work() + QStringLiteral("a.txt")}, own(), standIn());
        TContextZip w(&job);
        control<QLineEdit>(w, "zipName")->setText(work() + QStringLiteral("other/mine.zip"));
        control<QCheckBox>(w, "enh")->click(); // tick: no previous folder yet, the source folder
        QCOMPARE(control<QLineEdit>(w, "zipName")->text(), work() + QStringLiteral("mine.zip"));
        // Restored after the toggle, so the zip is created in "other".
        control<QLineEdit>(w, "zipName")->setText(work() + QStringLiteral("other/mine.zip"));
        control<QPushButton>(w, "OK")->click();
    }
    QuickPack next({work() + QStringLiteral("a.txt")}, own(), standIn());
    TContextZip w(&next);
    // The folder of the name accepted with OK becomes the previous folder, so the next proposal
    // goes there, even with enh cleared.
    QCOMPARE(control<QLineEdit>(w, "zipName")->text(), work() + QStringLiteral("other/a.zip"));
}

void QuickPackTest::stateFileRules()
{
    const QString path = own() + QStringLiteral("shellext.hbs");
    // A missing file reads as a default-constructed state.
    QCOMPARE(readState(path), QuickPackState{}); // missing: Tree ticked, enh cleared
    // Only the exact text "TRUE" counts, so the lower-case first line reads as false.
    QVERIFY(writeBytes(path, "true\r\nTRUE\r\n"));
    QuickPackState s = readState(path);
    QCOMPARE(s.enh, false);
    QCOMPARE(s.tree, true);
    QCOMPARE(s.previousFolder, QString());
    QVERIFY(writeBytes(path, "TRUE\n")); // LF line ends, missing lines read as empty
    // "TRUE\n" gives enh true, while the absent second line reads as not TRUE, which clears tree.
    QCOMPARE(readState(path), (QuickPackState{true, false, QString()}));
    QVERIFY(writeState(path, {false, true, QStringLiteral("/a b/")}));
    // writeState always writes upper-case words and CRLF line ends.
    QCOMPARE(readBytes(path), QByteArray("FALSE\r\nTRUE\r\n/a b/\r\n"));
}

void QuickPackTest::aStateFileThatCannotBeWrittenIsNamed()
{
    // A folder standing at the state file's path makes writing it fail.
    QVERIFY(QDir().mkdir(own() + QStringLiteral("shellext.hbs")));
    QVERIFY(writeBytes(work() + QStringLiteral("a.txt")));
    hb::test::BoxRecorder boxes;
    QuickPack job({work() + QStringLiteral("a.txt")}, own(), standIn());
    // The state write comes after the compression; the engine still ran and the program still
    // exits with 0.
    QCOMPARE(runAndPress(job, "OK"), 0); // the compression itself was done
    QCOMPARE(boxes.boxes.size(), size_t(1));
    // The box quotes the path and the system's reason.
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("Cannot write \"") + own() +
                                      QStringLiteral("shellext.hbs\": Is a directory."));
    QVERIFY(QFile::exists(record() + QStringLiteral("list.txt")));
}

void QuickPackTest::noPreviousFolderIsNeverProposedOrRecorded()
{
    // "Store in the folder used previously" ticked, but no folder was ever used.
    QVERIFY(writeBytes(own() + QStringLiteral("shellext.hbs"), "TRUE\r\nTRUE\r\n\r\n"));
    QVERIFY(writeBytes(work() + QStringLiteral("a.txt")));
    QuickPack job({work() + QStringLiteral("a.txt")}, own(), standIn());
    // With no previous folder recorded, the save dialog starts in the source's folder.
    QCOMPARE(job.saveDialogFolder(), work());
    TContextZip w(&job);
    auto *zipName = control<QLineEdit>(w, "zipName");
    QCOMPARE(zipName->text(), work() + QStringLiteral("a.zip"));
    control<QCheckBox>(w, "enh")->click();
    // Ticking and unticking give the same name, because the empty previous folder is replaced by
    // the source folder.
    control<QCheckBox>(w, "enh")->click();
    QCOMPARE(zipName->text(), work() + QStringLiteral("a.zip"));
    control<QPushButton>(w, "OK")->click();
    // OK records the source folder and never the empty value read from the file.
    QCOMPARE(readState(own() + QStringLiteral("shellext.hbs")).previousFolder, work());
}

void QuickPackTest::aRelativeOrEmptyZipNameNeverNamesAFolder()
{
    QVERIFY(writeBytes(work() + QStringLiteral("a.txt")));
    hb::test::BoxRecorder boxes;
    QuickPack job({work() + QStringLiteral("a.txt")}, own(), standIn());
    TContextZip w(&job);
    w.show();
    // An empty name, a folder that ends in "/", and blanks alone are each refused with a box, and
    // the dialog stays open.
    for (const QString &name : {QString(), work(), QStringLiteral("  ")}) {
        control<QLineEdit>(w, "zipName")->setText(name);
        control<QPushButton>(w, "OK")->click();
        QVERIFY(w.isVisible()); // the dialog stays for a name
    }
    QCOMPARE(boxes.boxes.size(), size_t(3));
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("Please name the target zip file."));
    // No engine ran for any of the refused names.
    QVERIFY(!QFile::exists(record() + QStringLiteral("command.txt")));

    // A bare name is the source folder's, and that folder is the one recorded.
    control<QLineEdit>(w, "zipName")->setText(QStringLiteral("bare.zip"));
    control<QPushButton>(w, "OK")->click();
    // The first list line is the zip; a bare name is placed in the source's folder.
    QCOMPARE(readBytes(record() + QStringLiteral("list.txt")).split('\r').value(0),
             (work() + QStringLiteral("bare.zip")).toUtf8());
    QCOMPARE(readState(own() + QStringLiteral("shellext.hbs")).previousFolder, work());
}

void QuickPackTest::engineMissing()
{
    QVERIFY(writeBytes(work() + QStringLiteral("a.txt")));
    ZipEngine engine = standIn();
    // Points at a file that does not exist in own, so the engine cannot be started.
    engine.engine = own() + QStringLiteral("ExecutableEngine/hbpacker");
    hb::test::BoxRecorder boxes;
    QuickPack job({work() + QStringLiteral("a.txt")}, own(), engine);
    TContextZip w(&job);
    w.show();
    control<QPushButton>(w, "OK")->click();
    QCOMPARE(boxes.boxes.size(), size_t(1));
    QCOMPARE(boxes.boxes[0].text,
             QStringLiteral("Orvanta Zip Module missing. Please re-install Harbel."));
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("ZIP Error"));
    QCOMPARE(boxes.boxes[0].icon, MsgIcon::Error);
    // The dialog closes, and the program's exit code is 1.
    QVERIFY(!w.isVisible());
    QCOMPARE(w.exitCode(), 1);
    // No list file is left behind.
    QVERIFY(listFilesLeft().isEmpty());
}

void QuickPackTest::cancelWritesNothing()
{
    QuickPack job({work() + QStringLiteral("a.txt")}, own(), standIn());
    TContextZip w(&job);
    w.show();
    // The change to Tree is discarded: Cancel writes no state.
    control<QCheckBox>(w, "Tree")->click();
    control<QPushButton>(w, "Cancel")->click();
    QVERIFY(!w.isVisible());
    QVERIFY(!QFile::exists(own() + QStringLiteral("shellext.hbs")));
    QVERIFY(!QFile::exists(record() + QStringLiteral("command.txt")));
    QVERIFY(listFilesLeft().isEmpty());
}

void QuickPackTest::saveAsStartsInThePreviousFolder()
{
    // enh is FALSE, yet the save dialog still opens in the recorded previous folder.
    QVERIFY(writeBytes(own() + QStringLiteral("shellext.hbs"), "FALSE\r\nTRUE\r\n/previous/\r\n"));
    QuickPack job({QStringLiteral("/docs/report.txt")}, own(), standIn());
    TContextZip w(&job);
    std::vector<FileDialogRequest> dialogs;
    // The chosen name is taken as returned, including its upper-case extension.
    QString answer = QStringLiteral("/chosen/new.ZIP");
    const FileDialogHandler previous = setFileDialogHandler([&](const FileDialogRequest &r) {
        dialogs.push_back(r);
        return FileDialogAnswer{!answer.isEmpty(), {answer}};
    });
    control<QPushButton>(w, "Browse")->click();
    QCOMPARE(control<QLineEdit>(w, "zipName")->text(), answer);
    answer.clear(); // cancelled: the name stays
    control<QPushButton>(w, "Browse")->click();
    // Restored before the checks, so a failed compare cannot leave the handler pointing at locals.
    setFileDialogHandler(previous);
    QCOMPARE(control<QLineEdit>(w, "zipName")->text(), QStringLiteral("/chosen/new.ZIP"));
    QCOMPARE(dialogs.size(), size_t(2));
    QCOMPARE(dialogs[0].kind, FileDialogKind::SaveFile);
    QCOMPARE(dialogs[0].caption, QStringLiteral("Save Zip File As"));
    QCOMPARE(dialogs[0].folder, QStringLiteral("/previous/"));
    QCOMPARE(dialogs[0].filters, (QStringList{QStringLiteral("ZIP files (*.ZIP *.zip)"),
                                              QStringLiteral("All files (*)")}));
    QCOMPARE(dialogs[0].defaultSuffix, QStringLiteral("ZIP"));
}

void QuickPackTest::setupStartsTheEditorOnTheSettings()
{
    QuickPack job({QStringLiteral("/docs/report.txt")}, own(), standIn());
    TContextZip w(&job);
    w.show();
    control<QPushButton>(w, "Setup")->click();
    QVERIFY(w.isVisible()); // not waited for; the dialog stays
    // The setup program is started without waiting, so the test polls for its record.
    QTRY_VERIFY(QFile::exists(record() + QStringLiteral("command.txt")));
    // The setup program gets only the settings path.
    QCOMPARE(recordedCommand(), (QStringList{QStringLiteral(HB_STANDIN_ENGINE),
                                             own() + QStringLiteral("hbpacker.hbs")}));
}

void QuickPackTest::engineValuesComeFromTheProductKey()
{
    // Nothing registered yet (no Studio has started): the installation's own engine.
    ZipEngine e = ZipEngine::fromRegistry(QStringLiteral("/inst/"));
    QCOMPARE(e.engine, QStringLiteral("/inst/ExecutableEngine/hbpacker"));
    QCOMPARE(e.settings, QStringLiteral("/inst/ExecutableEngine/hbpacker.hbs"));
    QCOMPARE(e.setup, QStringLiteral("/inst/ExecutableEngine/hbpackcfg"));

    const QString key = hb::common::productKeyPath() + QStringLiteral("\\Zip Engine");
    // Writes Engine, Settings and Setup under the product key's "Zip Engine" subkey in the local
    // machine hive.
    QVERIFY(editHive(Hive::LocalMachine, [&](HiveEditor &e) {
        e.setString(key, QStringLiteral("Engine"), QStringLiteral(HB_STANDIN_ENGINE));
        e.setString(key, QStringLiteral("Settings"), QStringLiteral("/s/hbpacker.hbs"));
        e.setString(key, QStringLiteral("Setup"), QStringLiteral("/s/hbpackcfg"));
        return true;
    }));
    e = ZipEngine::fromRegistry(QStringLiteral("/inst/"));
    QCOMPARE(e.engine, QStringLiteral(HB_STANDIN_ENGINE));
    QCOMPARE(e.settings, QStringLiteral("/s/hbpacker.hbs"));
    QCOMPARE(e.setup, QStringLiteral("/s/hbpackcfg"));

    QVERIFY(writeBytes(work() + QStringLiteral("a.txt")));
    QuickPack job({work() + QStringLiteral("a.txt")}, own(), e);
    // compress() is called directly, without the dialog.
    QVERIFY(job.compress(work() + QStringLiteral("a.zip"), false, true).engine.succeeded());
    // The settings path read from the registry is what the engine receives as its fourth item.
    QCOMPARE(recordedCommand().value(3), QStringLiteral("/s/hbpacker.hbs"));
}

// The dialog is hidden while the engine runs; the program still ends when the engine has ended,
// with the engine's outcome: its exit code, and one box when it reported a failure.
void QuickPackTest::theProgramEndsWithTheEnginesOutcome()
{
    QVERIFY(writeBytes(work() + QStringLiteral("a.txt")));
    // A failing exit code first, then success, each with a new recorder.
    for (const int engineExit : {2, 0}) {
        qputenv("HB_STANDIN_EXIT", QByteArray::number(engineExit));
        hb::test::BoxRecorder boxes;
        QuickPack job({work() + QStringLiteral("a.txt")}, own(), standIn());
        QCOMPARE(runAndPress(job, "OK"), engineExit);
        // A box appears only for a non-zero engine exit.
        QCOMPARE(boxes.boxes.size(), size_t(engineExit ? 1 : 0));
        if (engineExit)
            QCOMPARE(boxes.boxes[0].text,
                     QStringLiteral("Compressing into \"") + work() +
                         QStringLiteral("a.zip\" did not succeed: the compression engine "
                                        "reported a failure (exit code 2)."));
    }
    QuickPack cancelled({work() + QStringLiteral("a.txt")}, own(), standIn());
    // Cancel ends the program with 0 and leaves no list file.
    QCOMPARE(runAndPress(cancelled, "Cancel"), 0);
    QVERIFY(listFilesLeft().isEmpty());
}

void QuickPackTest::sourcesWithControlCharactersAreLeftOutAndNamed()
{
    // A chosen name with a line break once became two lines of the list, one of them naming
    // every file of the current folder.
    const QString broken = work() + QStringLiteral("x\n*.*");
    const QString tab = work() + QStringLiteral("tab\there.txt");
    QVERIFY(writeBytes(broken));
    QVERIFY(writeBytes(tab));
    QVERIFY(writeBytes(work() + QStringLiteral("good.txt")));
    hb::test::BoxRecorder boxes;
    QuickPack job({work() + QStringLiteral("good.txt"), broken, tab}, own(), standIn());
    QCOMPARE(runAndPress(job, "OK"), 0);
    // Only good.txt reaches the list, and the zip is named after it.
    QCOMPARE(
        readBytes(record() + QStringLiteral("list.txt")),
        crlfLines({work() + QStringLiteral("good.zip"), QStringLiteral("$"), QStringLiteral("$"),
                   work() + QStringLiteral("good.txt"), QStringLiteral("$")}));
    QCOMPARE(boxes.boxes.size(), size_t(1));
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Orvanta Zip"));
    // The box lists each rejected name with its control character escaped as \n or \t, one name
    // per line.
    QVERIFY(boxes.boxes[0].text.endsWith(work() + QStringLiteral("x\\n*.*\n") + work() +
                                         QStringLiteral("tab\\there.txt")));

    // When nothing is left, no engine starts.
    QFile::remove(record() + QStringLiteral("command.txt"));
    QuickPack only({broken}, own(), standIn());
    // With every source rejected, no engine starts, a second box is shown and the exit code is 1.
    QCOMPARE(runAndPress(only, "OK"), 1);
    QCOMPARE(boxes.boxes.size(), size_t(2));
    QVERIFY(!QFile::exists(record() + QStringLiteral("command.txt")));
    QVERIFY(listFilesLeft().isEmpty());
}

void QuickPackTest::sourcesTravelByteForByte()
{
    // A Latin-1 name is no UTF-8: the list names the very file, and the proposal is beside it.
    const QByteArray w = QFile::encodeName(work());
    // The byte 0xE9 on its own is not valid UTF-8, so the name can exist only as raw bytes.
    const QByteArray latin1 = w + "caf\xe9.txt";
    {
        // Created with POSIX open because a QString path could not name the file; O_EXCL fails if
        // it already exists.
        const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    // The byte-array sources go with the folder w, against which the relative name is resolved.
    QuickPack job({latin1, QByteArray("relative.txt")}, own(), standIn(), w);
    QCOMPARE(runAndPress(job, "OK"), 0);
    // Both names pass through unchanged, the relative one prefixed with w, and the proposed zip
    // sits beside the Latin-1 file.
    QCOMPARE(readBytes(record() + QStringLiteral("list.txt")),
             QByteArray(w + "caf\xe9.zip\r\n$\r\n$\r\n" + latin1 + "\r\n" + w +
                        "relative.txt\r\n$\r\n"));
    ::unlink(latin1.constData()); // QTemporaryDir cannot name it
}

QTEST_MAIN(QuickPackTest)
#include "quickpack_test.moc"
