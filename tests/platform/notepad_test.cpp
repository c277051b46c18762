// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/filedialog.h"
#include "platform/messagebox.h"
#include "platform/notepad/notepadwindow.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace hb::platform;

// Qt Test runs each private slot as one test, and by its _data naming rule it runs
// closingWithChangesAsks once for each row that closingWithChangesAsks_data adds.
class NotepadTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void editsAndSavesByReplacingTheFile();
    void saveAsAsksThroughTheFileDialog();
    void closingWithChangesAsks_data();
    void closingWithChangesAsks();
};

void NotepadTest::editsAndSavesByReplacingTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("readme.txt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file is written with a CRLF line end so that the save can show it writes CRLF breaks
    // again rather than bare line feeds.
    f.write("line one\r\n");
    f.close();

    hb::notepad::NotepadWindow window;
    QVERIFY(window.openFile(path));
    QCOMPARE(window.windowTitle(), QStringLiteral("readme.txt - Notepad"));
    // Loaded as "line one" followed by an empty last line, the text gains a third block here, and
    // the title's leading asterisk marks the unsaved change.
    window.editor()->appendPlainText(QStringLiteral("line two"));
    QCOMPARE(window.windowTitle(), QStringLiteral("*readme.txt - Notepad"));
    QVERIFY(window.save());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Worked through: the editor holds "line one", "" and "line two" as three blocks, and writing
    // each break as CRLF gives "line one\r\n\r\nline two" with no final break.
    QCOMPARE(f.readAll(), QByteArray("line one\r\n\r\nline two")); // line ends kept
    QCOMPARE(window.windowTitle(), QStringLiteral("readme.txt - Notepad"));

    // A file that does not exist yet opens empty and is created by the first save.
    const QString fresh = dir.filePath(QStringLiteral("new.txt"));
    QVERIFY(window.openFile(fresh));
    window.editor()->setPlainText(QStringLiteral("x"));
    QVERIFY(window.save());
    QVERIFY(QFile::exists(fresh));
}

void NotepadTest::saveAsAsksThroughTheFileDialog()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.txt"));
    std::vector<FileDialogRequest> dialogs;
    QString answer = path;
    // The handler stands in for every file dialog the window opens. It records each request and
    // answers accepted with the path while answer is non-empty, so clearing answer turns the next
    // Save As into a cancel. The handler that was there before is kept for restoring.
    const FileDialogHandler previous = setFileDialogHandler([&](const FileDialogRequest &r) {
        dialogs.push_back(r);
        return FileDialogAnswer{!answer.isEmpty(), {answer}};
    });
    hb::notepad::NotepadWindow window;
    window.editor()->setPlainText(QStringLiteral("text"));
    QVERIFY(window.saveAs());
    QCOMPARE(window.filePath(), path);
    answer.clear(); // cancelled: nothing written, the name stays
    QVERIFY(!window.saveAs());
    // Restored before the checks, because a failing QCOMPARE returns from the test at once and
    // would leave this handler catching the dialogs of later tests.
    setFileDialogHandler(previous);
    QCOMPARE(window.filePath(), path);
    QCOMPARE(dialogs.size(), size_t(2));
    QCOMPARE(dialogs[0].kind, FileDialogKind::SaveFile);
    QCOMPARE(dialogs[0].caption, QStringLiteral("Save As"));
    QCOMPARE(dialogs[1].folder, path); // starts at the file being edited
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("text"));
}

void NotepadTest::closingWithChangesAsks_data()
{
    // The button is carried as an int and cast back to MsgButton inside the message box handler.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("Yes saves") << int(MsgButton::Yes) << true << QByteArray("changed");
    QTest::newRow("No drops the change") << int(MsgButton::No) << true << QByteArray("orig");
    QTest::newRow("Cancel stays open") << int(MsgButton::Cancel) << false << QByteArray("orig");
}

void NotepadTest::closingWithChangesAsks()
{
    QFETCH(int, answer);
    QFETCH(bool, closes);
    QFETCH(QByteArray, saved);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("orig");
    f.close();
    int asked = 0;
    // Every box is answered with the row's button and counted; each row expects exactly one
    // question for the single close.
    auto previous = setMessageBoxHandler([&](const MessageBoxRequest &r) {
        ++asked;
        return MessageBoxAnswer{static_cast<MsgButton>(answer), {}};
    });
    hb::notepad::NotepadWindow window;
    window.show();
    QVERIFY(window.openFile(path));
    // Selecting everything before inserting replaces the whole text, so a Yes save writes exactly
    // "changed" with no line break left over from "orig".
    window.editor()->selectAll();
    window.editor()->insertPlainText(QStringLiteral("changed"));
    // close() answers whether the window went away: Yes saves and closes, No closes and drops the
    // change, and Cancel keeps the window open with the file left as "orig".
    QCOMPARE(window.close(), closes);
    setMessageBoxHandler(previous);
    QCOMPARE(asked, 1);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), saved);
}

QTEST_MAIN(NotepadTest)
#include "notepad_test.moc"
