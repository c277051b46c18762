// SPDX-License-Identifier: GPL-3.0-or-later
// The comment window with its command, in process: "Zip File Comment..." shows the selected zip
// file's comment; "Accept " writes the text and hides the window, "Cancel" hides it and writes
// nothing; a comment the library refuses keeps the window and its text, and the zip file.
#include "studio/core/neighborhood.h"
#include "studio/operations/files/fileoperations.h"
#include "studio/operations/files/tcomments.h"
#include "tests/studio/core/ziptestdata.h"
#include "tests/studio/operations/opstest.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace hb::studio;
using namespace hb::studio::test;

class TCommentsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void acceptCancelAndRefusal()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString lib = QStringLiteral(HB_ROOT_DIR);
        const QString zip = dir.path() + u"/a.zip"_qs;
        QVERIFY(makeZip(zip, {{QStringLiteral("one.txt"), 500}}));
        QWidget main;
        FakeContext f;
        f.tree.setReaderLibraryFolders({lib});
        QVERIFY(openNow(f.tree, zip));
        f.tree.select(f.tree.FindZip(zip)->ZipNode);
        FileOperations operations(&main, {lib});
        TComments *window = operations.commentWindow();
        QCOMPARE(window->windowTitle(), u"Zip File Comments"_qs);
        QCOMPARE(window->size(), QSize(355, 160));
        QCOMPARE(window->Label1->text(),
                 u"Please enter/update comments for this zip file below:"_qs);
        QCOMPARE(window->bAccept->text(), u"Accept "_qs);
        QVERIFY(!window->isVisible());
        const auto command = operations.commentCommand();

        command->start(Command::ZipComment, f);
        QVERIFY(window->isVisible());
        QCOMPARE(window->Memo1->toPlainText(), QString());
        window->Memo1->setPlainText(u"Line one\nline \"two\""_qs);
        QTest::mouseClick(window->bAccept, Qt::LeftButton);
        QVERIFY(!window->isVisible());
        QCOMPARE(operations.commentEditor().read(), u"Line one\nline \"two\""_qs);

        // Shown again: the comment as stored; Cancel writes nothing.
        command->start(Command::ZipComment, f);
        QCOMPARE(window->Memo1->toPlainText(), u"Line one\nline \"two\""_qs);
        const QByteArray stored = fileHash(zip);
        window->Memo1->setPlainText(u"not kept"_qs);
        QTest::mouseClick(window->bCancel, Qt::LeftButton);
        QVERIFY(!window->isVisible());
        QCOMPARE(fileHash(zip), stored);

        // Refused by the library: its box, the window and the text stay, the zip is unchanged.
        command->start(Command::ZipComment, f);
        window->Memo1->setPlainText(QString(70000, u'x'));
        {
            BoxRecorder boxes;
            QTest::mouseClick(window->bAccept, Qt::LeftButton);
            QCOMPARE(boxes.boxes().size(), size_t(1));
            QCOMPARE(boxes.boxes()[0].caption, u"Orvanta Harbix"_qs);
        }
        QVERIFY(window->isVisible());
        QCOMPARE(window->Memo1->toPlainText().size(), 70000);
        QCOMPARE(fileHash(zip), stored);
        QTest::mouseClick(window->bCancel, Qt::LeftButton);
    }
};

QTEST_MAIN(TCommentsTest)
#include "tcomments_test.moc"
