// SPDX-License-Identifier: GPL-3.0-or-later
// The UU commands and tasks inside a running Studio: what counts as a selected zip file, the
// dialogs, text that sharutils decodes to the zip file, the questions before a file is replaced
// that the user did not confirm, the failure text with the first error, a decoded zip file that
// is open shown again, and tasks running at once that keep their files apart.
#include "platform/filedialog.h"
#include "platform/messagebox.h"
#include "studio/app/studio.h"
#include "studio/core/mainwindow.h"
#include "studio/core/neighborhood.h"
#include "studio/core/taskregistry.h"
#include "studio/operations/uu/uutasks.h"
#include "tests/studio/core/ziptestdata.h"

#include <QAction>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace hb::studio;
using namespace hb::platform;
using namespace Qt::StringLiterals;
using hb::studio::test::makeZip;
using C = hb::studio::Command;

namespace {

// Whole contents of a file, or an empty array when it cannot be opened, so a missing file compares
// equal to an empty one.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncates the file first; true only when it opened and every byte was written.
bool writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// sharutils' uudecode of text into out; its exit code.
int sharutilsDecode(const QString &text, const QString &out)
{
    // Runs the system uudecode as "uudecode -o out text" and waits with no timeout.
    QProcess p;
    p.start(u"uudecode"_s, {u"-o"_s, out, text});
    if (!p.waitForFinished(-1))
        return -1;
    // A crash or a process that never finished gives -1, so 0 means a normal exit with status 0.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

// Each test gets a new temporary folder and, through makeStudio, a Studio of its own; message
// boxes and file dialogs go to handlers that record each request and answer from m_answer and
// m_dialogAnswers.
class UuTasksTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Built per test by makeStudio and reset in cleanup before the handlers are removed.
    std::unique_ptr<Studio> m_studio;
    QList<MessageBoxRequest> m_boxes;
    // Used only for boxes with more than one button; a one-button box gets its only button.
    MsgButton m_answer = MsgButton::No;
    QList<FileDialogRequest> m_dialogs;
    // Each file dialog takes the first remaining entry; an empty list also cancels.
    QStringList m_dialogAnswers; // in order; an empty text cancels

    // Ends with a slash so file names can be appended directly.
    QString folder() const { return m_dir->path() + u'/'; }
    TMain &main() { return *m_studio->mainWindow(); }
    Neighborhood &model() { return main().model(); }
    QString status() { return main().statusLine()->text(); }

    // Tests create their zip files before calling this, so they already exist when the Studio
    // starts; shell registration is off.
    void makeStudio()
    {
        Studio::Setup setup;
        setup.studioFolder = folder();
        setup.unzipLibraryFolders = {QStringLiteral(HB_ROOT_DIR)};
        setup.registerShell = false;
        m_studio = std::make_unique<Studio>(setup);
        m_studio->create();
        m_studio->showMainWindow();
    }
    // Fails if OpenZip does not report Started, then waits for its completion callback whatever
    // the result; a failed check returns only from this helper.
    void open(const QString &path)
    {
        bool done = false;
        QCOMPARE(model().OpenZip(path, nullptr, [&](bool) { done = true; }), OpenResult::Started);
        QTRY_VERIFY(done);
    }
    // Selects the node, recomputes command states so the action's enabled flag follows that
    // selection, requires it enabled, triggers it and waits until no task is active.
    void run(Command command, Node *selected)
    {
        model().select(selected);
        main().updateCommandStates();
        QAction *action = main().action(command);
        QVERIFY(action->isEnabled());
        action->trigger();
        QTRY_VERIFY(!HasActiveTasks());
    }
    // Callers pass names ending in a slash, so the returned path ends in one too.
    QString makeFolder(const QString &name)
    {
        QDir().mkpath(folder() + name);
        return folder() + name;
    }

private Q_SLOTS:
    // Per-test reset; the handlers are installed before any Studio exists, so every box and dialog
    // it raises is recorded.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_boxes.clear();
        m_dialogs.clear();
        m_dialogAnswers.clear();
        m_answer = MsgButton::No;
        setMessageBoxHandler([this](const MessageBoxRequest &r) {
            m_boxes << r;
            MessageBoxAnswer a;
            a.button = r.buttons.size() > 1 ? m_answer : r.buttons.front();
            return a;
        });
        setFileDialogHandler([this](const FileDialogRequest &r) {
            m_dialogs << r;
            FileDialogAnswer a;
            // Answers are taken in the order dialogs open; an empty answer comes back as not
            // accepted.
            const QString path =
                m_dialogAnswers.isEmpty() ? QString() : m_dialogAnswers.takeFirst();
            a.accepted = !path.isEmpty();
            if (a.accepted)
                a.paths = {path};
            return a;
        });
    }
    // Waits for tasks before destroying the Studio, then removes the handlers and empties the task
    // registry so no task carries into the next test.
    void cleanup()
    {
        QTRY_VERIFY(!HasActiveTasks());
        m_studio.reset();
        setMessageBoxHandler({});
        setFileDialogHandler({});
        taskRegistry().clearForTests();
    }

    // A zip node, a folder inside one and a link each stand for their zip file; the text written
    // decodes with sharutils to the zip file's bytes.
    void theSelectedZipIsEncodedForSharutils_data()
    {
        QTest::addColumn<QString>("selection");
        QTest::newRow("zip node") << u"zip"_s;
        QTest::newRow("folder inside the zip") << u"folder"_s;
        QTest::newRow("link") << u"link"_s;
    }
    void theSelectedZipIsEncodedForSharutils()
    {
        QFETCH(QString, selection);
        // A folder name with a colon and quotes, so the written paths and status text are checked
        // with such characters.
        const QString zips = makeFolder(u"my zips: \"odd\"/"_s);
        const QString zip = zips + u"data.v1.zip"_s;
        QVERIFY(makeZip(zip, {{u"a.txt"_s, 3000}, {u"docs/b.txt"_s, 100}}));
        makeStudio();
        Node *node = nullptr;
        if (selection == u"link") {
            node = model().addLink(model().addFavoriteFolder(u"Mine"_s), zip);
            model().select(node); // selecting a link reads it; its status comes first
            main().selectionSettled();
            QTRY_VERIFY(model().FindZip(zip));
            QTRY_VERIFY(!model().isReading());
        } else {
            open(zip);
            node = model().FindZip(zip)->ZipNode;
            // The first child is the docs folder, since the zip holds docs/b.txt; the comparison
            // below checks it is a folder.
            if (selection == u"folder")
                node = node->child(0);
            QCOMPARE(node->kind, selection == u"folder" ? NodeKind::Folder : NodeKind::Zip);
        }
        // The dialog returns x.uue but the task writes x.enc beside it; the check below confirms
        // x.uue is never created.
        const QString chosen = folder() + u"out/x.uue"_s;
        QVERIFY(QDir().mkpath(folder() + u"out"_s));
        m_dialogAnswers << chosen;
        run(C::UUEncode, node);

        QCOMPARE(m_dialogs.size(), 1);
        QCOMPARE(m_dialogs[0].kind, FileDialogKind::SaveFile);
        QCOMPARE(m_dialogs[0].caption, u"Save UU-Encoded File As:"_s);
        QCOMPARE(m_dialogs[0].folder, zips + u"data.v1.enc"_s); // in the zip's folder
        const QString written = folder() + u"out/x.enc"_s;
        QVERIFY(!QFileInfo::exists(chosen));
        QCOMPARE(status(), u"File "_s + zip + u" UU-Encoded as "_s + written + u'.');
        QVERIFY(m_boxes.isEmpty());
        // The file is accepted only if sharutils decodes it with exit 0 to exactly the zip's
        // bytes.
        QCOMPARE(sharutilsDecode(written, folder() + u"decoded.zip"_s), 0);
        QCOMPARE(bytesOf(folder() + u"decoded.zip"_s), bytesOf(zip));
    }

    // On the desktop, My Zip Files and the favourites root the command is enabled (run requires
    // it) but only an information box appears and no dialog opens.
    void withoutAZipSelectedABoxSaysSo()
    {
        makeStudio();
        for (Node *node : {model().desktop(), model().myZipFiles(), model().favoritesRoot()}) {
            m_boxes.clear();
            run(C::UUEncode, node);
            QCOMPARE(m_boxes.size(), 1);
            QCOMPARE(m_boxes[0].text, u"Please select a zip file to encode."_s);
            QCOMPARE(m_boxes[0].caption, u"Encode Error"_s);
            QCOMPARE(m_boxes[0].icon, MsgIcon::Information);
        }
        QVERIFY(m_dialogs.isEmpty());
    }

    // The save dialog confirmed x.uue, not x.enc: the task asks before it replaces x.enc.
    void theEncNameIsReplacedOnlyWhenTheUserSaysYes_data()
    {
        QTest::addColumn<MsgButton>("answer");
        QTest::newRow("no") << MsgButton::No;
        QTest::newRow("yes") << MsgButton::Yes;
    }
    void theEncNameIsReplacedOnlyWhenTheUserSaysYes()
    {
        QFETCH(MsgButton, answer);
        const QString zip = folder() + u"z.zip"_s;
        QVERIFY(makeZip(zip, {{u"a.txt"_s, 500}}));
        const QString enc = folder() + u"x.enc"_s;
        // A file already at the name the task will write, to see whether it is kept.
        QVERIFY(writeFileBytes(enc, "keep me"));
        makeStudio();
        open(zip);
        m_answer = answer;
        // The dialog confirms x.uue, so the task's own x.enc was never confirmed and the question
        // must come first.
        m_dialogAnswers << folder() + u"x.uue"_s;
        run(C::UUEncode, model().FindZip(zip)->ZipNode);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].caption, u"Orvanta Harbel"_s);
        QCOMPARE(m_boxes[0].text, u"\""_s + enc + u"\" already exists. Replace it?"_s);
        QCOMPARE(m_boxes[0].buttons, (std::vector<MsgButton>{MsgButton::Yes, MsgButton::No}));
        // The default button is index 1, No, so just confirming the box keeps the file.
        QCOMPARE(m_boxes[0].defaultIndex, 1);
        if (answer == MsgButton::No) {
            QCOMPARE(bytesOf(enc), QByteArray("keep me"));
            QCOMPARE(status(), u"File "_s + zip + u" not UU-Encoded successfully, sorry."_s);
        } else {
            QCOMPARE(sharutilsDecode(enc, folder() + u"back.zip"_s), 0);
            QCOMPARE(bytesOf(folder() + u"back.zip"_s), bytesOf(zip));
        }
    }

    // x.enc beside the open z.zip it decodes to: asked first; Yes replaces it and the Studio
    // shows the new contents, No leaves it and says the decode did not succeed.
    void decodingOverAnOpenZipAsksAndRefreshesIt_data()
    {
        QTest::addColumn<MsgButton>("answer");
        QTest::newRow("no") << MsgButton::No;
        QTest::newRow("yes") << MsgButton::Yes;
    }
    void decodingOverAnOpenZipAsksAndRefreshesIt()
    {
        QFETCH(MsgButton, answer);
        // Two zips named z.zip: src/z.zip is encoded into here/x.enc, then closed, and here/z.zip
        // is opened, so decoding lands on an open zip.
        const QString here = makeFolder(u"here/"_s), src = makeFolder(u"src/"_s);
        QVERIFY(makeZip(here + u"z.zip"_s, {{u"old.txt"_s, 10}}));
        QVERIFY(makeZip(src + u"z.zip"_s, {{u"new.txt"_s, 10}, {u"more.txt"_s, 20}}));
        const QByteArray old = bytesOf(here + u"z.zip"_s);
        makeStudio();
        open(src + u"z.zip"_s);
        m_dialogAnswers << here + u"x.enc"_s;
        run(C::UUEncode, model().FindZip(src + u"z.zip"_s)->ZipNode);
        QVERIFY(m_boxes.isEmpty());
        model().CloseZip(model().FindZip(src + u"z.zip"_s)->ZipNode);
        open(here + u"z.zip"_s);

        m_answer = answer;
        m_dialogAnswers << here + u"x.enc"_s;
        // Started from the desktop: decoding needs no selected zip, only the file chosen in the
        // open dialog.
        run(C::UUDecode, model().desktop());
        QCOMPARE(m_dialogs.last().kind, FileDialogKind::OpenFile);
        QCOMPARE(m_dialogs.last().caption, u"UU-Encoded File to Open:"_s);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].text, u"\""_s + here + u"z.zip\" already exists. Replace it?"_s);
        if (answer == MsgButton::No) {
            QCOMPARE(bytesOf(here + u"z.zip"_s), old);
            QCOMPARE(status(),
                     u"File \""_s + here + u"x.enc\" not UU-Decoded successfully, sorry."_s);
            // No leaves the tree showing the old single entry.
            QCOMPARE(model().FindZip(here + u"z.zip"_s)->Folders.front()->name(0), u"old.txt"_s);
        } else {
            QCOMPARE(bytesOf(here + u"z.zip"_s), bytesOf(src + u"z.zip"_s));
            QTRY_VERIFY(!model().isReading()); // its reading's status follows the decode's
            ZipRecord *zip = model().FindZip(here + u"z.zip"_s);
            QVERIFY(zip);
            // The refreshed zip now lists new.txt and more.txt.
            QCOMPARE(zip->Folders.front()->count(), 2);
        }
    }

    // A cut-short text: nothing is written and the first error is named.
    void aFailedDecodeSaysSoWithTheFirstError()
    {
        const QString zip = folder() + u"z.zip"_s;
        QVERIFY(makeZip(zip, {{u"a.txt"_s, 5000}}));
        makeStudio();
        open(zip);
        m_dialogAnswers << folder() + u"full.enc"_s;
        run(C::UUEncode, model().FindZip(zip)->ZipNode);
        const QByteArray text = bytesOf(folder() + u"full.enc"_s);
        const QString cut = makeFolder(u"cut/"_s) + u"cut.enc"_s;
        // Half of the encoded text, so the decoder hits an error before the end.
        QVERIFY(writeFileBytes(cut, text.left(text.size() / 2)));
        m_dialogAnswers << cut;
        run(C::UUDecode, model().desktop());
        QCOMPARE(status(),
                 u"File \""_s + cut + u"\" not UU-Decoded successfully, sorry. File not found"_s);
        // Hidden files are listed too, so a partial or temporary file left behind would fail this.
        QCOMPARE(QDir(folder() + u"cut"_s).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"cut.enc"_s});
    }

    // Two encodes and two decodes started back to back run at once on one encoder and one
    // decoder, each with its own files.
    void tasksAtOnceKeepTheirFilesApart()
    {
        QStringList zips;
        for (const QString &name : {u"one"_s, u"two"_s}) {
            const QString zip = makeFolder(name + u'/') + name + u".zip"_s;
            // Two zips, each with one 400000-byte entry, in folders of their own.
            QVERIFY(makeZip(zip, {{name + u".txt"_s, 400000}}));
            zips << zip;
        }
        makeStudio();
        for (const QString &zip : zips)
            open(zip);
        // Triggered directly instead of through run, so the second encode starts without waiting
        // for the first; dialog answers are queued in the same order.
        for (const QString &zip : zips) {
            // chopped(4) drops ".zip", e.g. one/one.zip gives one/one.enc.
            m_dialogAnswers << zip.chopped(4) + u".enc"_s;
            model().select(model().FindZip(zip)->ZipNode);
            main().updateCommandStates();
            main().action(C::UUEncode)->trigger();
        }
        QTRY_VERIFY(!HasActiveTasks());
        for (const QString &zip : zips) {
            QCOMPARE(sharutilsDecode(zip.chopped(4) + u".enc"_s, zip + u".back"_s), 0);
            QCOMPARE(bytesOf(zip + u".back"_s), bytesOf(zip));
        }
        // Decode each into a folder of its own, at once.
        QStringList copies;
        // Each encoded text is copied as x.enc into copy0 and copy1; the zip name inside the text
        // decides the output, so one.zip and two.zip are expected there.
        for (int i = 0; i < zips.size(); ++i) {
            const QString copy = makeFolder(u"copy%1/"_s.arg(i)) + u"x.enc"_s;
            QVERIFY(QFile::copy(zips[i].chopped(4) + u".enc"_s, copy));
            m_dialogAnswers << copy;
            copies << copy;
        }
        // Both decodes start back to back, each taking the next dialog answer in order.
        main().action(C::UUDecode)->trigger();
        main().action(C::UUDecode)->trigger();
        QTRY_VERIFY(!HasActiveTasks());
        QCOMPARE(bytesOf(folder() + u"copy0/one.zip"_s), bytesOf(zips[0]));
        QCOMPARE(bytesOf(folder() + u"copy1/two.zip"_s), bytesOf(zips[1]));
        QVERIFY(m_boxes.isEmpty());
    }
};

QTEST_MAIN(UuTasksTest)
#include "uutasks_test.moc"
