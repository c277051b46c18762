// SPDX-License-Identifier: GPL-3.0-or-later
// The self-extracting package wizard in process on the offscreen platform: the step rules as a
// table, and the window's moves with their edge cases (Finish on the Welcome page, Back on the
// End page, the default output name, the setup program that must be chosen, one icon lookup per
// extension, the build with a recording factory, Test and Cancel).
#include "platform/messagebox.h"
#include "studio/packaging/sfx/sfxmessages.h"
#include "studio/packaging/sfx/txwizard.h"
#include "studio/packaging/sfx/wizardsteps.h"
#include "tests/studio/packaging/sfxrecorder.h"
#include "tests/support/dialogtest.h"
#include "tests/support/testinstall.h"

#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <QtTest>

using namespace hb::studio::sfx;
using hb::platform::MessageBoxAnswer;
using hb::platform::MessageBoxRequest;
using hb::sfxtest::RecordingFactory;

// Each test makes its own shown wizard through wizard(); message boxes never appear, because the
// handler set in initTestCase records them.
class WizardTest : public QObject
{
    Q_OBJECT

private:
    // Applied to this process in initTestCase, before any wizard is built.
    hb::test::Sandbox m_sandbox{false};
    // Holds the src tree and data.zip for every test; QTemporaryDir removes it when the test
    // object is destroyed.
    QTemporaryDir m_dir;
    QString m_zip;
    // Cleared by init before each test function, so a test compares the full list of boxes its own
    // steps raised.
    QStringList m_boxes; // "caption|text"

    // The optional out parameter hands back the factory that every build forwards to.
    std::unique_ptr<TxWizard> wizard(RecordingFactory **recorder = nullptr)
    {
        auto w = std::make_unique<TxWizard>(hb::test::buildInstallationFolder());
        auto *shared = new RecordingFactory;
        if (recorder)
            *recorder = shared;
        // Each build gets a factory that forwards to the one the test inspects.
        w->factoryMaker = hb::sfxtest::forwardingMaker(shared);
        // The shared factory is deleted together with the wizard, so a recorder pointer is valid
        // only while the returned wizard lives.
        QObject::connect(w.get(), &QObject::destroyed, [shared] { delete shared; });
        w->show();
        return w;
    }

    void waitForBuild(TxWizard &w)
    {
        // Waits up to 30 s until no build runs and the wizard has left kBuildStep, whether the
        // build succeeded or failed.
        QTRY_VERIFY_WITH_TIMEOUT(!w.building() && w.step() != kBuildStep, 30000);
    }

    // Pages are told apart by object name: "Welcome", "Step1" to "Step6", "End".
    QString page(const TxWizard &w) const { return w.Steps->currentWidget()->objectName(); }

private Q_SLOTS:
    void initTestCase()
    {
        m_sandbox.applyToThisProcess();
        QDir().mkpath(m_dir.path() + QStringLiteral("/src"));
        for (const char *name : {"setup.sh", "a.txt", "b.txt", "docs/c.txt", "README"}) {
            // Creates the parent of nested names such as docs/c.txt before writing the file.
            QDir().mkpath(QFileInfo(m_dir.path() + QStringLiteral("/src/") + QLatin1String(name)).path());
            QVERIFY(hb::test::writeBytes(m_dir.path() + QStringLiteral("/src/") + QLatin1String(name)));
        }
        m_zip = m_dir.path() + QStringLiteral("/data.zip");
        QProcess zip;
        zip.setWorkingDirectory(m_dir.path() + QStringLiteral("/src"));
        // Zips from inside src, so entries carry relative names such as docs/c.txt, the names
        // later expected in sExec.
        zip.start(QStringLiteral("zip"), {QStringLiteral("-qr"), m_zip, QStringLiteral(".")});
        QVERIFY(zip.waitForFinished());
        // Records every box and returns a default answer, so no dialog waits for a click.
        hb::platform::setMessageBoxHandler([this](const MessageBoxRequest &r) {
            m_boxes << r.caption + u'|' + r.text;
            return MessageBoxAnswer{};
        });
    }

    void init() { m_boxes.clear(); }

    void stepRules_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("setup");
        QTest::addColumn<int>("next");
        QTest::addColumn<int>("back");
        // Columns: step, setup kind, step after Next, step after Back; a back of 0 means that
        // row's Back is not checked.
        QTest::newRow("welcome") << 1 << false << 2 << 0;
        // The standard kind jumps from 3 to 6, past the setup pages at 4 and 5.
        QTest::newRow("target options, standard") << 3 << false << 6 << 2;
        QTest::newRow("target options, setup") << 3 << true << 4 << 2;
        QTest::newRow("more setup") << 5 << true << 6 << 4;
        QTest::newRow("finalize, standard") << 6 << false << 7 << 3;
        QTest::newRow("finalize, setup") << 6 << true << 7 << 5;
        // From the End page, Back goes all the way to Welcome (1).
        QTest::newRow("end") << 8 << false << 9 << 1;
    }
    void stepRules()
    {
        QFETCH(int, step);
        QFETCH(bool, setup);
        QFETCH(int, next);
        QFETCH(int, back);
        QCOMPARE(stepAfterNext(step, setup), next);
        if (back)
            QCOMPARE(stepAfterBack(step, setup), back);
        // In these rows Next is disabled only on step 8 and Back only on step 1.
        QCOMPARE(nextEnabled(step), step != 8);
        QCOMPARE(backEnabled(step), step != 1);
    }

    void pagesAndCaptions()
    {
        const QStringList pages = {QStringLiteral("Welcome"), QStringLiteral("Step1"),
                                   QStringLiteral("Step2"),   QStringLiteral("Step3"),
                                   QStringLiteral("Step4"),   QStringLiteral("Step5"),
                                   QStringLiteral("Step6"),   QStringLiteral("End")};
        auto w = wizard();
        // Step n is shown by widget n - 1 of Steps, e.g. step 8 by widget 7, "End".
        for (int step = 1; step <= 8; ++step) {
            QCOMPARE(pageOfStep(step), pages[step - 1]);
            QCOMPARE(w->Steps->widget(step - 1)->objectName(), pages[step - 1]);
        }
        QCOMPARE(statusOfStep(1), QStringLiteral("Welcome !"));
        QCOMPARE(statusOfStep(8), QStringLiteral("EXE Created !"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Orvanta Self Extracting .EXE Wizard"));
        QCOMPARE(w->eTypes->text(), initialKindDescription());
        w->eType->setCurrentIndex(2);
        QCOMPARE(w->eTypes->text(), kindDescription(2));
        QCOMPARE(w->wClass->text(), QStringLiteral("InstallShield_Win"));
        QCOMPARE(w->url->text(), QStringLiteral("http://"));
        QVERIFY(w->newButton->isChecked());
    }

    void defaultSaveName_data()
    {
        QTest::addColumn<QString>("zip");
        QTest::addColumn<QString>("save");
        // Only the last extension is replaced; a name without one gets ".EXE" appended, and a dot
        // in a folder name does not count.
        QTest::newRow("plain") << "/A/data.zip" << "/A/data.EXE";
        QTest::newRow("two dots") << "/A/my.data.zip" << "/A/my.data.EXE";
        QTest::newRow("no extension") << "/A/data" << "/A/data.EXE";
        QTest::newRow("dot in a folder") << "/A.b/data" << "/A.b/data.EXE";
        QTest::newRow("colon is a character") << "/A/10:00.zip" << "/A/10:00.EXE";
    }
    void defaultSaveName()
    {
        QFETCH(QString, zip);
        QFETCH(QString, save);
        QCOMPARE(hb::studio::sfx::defaultSaveName(zip), save);
    }

    void finishOnWelcomeWithoutAZip()
    {
        RecordingFactory *recorder = nullptr;
        auto w = wizard(&recorder);
        // Finish without a zip must not build: the wizard goes to step 2 with one error box and
        // the factory is never called.
        hb::test::clickButton(*w, QStringLiteral("Finish"));
        waitForBuild(*w);
        QCOMPARE(w->step(), 2);
        QCOMPARE(page(*w), QStringLiteral("Step1"));
        QCOMPARE(m_boxes, QStringList{QStringLiteral("Error|") + invalidZipText()});
        QVERIFY(recorder->calls.isEmpty());
    }

    void standardKindSkipsTheSetupPagesAndEndsOnTheEndPage()
    {
        RecordingFactory *recorder = nullptr;
        auto w = wizard(&recorder);
        w->setZip(m_zip);
        // Typed text is expected to be overwritten by the default name derived from the zip, as
        // checked below.
        w->Save->setText(QStringLiteral("typed over"));
        // For the standard kind, Next goes Step1, Step2, then Step5, skipping Step3 and Step4.
        for (const char *expected : {"Step1", "Step2", "Step5"}) {
            hb::test::clickButton(*w, QStringLiteral("Next"));
            QCOMPARE(page(*w), QLatin1String(expected));
        }
        QCOMPARE(w->Save->text(), m_dir.path() + QStringLiteral("/data.EXE"));
        // Back from step 6 returns to step 3 (Step2) when the kind is standard.
        hb::test::clickButton(*w, QStringLiteral("Back"));
        QCOMPARE(page(*w), QStringLiteral("Step2"));
        hb::test::clickButton(*w, QStringLiteral("Next"));
        // The first Next returns to Step5, the second one starts the build.
        hb::test::clickButton(*w, QStringLiteral("Next"));
        waitForBuild(*w);
        QCOMPARE(page(*w), QStringLiteral("End"));
        QVERIFY(!w->nextButton->isEnabled());
        QCOMPARE(recorder->calls.last(), QStringLiteral("C"));
        QVERIFY(m_boxes.isEmpty());

        QString started;
        // Replaces the launcher so Test records the path of the built program instead of running
        // it.
        w->starter = [&](const QString &program) {
            started = program;
            return true;
        };
        hb::test::clickButton(*w, QStringLiteral("Test"));
        QCOMPARE(started, m_dir.path() + QStringLiteral("/data.EXE"));
        hb::test::clickButton(*w, QStringLiteral("Back"));
        QCOMPARE(page(*w), QStringLiteral("Welcome"));
    }

    void setupKindNeedsAProgramAndSharesIconLookups()
    {
        auto w = wizard();
        w->setZip(m_zip);
        // Index 2 selects a kind whose path goes through Step3 and Step4.
        w->eType->setCurrentIndex(2);
        hb::test::clickButton(*w, QStringLiteral("Next"));
        hb::test::clickButton(*w, QStringLiteral("Next"));
        hb::test::clickButton(*w, QStringLiteral("Next"));
        QCOMPARE(page(*w), QStringLiteral("Step3"));
        QStringList names;
        for (int i = 0; i < w->sExec->topLevelItemCount(); ++i)
            names << w->sExec->topLevelItem(i)->text(0);
        // On failure the message lists every name found, nested entries included.
        QVERIFY2(names.contains(QStringLiteral("docs/c.txt")), qPrintable(names.join(u' ')));
        QVERIFY(names.contains(QStringLiteral("README")));
        // With no program chosen, Next stays on Step3 and shows the box checked on the next line.
        hb::test::clickButton(*w, QStringLiteral("Next"));
        QCOMPARE(page(*w), QStringLiteral("Step3"));
        QCOMPARE(m_boxes, QStringList{noSetupProgramCaption() + u'|' + noSetupProgramText()});
        // Finds setup.sh by its position in names, which was filled in top-level item order.
        w->sExec->setCurrentItem(w->sExec->topLevelItem(names.indexOf(QStringLiteral("setup.sh"))));
        hb::test::clickButton(*w, QStringLiteral("Next"));
        QCOMPARE(page(*w), QStringLiteral("Step4"));

        int lookups = 0;
        ExtensionIcons icons([&lookups](const QString &) {
            ++lookups;
            return QIcon();
        });
        for (const char *name : {"a.txt", "docs/b.TXT", "c.txt", "README", "LICENSE", "x.sh"})
            icons.iconFor(QLatin1String(name));
        // a.txt, docs/b.TXT and c.txt share one lookup regardless of case; README and LICENSE have
        // no extension and each gets its own lookup; x.sh gets one: 4 in all.
        QCOMPARE(lookups, 4); // txt once, README, LICENSE, sh
        // Only the two extensions, txt and sh, are expected in the cache.
        QCOMPARE(icons.cachedCount(), 2);
    }

    void aFailedBuildReturnsToWelcomeWithTheFactoryMessage()
    {
        RecordingFactory *recorder = nullptr;
        auto w = wizard(&recorder);
        // Makes the recorded call "C" fail with code 23.
        recorder->failures[QStringLiteral("C")] = 23;
        w->setZip(m_zip);
        hb::test::clickButton(*w, QStringLiteral("Finish"));
        waitForBuild(*w);
        QCOMPARE(page(*w), QStringLiteral("Welcome"));
        // The box wraps the factory's message for code 23, and Finish is enabled again so the
        // build can be retried.
        QCOMPARE(m_boxes, QStringList{QStringLiteral("Error|") +
                                      complicationText(factoryMessage(23))});
        QVERIFY(w->finishButton->isEnabled());
    }

    void cancelDuringTheBuildClosesAndStopsIt()
    {
        RecordingFactory *recorder = nullptr;
        auto w = wizard(&recorder);
        // Atomic because onCreate polls it on the builder thread while the test thread sets it.
        std::atomic<bool> release{false};
        bool scriptGone = false;
        // Holds the builder inside "C" until released, then records whether the script file was
        // already gone.
        recorder->onCreate = [&] {
            while (!release)
                QThread::msleep(5);
            scriptGone = !QFile::exists(QFile::decodeName(recorder->script));
            return 29;
        };
        bool closed = false;
        w->onClosed = [&] { closed = true; };
        w->setZip(m_zip);
        hb::test::clickButton(*w, QStringLiteral("Finish"));
        // Right after Finish the wizard is in kBuildStep and Finish is disabled.
        QCOMPARE(w->step(), kBuildStep);
        QVERIFY(!w->finishButton->isEnabled());
        // Waits until the builder has reached "C", so Cancel lands in the middle of the build.
        QTRY_VERIFY(recorder->calls.contains(QStringLiteral("C")));
        // Cancel must close the window and call onClosed while the builder is still blocked.
        hb::test::clickButton(*w, QStringLiteral("Cancel"));
        QVERIFY(closed);
        QVERIFY(!w->isVisible());
        // Releasing lets onCreate return 29; waitForBuilder joins the builder before scriptGone is
        // read.
        release = true;
        w->waitForBuilder();
        QVERIFY(scriptGone);
        // Delivers any queued result of the failed build; since the wizard was closed, no error
        // box may appear.
        QCoreApplication::processEvents();
        QVERIFY(m_boxes.isEmpty());
    }
};

QTEST_MAIN(WizardTest)
#include "wizard_test.moc"
