// SPDX-License-Identifier: GPL-3.0-or-later
// The repair wizard and its progress window, in process. In the Studio: the command puts the
// selected zip file into the wizard, "Repair" shows the progress window (what is waited for, the
// target) and is greyed while the repair runs, Cancel ends it with the wizard kept for another
// try; a linked zip file that cannot be read is repaired from its link. As the program
// ("$REPAIR$"): "Close" ends it, and so does a repair that is complete.
#include "studio/core/neighborhood.h"
#include "studio/operations/operation.h"
#include "studio/operations/repair/repairwindows.h"
#include "studio/operations/repair/tfrepair.h"
#include "studio/operations/repair/trwizard.h"
#include "engines/frame/pathlabel.h"
#include "tests/studio/core/ziptestdata.h"
#include "tests/studio/operations/opstest.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace hb::studio;
using namespace hb::studio::test;

class RepairWindowsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(m_dir.isValid()); }

    void inTheStudioCancelKeepsTheWizard()
    {
        const QString zip = m_dir.path() + u"/a.zip"_qs;
        QVERIFY(makeZip(zip, {{QStringLiteral("one.txt"), 500}}));
        QWidget main;
        FakeContext f;
        f.tree.setReaderLibraryFolders({lib()});
        QVERIFY(openNow(f.tree, zip));
        f.tree.select(f.tree.FindZip(zip)->ZipNode->parent); // "My Zip Files"
        RepairWindows windows(RepairWindows::Mode::Studio, {lib()}, &main);
        windows.model = &f.tree;
        const auto command = windows.command();

        // No zip file selected: the wizard keeps its own target.
        command->start(Command::RepairZip, f);
        TrWizard *wizard = windows.wizard();
        QVERIFY(wizard->isVisible());
        QCOMPARE(wizard->windowTitle(), u"Orvanta Repair"_qs);
        QCOMPARE(wizard->title->text(), u"Repair Zip File"_qs);
        QCOMPARE(wizard->pages->currentWidget(), wizard->Intro);
        QCOMPARE(wizard->rtRepair->text(), QString());
        QVERIFY(wizard->safe->isChecked());
        QVERIFY(wizard->firstaid->isChecked());
        QVERIFY(!wizard->surgery->isChecked());
        wizard->rtRepair->setText(u"typed"_qs);
        command->start(Command::RepairZip, f);
        QCOMPARE(wizard->rtRepair->text(), u"typed"_qs);
        // A zip file selected (a folder of it, here its zip node): its path.
        f.tree.select(f.tree.FindZip(zip)->ZipNode);
        command->start(Command::RepairZip, f);
        QCOMPARE(wizard->rtRepair->text(), zip);

        const QByteArray before = fileHash(zip);
        const int holder = ::open(QFile::encodeName(zip).constData(), O_RDONLY | O_CLOEXEC);
        QCOMPARE(::flock(holder, LOCK_EX), 0);
        BoxRecorder boxes;
        QTest::mouseClick(wizard->ToolbarButton977, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(windows.progressWindow()->isVisible(), 60000);
        TfRepair *progress = windows.progressWindow();
        QCOMPARE(progress->Label1->text(), u"Trying to repair zip file, please wait..."_qs);
        QVERIFY(!wizard->ToolbarButton977->isEnabled());
        QVERIFY(!command->enabled(Command::RepairZip, {}));
        // What is shown says so, whatever the label shortens; the target is shown below it.
        QTRY_VERIFY_WITH_TIMEOUT(progress->RepairStat->text().startsWith(u"Waiting: "_qs), 60000);
        QCOMPARE(progress->RepairName->path(), zip);
        QTest::mouseClick(progress->gansel, Qt::LeftButton);
        QCOMPARE(progress->gansel->text(), u"Wait..."_qs);
        QTRY_VERIFY_WITH_TIMEOUT(!progress->isVisible(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(wizard->ToolbarButton977->isEnabled(), 60000);
        ::close(holder);
        QVERIFY(command->enabled(Command::RepairZip, {}));
        QVERIFY(wizard->isVisible());
        QCOMPARE(boxes.boxes().size(), size_t(1));
        QVERIFY(boxes.boxes()[0].text.startsWith(u"Repair was cancelled."_qs));
        QCOMPARE(fileHash(zip), before);
        QVERIFY(!QFile::exists(zip + u".safecopy.zip"_qs));
        QTest::mouseClick(wizard->rCancel, Qt::LeftButton);
        QVERIFY(!wizard->isVisible());
    }

    // A complete repair closes the wizard; the repaired zip file, not open in the tree, is opened
    // only with the option "Always refresh favorite zip folders after changes." on.
    void inTheStudioTheOptionOpensTheRepairedZip_data()
    {
        QTest::addColumn<bool>("option");
        QTest::newRow("option on") << true;
        QTest::newRow("option off") << false;
    }
    void inTheStudioTheOptionOpensTheRepairedZip()
    {
        QFETCH(bool, option);
        const QString zip = m_dir.path() + (option ? u"/on.zip"_qs : u"/off.zip"_qs);
        QVERIFY(makeZip(zip, {{QStringLiteral("one.txt"), 500}}));
        QWidget main;
        FakeContext f;
        f.tree.setReaderLibraryFolders({lib()});
        RepairWindows windows(RepairWindows::Mode::Studio, {lib()}, &main);
        windows.model = &f.tree;
        windows.refreshAfterChanges = [option] { return option; };
        windows.showWizard(zip);
        BoxRecorder boxes;
        QTest::mouseClick(windows.wizard()->ToolbarButton977, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!windows.wizard()->isVisible(), 60000);
        QVERIFY(settle(f.tree));
        QCOMPARE(boxes.texts().last(),
                 u"Orvanta Repair: Repair is complete. You can now inspect the recovery."_qs);
        QCOMPARE(bool(f.tree.FindZip(zip)), option);
    }

    // A linked zip file that cannot be read ("... try fixing it.") stays a link; Repair with the
    // link selected takes its path, and the repaired file can then be read.
    void aLinkThatCannotBeReadIsRepaired()
    {
        const QString zip = m_dir.path() + u"/linked.zip"_qs;
        QVERIFY(makeZip(zip, {{QStringLiteral("one.txt"), 5000, true},
                              {QStringLiteral("two.txt"), 5000, true}}));
        QFile cut(zip);
        QVERIFY(cut.resize(7000));
        QWidget main;
        FakeContext f;
        f.tree.setReaderLibraryFolders({lib()});
        Node *link = f.tree.addLink(f.tree.addFavoriteFolder(u"Downloads"_qs), zip);
        {
            BoxRecorder readError;
            bool opened = true;
            f.tree.OpenZip(zip, link, [&](bool ok) { opened = ok; });
            QVERIFY(settle(f.tree));
            QVERIFY(!opened);
        }
        QVERIFY(f.tree.contains(link));
        f.tree.select(link);
        RepairWindows windows(RepairWindows::Mode::Studio, {lib()}, &main);
        windows.model = &f.tree;
        windows.command()->start(Command::RepairZip, f);
        QCOMPARE(windows.wizard()->rtRepair->text(), zip);
        BoxRecorder boxes;
        QTest::mouseClick(windows.wizard()->ToolbarButton977, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!windows.wizard()->isVisible(), 60000);
        QCOMPARE(boxes.texts().last(),
                 u"Orvanta Repair: Repair is complete. You can now inspect the recovery."_qs);
        bool opened = false;
        f.tree.OpenZip(zip, link, [&](bool ok) { opened = ok; });
        QVERIFY(settle(f.tree));
        QVERIFY(opened);
        QCOMPARE(f.tree.FindFolder(zip, rootFolderPath())->names(), QStringList{u"one.txt"_qs});
    }

    // A zip file opened without a link (the file dialog's way) that cannot be read leaves no node;
    // Repair proposes it until it is read, whatever is selected that is not a zip file.
    void aZipThatCouldNotBeReadIsProposed()
    {
        const QString zip = m_dir.path() + u"/opened.zip"_qs;
        QVERIFY(makeZip(zip, {{QStringLiteral("one.txt"), 5000, true},
                              {QStringLiteral("two.txt"), 5000, true}}));
        QVERIFY(QFile(zip).resize(7000));
        QWidget main;
        FakeContext f;
        f.tree.setReaderLibraryFolders({lib()});
        {
            BoxRecorder readError;
            bool opened = true;
            f.tree.OpenZip(zip, nullptr, [&](bool ok) { opened = ok; });
            QVERIFY(settle(f.tree));
            QVERIFY(!opened);
        }
        QVERIFY(!f.tree.FindZip(zip));
        QCOMPARE(f.tree.lastUnreadable(), zip);
        RepairWindows windows(RepairWindows::Mode::Studio, {lib()}, &main);
        windows.model = &f.tree;
        windows.command()->start(Command::RepairZip, f);
        QCOMPARE(windows.wizard()->rtRepair->text(), zip);
        windows.wizard()->hide();

        // Once read, it is no longer proposed.
        QVERIFY(makeZip(zip, {{QStringLiteral("one.txt"), 500}}));
        bool opened = false;
        f.tree.OpenZip(zip, nullptr, [&](bool ok) { opened = ok; });
        QVERIFY(settle(f.tree));
        QVERIFY(opened);
        QVERIFY(f.tree.lastUnreadable().isEmpty());
    }

    void asTheProgram()
    {
        const QString zip = m_dir.path() + u"/b.zip"_qs;
        QVERIFY(makeZip(zip, {{QStringLiteral("one.txt"), 500}}));
        int ended = 0;
        RepairWindows windows(RepairWindows::Mode::Program, {lib()});
        windows.endProgram = [&] { ++ended; };
        windows.showWizard(zip);
        TrWizard *wizard = windows.wizard();
        QVERIFY(wizard->isVisible());
        QCOMPARE(wizard->rtRepair->text(), zip);
        QTest::mouseClick(wizard->rCancel, Qt::LeftButton);
        QCOMPARE(ended, 1);

        BoxRecorder boxes;
        wizard->safe->setChecked(false);
        QTest::mouseClick(wizard->ToolbarButton977, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ended, 2, 60000);
        QCOMPARE(boxes.texts().last(),
                 u"Orvanta Repair: Repair is complete. You can now inspect the recovery."_qs);
        QVERIFY(!windows.progressWindow()->isVisible());
    }

private:
    static QString lib() { return QStringLiteral(HB_ROOT_DIR); }
    QTemporaryDir m_dir;
};

QTEST_MAIN(RepairWindowsTest)
#include "repairwindows_test.moc"
