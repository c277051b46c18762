// SPDX-License-Identifier: GPL-3.0-or-later
// The erase window with its command, in process: shown by each task with its texts, the zip file
// and the entry (or what is waited for) copied in by its timer, "Cancel" turning into a greyed
// "Wait..." that stops the task, and the window hidden however the task ends (a task killed from
// the task list included); the next task shows "Cancel" again.
#include "studio/core/neighborhood.h"
#include "studio/core/taskregistry.h"
#include "studio/operations/erase/erasewindow.h"
#include "studio/operations/erase/tferase.h"
#include "engines/frame/pathlabel.h"
#include "tests/studio/core/ziptestdata.h"
#include "tests/studio/operations/opstest.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace hb::studio;
using namespace hb::studio::test;
using hb::platform::MsgButton;

class TfEraseTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsTheWaitAndStopsOnCancelOrKill()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString lib = QStringLiteral(HB_ROOT_DIR);
        QWidget main;
        FakeContext f;
        f.tree.setReaderLibraryFolders({lib});
        f.current.zipCommandsEnabled = true;
        auto command = makeEraseCommand(&main, {lib});
        QVERIFY(!eraseWindowOf(&main)); // made on first use

        for (const bool kill : {false, true}) {
            const QString zip = dir.path() + (kill ? u"/k.zip"_qs : u"/c.zip"_qs);
            QVERIFY(makeZip(zip, {{QStringLiteral("a.txt"), 50}, {QStringLiteral("b.txt"), 50}}));
            QVERIFY(openNow(f.tree, zip));
            ZipRecord *record = f.tree.FindZip(zip);
            f.tree.toggleEntries(record->ZipNode, {0});
            const QByteArray before = fileHash(zip);
            const int holder = ::open(QFile::encodeName(zip).constData(), O_RDONLY | O_CLOEXEC);
            QCOMPARE(::flock(holder, LOCK_EX), 0);

            BoxRecorder yes({MsgButton::Yes});
            command->start(Command::EraseSelected, f);
            // The task shows the window through its call onto this thread.
            QTRY_VERIFY_WITH_TIMEOUT(eraseWindowOf(&main) && eraseWindowOf(&main)->isVisible(),
                                     60000);
            TfErase *window = eraseWindowOf(&main);
            QCOMPARE(window->windowTitle(), u"Orvanta Erase"_qs);
            QCOMPARE(window->EraseType->text(), u"Erasing selected files..."_qs);
            QCOMPARE(window->gansel->text(), u"Cancel"_qs);
            QVERIFY(window->gansel->isEnabled());
            QVERIFY(window->Tack->isChecked());
            QVERIFY(window->EraseTimer.isActive());
            // What is shown says so, whatever the label shortens.
            QTRY_VERIFY_WITH_TIMEOUT(
                window->EraseFileName->text().startsWith(QStringLiteral("Waiting: ")), 60000);
            QCOMPARE(window->EraseName->path(), zip);

            const TaskHandle task = command->lastTask();
            if (kill) {
                QCOMPARE(taskRegistry().terminateTask(u"Erasing selected files..."_qs), 0);
            } else {
                QTest::mouseClick(window->gansel, Qt::LeftButton);
                QCOMPARE(window->gansel->text(), u"Wait..."_qs);
                QVERIFY(!window->gansel->isEnabled());
                QVERIFY(command->lastProgress()->cancel.load());
            }
            QTRY_VERIFY_WITH_TIMEOUT(task->hasEnded(), 60000);
            QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 60000);
            QVERIFY(!window->EraseTimer.isActive());
            ::close(holder);
            QVERIFY(settle(f.tree));
            QCOMPARE(fileHash(zip), before);
            QVERIFY(zipCommandLock().commandsEnabled());
            f.tree.CloseZip(f.tree.FindZip(zip)->ZipNode);
        }
    }
};

QTEST_MAIN(TfEraseTest)
#include "tferase_test.moc"
