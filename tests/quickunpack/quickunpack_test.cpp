// SPDX-License-Identifier: GPL-3.0-or-later
#include "quickunpack/quickunpack.h"
#include "quickunpack/tcontextunzip.h"
#include "quickunpack/zipprobe.h"

#include "common/productkey.h"
#include "platform/filedialog.h"
#include "platform/messagebox.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "tests/support/dialogtest.h"
#include "tests/support/testinstall.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

using namespace hb::quickunpack;
using namespace hb::platform;

namespace {

using hb::test::control;
using hb::test::crlfLines;
using hb::test::readBytes;
using hb::test::writeBytes;

// Writes a zip with Python's zipfile: each name is an entry (a name ending with "/" a folder).
bool makeZip(const QString &path, const QStringList &names)
{
    // Returns false when python3 is not on the search path, so callers can skip the test instead
    // of failing it.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return false;
    // sys.argv[1] is the zip to write and the rest are entry names; file entries get the content
    // "data of <name>", which endToEndWithTheRealEngine compares after extraction, and names
    // ending in "/" become empty folder entries.
    const QString script =
        QStringLiteral("import sys, zipfile\n"
                       "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                       "    for n in sys.argv[2:]:\n"
                       "        z.writestr(n, '' if n.endswith('/') else 'data of ' + n)\n");
    // The script goes in as the -c argument, so no temporary script file is needed.
    const ExitStatus s =
        runProgram(python, QStringList{QStringLiteral("-c"), script, path} + names);
    // True only when python ran to its end and exited with 0, so a crash counts as failure too.
    return s.exited && s.code == 0;
}

} // namespace

class QuickUnpackTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void aZipIsWhatTheLibraryCanCount();
    void okWritesOneJobPerZipAndRunsTheEngine();
    void pathsThatAreNoZipFilesAreSkipped();
    void proposalAndFolderUsedPreviously();
    void missingTargetFolderIsMade();
    void targetThatCannotBeAFolder();
    void engineMissing();
    void cancelWritesNothing();
    void browseAndSetup();
    void engineValuesComeFromTheProductKey();
    void stateFileRules();
    void aStateFileThatCannotBeWrittenIsNamed();
    void noPreviousFolderIsNeverProposedOrRecorded();
    void theProgramEndsWithTheEnginesOutcome();
    void foldersWithControlCharactersAreLeftOutAndNamed();
    void endToEndWithTheRealEngine();

private:
    // The three helpers add a trailing slash so a file name can be appended; the folder the dialog
    // proposes is the path without that slash, which is why tests compare against m_work->path().
    QString own() const { return m_own->path() + QLatin1Char('/'); }
    QString work() const { return m_work->path() + QLatin1Char('/'); }
    QString record() const { return m_record->path() + QLatin1Char('/'); }
    // Engine, settings and setup in that order, as in endToEndWithTheRealEngine; both programs are
    // HB_STANDIN_ENGINE, so running the engine or the setup leaves a command.txt in record(), and
    // the settings path only has to show up as an argument.
    UnzipEngine standIn() const
    {
        return {QStringLiteral(HB_STANDIN_ENGINE), own() + QStringLiteral("hbunpacker.hbs"),
                QStringLiteral(HB_STANDIN_ENGINE)};
    }
    // Zip files by their path; anything else is no zip.
    ZipReader fakeReader() const
    {
        // m_fakeZips is captured by value, so the reader keeps working however long QuickUnpack
        // holds it, and later changes to the map do not reach it.
        return [zips = m_fakeZips](const QString &path) -> std::optional<QStringList> {
            // Any unknown path yields nullopt, which QuickUnpack treats as not a zip; the files
            // themselves are never opened, so /other/second.zip needs no real file.
            if (!zips.contains(path))
                return std::nullopt;
            return zips.value(path);
        };
    }
    QStringList recordedCommand() const
    {
        // The recorder ends every argument with '\n', so splitting leaves one empty last element:
        // "a\nb\n" gives ["a", "b", ""], and removeLast trims it to ["a", "b"].
        QStringList lines = QString::fromUtf8(readBytes(record() + QStringLiteral("command.txt")))
                                .split(QLatin1Char('\n'));
        lines.removeLast();
        return lines;
    }
    QStringList listFilesLeft() const
    {
        // List files are written to the program's own folder as hbs*.tmp; tests expect none left
        // once a run has ended.
        return QDir(own()).entryList({QStringLiteral("hbs*.tmp")}, QDir::Files);
    }
    // pressWhenShown clicks the named button as soon as a TContextUnzip window appears, and
    // returns whatever runQuickUnpack returns, which the tests compare as the program's exit code.
    static int runAndPress(QuickUnpack &job, const char *button)
    {
        return hb::test::pressWhenShown(QStringLiteral("TContextUnzip"),
                                        QString::fromLatin1(button),
                                        [&] { return runQuickUnpack(job); });
    }

    // own() is the program's folder, where the state file and list files go, work() holds zips and
    // targets, and record() receives what the recorder writes; each is recreated by init before
    // every test.
    std::unique_ptr<QTemporaryDir> m_own, m_work, m_record;
    // Maps zip path to the item list fakeReader returns for it.
    QMap<QString, QStringList> m_fakeZips;
};

void QuickUnpackTest::init()
{
    m_own = std::make_unique<QTemporaryDir>();
    m_work = std::make_unique<QTemporaryDir>();
    m_record = std::make_unique<QTemporaryDir>();
    QVERIFY(m_own->isValid() && m_work->isValid() && m_record->isValid());
    // The recorder writes into this test's record folder; it exits with code 2 if the variable is
    // missing.
    qputenv("HB_STANDIN_RECORD", m_record->path().toUtf8());
    // Cleared so the recorder exits with 0 unless a test sets a code, as
    // theProgramEndsWithTheEnginesOutcome does.
    qunsetenv("HB_STANDIN_EXIT");
    m_fakeZips.clear();
    // first.zip sits in the work folder, so the target proposed for it is m_work->path().
    m_fakeZips.insert(work() + QStringLiteral("first.zip"),
                      {QStringLiteral("*.*"), QStringLiteral("docs/*.*")});
    m_fakeZips.insert(QStringLiteral("/other/second.zip"), {QStringLiteral("a/b/*.*")});
}

void QuickUnpackTest::aZipIsWhatTheLibraryCanCount()
{
    // The library folder given at build time is the search list handed to zipItems and isZipFile.
    const QStringList lib{QStringLiteral(HB_LIBRARY_FOLDER)};
    const QString zip = work() + QStringLiteral("tree.zip");
    // The entries mix files, nested and hidden folders, and empty folders, including x/ and x/y/,
    // which hold only other empty folders.
    if (!makeZip(zip,
                 {QStringLiteral("a/"), QStringLiteral("a/b/c.txt"), QStringLiteral("top.txt"),
                  QStringLiteral("a/d.txt"), QStringLiteral("empty/"), QStringLiteral("a/b/e.txt"),
                  QStringLiteral(".hidden/x"), QStringLiteral("x/"), QStringLiteral("x/y/"),
                  QStringLiteral("x/y/z/"), QStringLiteral("x/y/w/")}))
        QSKIP("python3 is needed to write the test zips");
    // The folders that hold files, in the order of their first file, then the stored folders
    // that hold nothing at all (x/ and x/y/ are made by their empty subfolders).
    QCOMPARE(zipItems(zip, lib),
             (std::optional<QStringList>{{QStringLiteral("a/b/*.*"), QStringLiteral("*.*"),
                                          QStringLiteral("a/*.*"), QStringLiteral(".hidden/*.*"),
                                          QStringLiteral("empty/"), QStringLiteral("x/y/z/"),
                                          QStringLiteral("x/y/w/")}}));
    // A zip with no entries is still a zip: it yields an empty list, not nullopt.
    const QString empty = work() + QStringLiteral("empty.zip");
    QVERIFY(makeZip(empty, {}));
    QCOMPARE(zipItems(empty, lib), std::optional<QStringList>(QStringList{}));

    // Not zip files, and no box about them from the library.
    int boxes = 0;
    // Every box is counted and given the default answer, so nothing waits for input; the previous
    // handler is put back before the count is checked.
    auto previous = setMessageBoxHandler([&](const MessageBoxRequest &) {
        ++boxes;
        return MessageBoxAnswer{};
    });
    QVERIFY(writeBytes(work() + QStringLiteral("text.zip"), "not a zip at all\r\n"));
    // A text file, a path that does not exist and a folder are all rejected.
    QVERIFY(!isZipFile(work() + QStringLiteral("text.zip"), lib));
    QVERIFY(!isZipFile(work() + QStringLiteral("missing.zip"), lib));
    QVERIFY(!isZipFile(work(), lib));
    setMessageBoxHandler(previous);
    QCOMPARE(boxes, 0);

    // The whole way through the dialog with the real library and the stand-in engine.
    QuickUnpack job({zip, work() + QStringLiteral("text.zip")}, own(), standIn(),
                    [&](const QString &p) { return zipItems(p, lib); });
    QCOMPARE(job.notZips(), QStringList{work() + QStringLiteral("text.zip")});
    TContextUnzip w(&job);
    // OK is clicked without show(), and the work still runs.
    control<QPushButton>(w, "OK")->click();
    // Each zip gives one block: zip path, target folder without trailing slash, its items in
    // zipItems order, and "$" to close it; crlfLines ends each line with CRLF.
    QCOMPARE(
        readBytes(record() + QStringLiteral("list.txt")),
        crlfLines({zip, m_work->path(), QStringLiteral("a/b/*.*"), QStringLiteral("*.*"),
                   QStringLiteral("a/*.*"), QStringLiteral(".hidden/*.*"), QStringLiteral("empty/"),
                   QStringLiteral("x/y/z/"), QStringLiteral("x/y/w/"), QStringLiteral("$")}));
}

void QuickUnpackTest::okWritesOneJobPerZipAndRunsTheEngine()
{
    const QString first = work() + QStringLiteral("first.zip");
    const QString second = QStringLiteral("/other/second.zip");
    QuickUnpack job({first, second}, own(), standIn(), fakeReader());
    QVERIFY(job.notZips().isEmpty());
    TContextUnzip w(&job);
    w.show();
    // The label names the first zip and counts the rest.
    QCOMPARE(control<QLabel>(w, "Sources")->text(),
             QStringLiteral("first.zip and 1 more zip file"));
    // Without a state file the proposal is the first zip's folder and the previous-folder box is
    // unticked.
    QCOMPARE(control<QLineEdit>(w, "folderName")->text(), m_work->path());
    QVERIFY(!control<QCheckBox>(w, "enh")->isChecked());
    // The target has a space in its name, and it still comes through as one line of the list.
    const QString target = work() + QStringLiteral("out folder");
    QVERIFY(QDir().mkpath(target));
    control<QLineEdit>(w, "folderName")->setText(target);
    control<QPushButton>(w, "OK")->click();
    // OK hides the dialog once the engine has been started.
    QVERIFY(!w.isVisible());

    const QStringList command = recordedCommand();
    // Four arguments: the program, "kavel", the list file and the settings path.
    QCOMPARE(command.size(), 4);
    QCOMPARE(command[1], QStringLiteral("kavel"));
    // The list file has a temporary name starting with hbs in the own folder, the pattern
    // listFilesLeft looks for.
    QVERIFY(command[2].startsWith(own() + QStringLiteral("hbs")));
    QCOMPARE(command[3], own() + QStringLiteral("hbunpacker.hbs"));
    // The recorder copied the list while it still existed: one block per zip, in the order given,
    // both aimed at the same typed target.
    QCOMPARE(readBytes(record() + QStringLiteral("list.txt")),
             crlfLines({first, target, QStringLiteral("*.*"), QStringLiteral("docs/*.*"),
                        QStringLiteral("$"), second, target, QStringLiteral("a/b/*.*"),
                        QStringLiteral("$")}));
    QVERIFY(listFilesLeft().isEmpty());
    // The state file keeps the box as "FALSE" and the target with a trailing slash, each line
    // ending in CRLF.
    QCOMPARE(readBytes(own() + QStringLiteral("shellunz.hbs")),
             crlfLines({QStringLiteral("FALSE"), target + QLatin1Char('/')}));
}

void QuickUnpackTest::pathsThatAreNoZipFilesAreSkipped()
{
    const QString first = work() + QStringLiteral("first.zip");
    QuickUnpack job({QStringLiteral("/x/notes.txt"), first, QStringLiteral("/x/photo.jpg")}, own(),
                    standIn(), fakeReader());
    // Paths that are not zips keep their order and are left out of zips().
    QCOMPARE(job.notZips(),
             (QStringList{QStringLiteral("/x/notes.txt"), QStringLiteral("/x/photo.jpg")}));
    QCOMPARE(job.zips().size(), 1);
    QCOMPARE(job.notZipText(),
             QStringLiteral(
                 "These files are not zip files and are skipped:\n\n/x/notes.txt\n/x/photo.jpg"));
    // The proposal follows the first zip file, not the first path.
    QCOMPARE(job.initialTarget(), m_work->path());
    // With only non-zip paths there is nothing to extract, yet hasArguments stays true, which
    // keeps this case apart from a start with no paths at all.
    QuickUnpack none({QStringLiteral("/x/notes.txt")}, own(), standIn(), fakeReader());
    QVERIFY(none.zips().isEmpty());
    QVERIFY(none.hasArguments());
}

void QuickUnpackTest::proposalAndFolderUsedPreviously()
{
    // A ticked box and a previous folder, stored with a trailing slash.
    QVERIFY(writeBytes(own() + QStringLiteral("shellunz.hbs"), "TRUE\r\n/previous/place/\r\n"));
    QuickUnpack job({QStringLiteral("/other/second.zip")}, own(), standIn(), fakeReader());
    TContextUnzip w(&job);
    auto *folder = control<QLineEdit>(w, "folderName");
    auto *enh = control<QCheckBox>(w, "enh");
    QVERIFY(enh->isChecked());
    // The ticked box proposes the previous folder without its slash; unticking switches to the
    // zip's folder, /other, and ticking again brings the previous folder back.
    QCOMPARE(folder->text(), QStringLiteral("/previous/place"));
    enh->click();
    QCOMPARE(folder->text(), QStringLiteral("/other"));
    enh->click();
    QCOMPARE(folder->text(), QStringLiteral("/previous/place"));
}

void QuickUnpackTest::missingTargetFolderIsMade()
{
    QuickUnpack job({work() + QStringLiteral("first.zip")}, own(), standIn(), fakeReader());
    TContextUnzip w(&job);
    // Two levels that do not exist yet; OK creates both.
    const QString target = work() + QStringLiteral("new/deeper");
    control<QLineEdit>(w, "folderName")->setText(target);
    control<QPushButton>(w, "OK")->click();
    QVERIFY(QFileInfo(target).isDir());
    // The list carries the target as typed.
    QVERIFY(readBytes(record() + QStringLiteral("list.txt"))
                .startsWith(crlfLines({work() + QStringLiteral("first.zip"), target})));
}

void QuickUnpackTest::targetThatCannotBeAFolder()
{
    // The target path then exists as a file, so it cannot become a folder.
    QVERIFY(writeBytes(work() + QStringLiteral("a file")));
    std::vector<MessageBoxRequest> boxes;
    auto previous = setMessageBoxHandler([&](const MessageBoxRequest &r) {
        boxes.push_back(r);
        return MessageBoxAnswer{};
    });
    QuickUnpack job({work() + QStringLiteral("first.zip")}, own(), standIn(), fakeReader());
    TContextUnzip w(&job);
    w.show();
    // An existing file and an empty path each give an error box, and the dialog stays open each
    // time.
    for (const QString &target : QStringList{work() + QStringLiteral("a file"), QString()}) {
        control<QLineEdit>(w, "folderName")->setText(target);
        control<QPushButton>(w, "OK")->click();
        QVERIFY(w.isVisible()); // another folder can be chosen
    }
    setMessageBoxHandler(previous);
    QCOMPARE(boxes.size(), size_t(2));
    QCOMPARE(boxes[0].caption, QStringLiteral("Orvanta Unzip"));
    QCOMPARE(boxes[0].icon, MsgIcon::Error);
    // Neither failure starts the engine or writes the state file.
    QVERIFY(!QFile::exists(record() + QStringLiteral("command.txt")));
    QVERIFY(!QFile::exists(own() + QStringLiteral("shellunz.hbs")));
}

void QuickUnpackTest::engineMissing()
{
    UnzipEngine engine = standIn();
    // An empty engine path is what fromRegistry yields when the registry value is missing.
    engine.engine.clear(); // the registry value is missing
    std::vector<MessageBoxRequest> boxes;
    auto previous = setMessageBoxHandler([&](const MessageBoxRequest &r) {
        boxes.push_back(r);
        return MessageBoxAnswer{};
    });
    QuickUnpack job({work() + QStringLiteral("first.zip")}, own(), engine, fakeReader());
    TContextUnzip w(&job);
    w.show();
    control<QPushButton>(w, "OK")->click();
    setMessageBoxHandler(previous);
    QCOMPARE(boxes.size(), size_t(1));
    QCOMPARE(boxes[0].text,
             QStringLiteral("Orvanta Unzip Module missing. Please re-install Harbel."));
    QCOMPARE(boxes[0].caption, QStringLiteral("Orvanta Unzip"));
    QCOMPARE(boxes[0].icon, MsgIcon::Error);
    // The error box closes the dialog with exit code 1, and any list file has been removed.
    QVERIFY(!w.isVisible());
    QCOMPARE(w.exitCode(), 1);
    QVERIFY(listFilesLeft().isEmpty());
}

void QuickUnpackTest::cancelWritesNothing()
{
    QuickUnpack job({work() + QStringLiteral("first.zip")}, own(), standIn(), fakeReader());
    TContextUnzip w(&job);
    w.show();
    control<QPushButton>(w, "Cancel")->click();
    QVERIFY(!w.isVisible());
    // Cancel writes no state and starts no program.
    QVERIFY(!QFile::exists(own() + QStringLiteral("shellunz.hbs")));
    QVERIFY(!QFile::exists(record() + QStringLiteral("command.txt")));
}

void QuickUnpackTest::browseAndSetup()
{
    QuickUnpack job({work() + QStringLiteral("first.zip")}, own(), standIn(), fakeReader());
    TContextUnzip w(&job);
    w.show();
    std::vector<FileDialogRequest> dialogs;
    const FileDialogHandler previous = setFileDialogHandler([&](const FileDialogRequest &r) {
        dialogs.push_back(r);
        // The handler accepts and returns a folder ending in a slash; the field shows it without
        // the slash.
        return FileDialogAnswer{true, {QStringLiteral("/chosen/folder/")}};
    });
    control<QPushButton>(w, "Browse")->click();
    setFileDialogHandler(previous);
    QCOMPARE(dialogs.size(), size_t(1));
    QCOMPARE(dialogs[0].kind, FileDialogKind::Folder);
    QCOMPARE(dialogs[0].caption, QStringLiteral("Decompress into Folder"));
    // The folder dialog opens at the current proposal.
    QCOMPARE(dialogs[0].folder, m_work->path());
    QCOMPARE(control<QLineEdit>(w, "folderName")->text(), QStringLiteral("/chosen/folder"));

    // Setup starts the setup program with the settings path as its only argument and leaves the
    // dialog open.
    control<QPushButton>(w, "Setup")->click();
    QVERIFY(w.isVisible());
    // The recorder may write its file only after the click has returned, so QTRY_VERIFY polls;
    // because it renames command.txt into place as its last step, a file that is visible is
    // complete.
    QTRY_VERIFY(QFile::exists(record() + QStringLiteral("command.txt")));
    QCOMPARE(recordedCommand(), (QStringList{QStringLiteral(HB_STANDIN_ENGINE),
                                             own() + QStringLiteral("hbunpacker.hbs")}));
}

void QuickUnpackTest::engineValuesComeFromTheProductKey()
{
    // Nothing registered yet (no Studio has started): the installation's own engine.
    const UnzipEngine own = UnzipEngine::fromRegistry(QStringLiteral("/inst/"));
    // With no registry values all three paths sit in ExecutableEngine under the installation
    // folder given.
    QCOMPARE(own.engine, QStringLiteral("/inst/ExecutableEngine/hbunpacker"));
    QCOMPARE(own.settings, QStringLiteral("/inst/ExecutableEngine/hbunpacker.hbs"));
    QCOMPARE(own.setup, QStringLiteral("/inst/ExecutableEngine/hbunpackcfg"));

    // The values live under a subkey of the product key, joined with a backslash.
    const QString key = hb::common::productKeyPath() + QStringLiteral("\\Unzip Engine");
    QVERIFY(editHive(Hive::LocalMachine, [&](HiveEditor &e) {
        e.setString(key, QStringLiteral("Engine"), QStringLiteral("/e/hbunpacker"));
        e.setString(key, QStringLiteral("Settings"), QStringLiteral("/e/hbunpacker.hbs"));
        e.setString(key, QStringLiteral("Setup"), QStringLiteral("/e/hbunpackcfg"));
        return true;
    }));
    // Registry values replace the installation defaults, each of the three on its own.
    const UnzipEngine e = UnzipEngine::fromRegistry(QStringLiteral("/inst/"));
    QCOMPARE(e.engine, QStringLiteral("/e/hbunpacker"));
    QCOMPARE(e.settings, QStringLiteral("/e/hbunpacker.hbs"));
    QCOMPARE(e.setup, QStringLiteral("/e/hbunpackcfg"));
}

void QuickUnpackTest::stateFileRules()
{
    const QString path = own() + QStringLiteral("shellunz.hbs");
    // A missing state file gives the default state.
    QCOMPARE(readState(path), QuickUnpackState{});
    QVERIFY(writeBytes(path, "True\n/x/\n"));
    // "True" does not tick the box, while "TRUE" does in proposalAndFolderUsedPreviously; LF line
    // ends are read, and the folder keeps its trailing slash.
    QCOMPARE(readState(path), (QuickUnpackState{false, QStringLiteral("/x/")}));
    QVERIFY(writeState(path, {true, QStringLiteral("/a b/")}));
    // Writing uses "TRUE" and CRLF and keeps the folder exactly as given, space included.
    QCOMPARE(readBytes(path), QByteArray("TRUE\r\n/a b/\r\n"));
}

void QuickUnpackTest::aStateFileThatCannotBeWrittenIsNamed()
{
    // A folder in place of the state file makes writing it fail.
    QVERIFY(QDir().mkdir(own() + QStringLiteral("shellunz.hbs")));
    hb::test::BoxRecorder boxes;
    QuickUnpack job({work() + QStringLiteral("first.zip")}, own(), standIn(), fakeReader());
    // The exit code stays 0 because extraction succeeded; the failed write is only reported in a
    // box that names the path and the reason.
    QCOMPARE(runAndPress(job, "OK"), 0); // the extraction itself was done
    QCOMPARE(boxes.boxes.size(), size_t(1));
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("Cannot write \"") + own() +
                                      QStringLiteral("shellunz.hbs\": Is a directory."));
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Orvanta Unzip"));
}

void QuickUnpackTest::noPreviousFolderIsNeverProposedOrRecorded()
{
    // "Extract to the folder used previously" ticked, but no folder was ever used.
    QVERIFY(writeBytes(own() + QStringLiteral("shellunz.hbs"), "TRUE\r\n\r\n"));
    QuickUnpack job({work() + QStringLiteral("first.zip")}, own(), standIn(), fakeReader());
    // An empty previous folder is never proposed: both the initial target and targetFor(true) fall
    // back to the zip's folder.
    QCOMPARE(job.initialTarget(), m_work->path());
    QCOMPARE(job.targetFor(true), m_work->path());
    TContextUnzip w(&job);
    QCOMPARE(control<QLineEdit>(w, "folderName")->text(), m_work->path());
    // A relative folder is the zip's neighbour, and that is the folder recorded.
    control<QLineEdit>(w, "folderName")->setText(QStringLiteral("unpacked"));
    control<QPushButton>(w, "OK")->click();
    QVERIFY(QFileInfo(work() + QStringLiteral("unpacked")).isDir());
    QCOMPARE(readState(own() + QStringLiteral("shellunz.hbs")).previousFolder,
             work() + QStringLiteral("unpacked/"));
    QVERIFY(readBytes(record() + QStringLiteral("list.txt"))
                .startsWith(crlfLines(
                    {work() + QStringLiteral("first.zip"), work() + QStringLiteral("unpacked")})));
}

// The dialog is hidden while the engine runs; the program still ends when the engine has ended,
// with the engine's outcome: its exit code, and one box when it reported a failure.
void QuickUnpackTest::theProgramEndsWithTheEnginesOutcome()
{
    // Exit code 2 first, then 0, each with a new box recorder and a new job.
    for (const int engineExit : {2, 0}) {
        // The recorder reads this variable for its own exit code.
        qputenv("HB_STANDIN_EXIT", QByteArray::number(engineExit));
        hb::test::BoxRecorder boxes;
        QuickUnpack job({work() + QStringLiteral("first.zip")}, own(), standIn(), fakeReader());
        QCOMPARE(runAndPress(job, "OK"), engineExit);
        // A box appears only on failure, naming the target and the engine's exit code.
        QCOMPARE(boxes.boxes.size(), size_t(engineExit ? 1 : 0));
        if (engineExit)
            QCOMPARE(boxes.boxes[0].text,
                     QStringLiteral("Decompressing into \"") + m_work->path() +
                         QStringLiteral("\" did not succeed: the decompression engine "
                                        "reported a failure (exit code 2)."));
    }
    QuickUnpack cancelled({work() + QStringLiteral("first.zip")}, own(), standIn(), fakeReader());
    // Cancel ends with 0 and leaves no list file.
    QCOMPARE(runAndPress(cancelled, "Cancel"), 0);
    QVERIFY(listFilesLeft().isEmpty());
}

void QuickUnpackTest::foldersWithControlCharactersAreLeftOutAndNamed()
{
    const QStringList lib{QStringLiteral(HB_LIBRARY_FOLDER)};
    const QString zip = work() + QStringLiteral("names.zip");
    // Names holding a newline or a tab cannot go into a CRLF list, so they are left out and named
    // in a box instead.
    if (!makeZip(zip, {QStringLiteral("ok/a.txt"), QStringLiteral("line\nbreak/b.txt"),
                       QStringLiteral("empty\tfolder/")}))
        QSKIP("python3 is needed to write the test zips");
    hb::test::BoxRecorder boxes;
    QuickUnpack job({zip}, own(), standIn(), [&](const QString &p) { return zipItems(p, lib); });
    QCOMPARE(runAndPress(job, "OK"), 0);
    // Only the item without control characters reaches the list.
    QCOMPARE(readBytes(record() + QStringLiteral("list.txt")),
             crlfLines({zip, m_work->path(), QStringLiteral("ok/*.*"), QStringLiteral("$")}));
    QCOMPARE(boxes.boxes.size(), size_t(1));
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Orvanta Unzip"));
    // The box escapes the characters as \n and \t and ends with the names, one per line; on
    // failure, QVERIFY2 prints the whole text.
    QVERIFY2(boxes.boxes[0].text.endsWith(QStringLiteral("line\\nbreak/*.*\nempty\\tfolder/")),
             qPrintable(boxes.boxes[0].text));
}

// The real library, the real hbunpacker of a copied installation and the user's settings: two zip
// files, chosen together, end up extracted into the one target folder.
void QuickUnpackTest::endToEndWithTheRealEngine()
{
    // The sandbox holds a copied installation with its own engine folder.
    hb::test::Sandbox sandbox;
    QVERIFY(sandbox.isValid());
    const QString first = work() + QStringLiteral("letters.zip");
    const QString second = work() + QStringLiteral("photos.zip");
    if (!makeZip(first, {QStringLiteral("a.txt"), QStringLiteral("sub/b.txt"),
                         QStringLiteral("blank/")}) ||
        !makeZip(second, {QStringLiteral("c.txt"), QStringLiteral("deep/er/d.txt")}))
        QSKIP("python3 is needed to write the test zips");
    const QString settings = sandbox.engineFolder() + QStringLiteral("hbunpacker.hbs");
    // Extract all, always overwrite, keep folder names, no new folders.
    QVERIFY(writeBytes(settings, "1\r\n3\r\nTRUE\r\n3\r\n\r\nTRUE\r\nFALSE\r\n$\r\n\r\n"));
    const UnzipEngine engine{sandbox.engineFolder() + QStringLiteral("hbunpacker"), settings,
                             sandbox.engineFolder() + QStringLiteral("hbunpackcfg")};
    // The zip library is searched for in the copied installation.
    const QStringList libraries{sandbox.installFolder()};
    const ZipReader reader = [libraries](const QString &path) { return zipItems(path, libraries); };
    const QString log = work() + QStringLiteral("boxes.jsonl");
    // The engine inherits this variable, so any box it would show lands in the log, which must not
    // exist afterwards.
    qputenv("HB_MESSAGEBOX_LOG", log.toUtf8()); // the engine's boxes, if any, go to the log
    // The installation folder is the own folder, so the list file is made there and checked at the
    // end.
    QuickUnpack job({first, second}, sandbox.installFolder(), engine, reader);
    QVERIFY(job.notZips().isEmpty());
    const QString target = work() + QStringLiteral("out");
    // prepareTarget creates the missing target; extract runs the engine and has ended by the time
    // it returns, since the extracted files are read right after.
    QVERIFY(job.prepareTarget(target));
    QVERIFY(job.extract(target, false).engine.succeeded());
    qunsetenv("HB_MESSAGEBOX_LOG");

    // Both zips land in the one target, with folders kept and the content the python script wrote.
    QCOMPARE(readBytes(target + QStringLiteral("/a.txt")), QByteArray("data of a.txt"));
    QCOMPARE(readBytes(target + QStringLiteral("/sub/b.txt")), QByteArray("data of sub/b.txt"));
    QCOMPARE(readBytes(target + QStringLiteral("/c.txt")), QByteArray("data of c.txt"));
    QCOMPARE(readBytes(target + QStringLiteral("/deep/er/d.txt")),
             QByteArray("data of deep/er/d.txt"));
    QVERIFY(QFileInfo(target + QStringLiteral("/blank")).isDir()); // an empty stored folder
    QVERIFY2(!QFile::exists(log), readBytes(log).constData());
    // The list file is gone once the engine has ended.
    QVERIFY(QDir(sandbox.installFolder())
                .entryList({QStringLiteral("hbs*.tmp")}, QDir::Files)
                .isEmpty());
}

// QTEST_MAIN creates the application and runs every slot, calling init before each.
QTEST_MAIN(QuickUnpackTest)
#include "quickunpack_test.moc"
