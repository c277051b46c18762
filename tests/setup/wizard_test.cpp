// SPDX-License-Identifier: GPL-3.0-or-later
// The setup wizard in process: the walk over its steps, the "ilk" closing question, the check for
// a running Studio, and what "Save Settings and Finish!" writes or stops at. The hard-disk search
// walks a small tree the test makes, never the real disks.
#include "platform/folders.h"
#include "platform/instance.h"
#include "platform/messagebox.h"
#include "platform/registry.h"
#include "setup/wizard/tfsetup.h"
#include "tests/support/dialogtest.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace hb;
using namespace hb::setup;

namespace {

// Starting content of treetext.txt, written with CRLF line ends by init. The finish rows expect
// only six lines back, so the two trailing "extra" lines are not kept on a save. The skipped first
// run is checked against this same list to show nothing was written.
const QStringList kTreeText{u"Desktop"_qs, u"Open Zips"_qs, u"Favorites"_qs, u"FALSE"_qs,
                            u"TRUE"_qs,    u"TRUE"_qs,      u"extra 7"_qs,   u"extra 8"_qs};
const QStringList kSaveStep{u"FALSE"_qs, u"TRUE"_qs,  u"TRUE"_qs,    u"FALSE"_qs,
                            u"TRUE"_qs,  u"TRUE"_qs,  u"TRUE"_qs,    u"TRUE"_qs,
                            u"TRUE"_qs,  u"FALSE"_qs, u"extra 11"_qs};

// Listens on this user's instance socket, as a running Studio does.
class StudioStandIn
{
public:
    // Creates a Unix stream socket and binds it at the wizard's instance socket path. The old path
    // is unlinked first, so a socket file left over from an earlier run cannot make bind fail. The
    // zero-initialised sockaddr_un keeps sun_path NUL-terminated after the name's bytes.
    StudioStandIn()
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(platform::instanceSocketPath());
        std::copy(name.begin(), name.end(), address.sun_path);
        ::unlink(name.constData());
        // ok() is true only if both bind and listen succeed (backlog 4). runningStudio asserts
        // this before it builds the wizard, so a failure shows up there rather than as a wrong box
        // count.
        m_ok = ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 &&
               ::listen(m_fd, 4) == 0;
        m_path = name;
    }
    ~StudioStandIn() { stop(); }
    // Closes the socket and removes its file, so a later check finds nothing listening at the
    // path. Setting m_fd to -1 makes a second call do nothing; that matters because runningStudio
    // calls it from the box handler and the destructor calls it again.
    void stop()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            ::unlink(m_path.constData());
            m_fd = -1;
        }
    }
    bool ok() const { return m_ok; }

private:
    // -1 marks "not listening"; stop() tests this field alone.
    int m_fd = -1;
    bool m_ok = false;
    // Kept so stop() can unlink the same encoded path that bind used.
    QByteArray m_path;
};

} // namespace

// QtTest calls init() before every test function, so each test starts with a new temporary tree
// and with the registry hives, template and config folder cleared.
class WizardTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Installation folder handed to the wizard, with a trailing slash and a space in its name; the
    // option files, favourites and template live here.
    QString m_folder; // F
    // Only root the hard-disk search may walk; makeWizard installs it into every wizard.
    QString m_roots;  // what the search walks

    QString titleOf(TfSetup &w) { return test::control<QLabel>(w, "StatusText")->text(); }
    // Builds a wizard on m_folder and replaces search.roots with a one-element list holding
    // m_roots. The root is converted with QFile::encodeName, so the search gets the local 8-bit
    // form of the path.
    std::unique_ptr<TfSetup> makeWizard(WizardStart start)
    {
        auto w = std::make_unique<TfSetup>(m_folder, start);
        w->search.roots = [this] {
            return std::vector<std::string>{QFile::encodeName(m_roots).toStdString()};
        };
        return w;
    }
    // Shows the wizard, walks to step 9 and presses "Save Settings and Finish!"; the boxes shown.
    std::vector<platform::MessageBoxRequest> finish(TfSetup &w)
    {
        // The wizard must be shown before its buttons are clicked.
        w.show();
        // Clicks Next until step 9. On the automatic path, Next from step 2 goes straight to 9, so
        // the search runs on the way.
        while (w.wizard().step() != 9)
            test::clickButton(w, u"Next"_qs);
        // The recorder starts only now, so the returned list holds just the boxes raised by Finish
        // and not any raised while walking.
        test::BoxRecorder boxes;
        test::clickButton(w, u"Finish"_qs);
        return boxes.boxes;
    }

private Q_SLOTS:
    void init()
    {
        // Assigning a new QTemporaryDir deletes the previous test's one, along with everything
        // written into it.
        m_dir = std::make_unique<QTemporaryDir>();
        m_folder = m_dir->path() + u"/Harbel 98/"_qs;
        m_roots = m_dir->path() + u"/disk/"_qs;
        QDir().mkpath(m_folder + u"ExecutableEngine"_qs);
        // zips/a and zips/b each get one zip and "none" gets none. The search is therefore
        // expected to add only zips/b/, because zips/a/ is already a favourite under an upper-case
        // spelling.
        for (const char *sub : {"zips/a", "zips/b", "none"})
            QDir().mkpath(m_roots + QLatin1String(sub));
        test::writeBytes(m_roots + u"zips/a/one.zip"_qs);
        // The upper-case TWO.ZIP is still expected to be found (finishWritesTheOptionFiles adds
        // zips/b/), so the extension match does not depend on case.
        test::writeBytes(m_roots + u"zips/b/TWO.ZIP"_qs);
        QVERIFY(test::writeBytes(m_folder + u"treetext.txt"_qs, test::crlfLines(kTreeText)));
        QVERIFY(test::writeBytes(m_folder + u"savestep.txt"_qs, test::crlfLines(kSaveStep)));
        // The user's favourite, which a search must not lose (also found again, in other case).
        QVERIFY(test::writeBytes(m_folder + u"favedirs.txt"_qs,
                                 test::crlfLines({m_roots.toUpper() + u"ZIPS/A/"_qs})));
        // 22 bytes: the zip end-of-central-directory signature followed by 18 zero bytes, which is
        // a zip with no entries. A successful finish copies this file into ~/Templates.
        QVERIFY(test::writeBytes(m_folder + u"New Harbel File.zip"_qs,
                                 QByteArray("PK\x05\x06", 4) + QByteArray(18, 0)));
        // These paths lie outside the temporary tree, so an earlier test's registry hives,
        // template and config folder are removed explicitly.
        QFile::remove(platform::hiveFilePath(platform::Hive::LocalMachine));
        QFile::remove(platform::hiveFilePath(platform::Hive::ClassesRoot));
        QFile::remove(QDir::homePath() + u"/Templates/New Harbel File.zip"_qs);
        QDir(platform::userConfigFolder() + u"Orvanta"_qs).removeRecursively();
    }

    // Each row is a string of moves, the step expected after each N or B, and the favourite count
    // expected at the end.
    void walk_data()
    {
        QTest::addColumn<QString>("moves"); // N next, B back, M choose "Custom Setup"
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<int>("favorites");
        // The automatic path: N goes to step 2, the next N runs the search and jumps to 9, and B
        // returns to 2. There are 2 favourites: the user's own one plus zips/b/.
        QTest::newRow("automatic: search, then step 9; Back returns to 2")
            << u"NNB"_qs << QList<int>{2, 9, 2} << 2;
        // M only checks the radio button and uses no entry in steps, so nine moves map to eight
        // steps. With no search, only the user's favourite is counted.
        QTest::newRow("custom through every step, then one back")
            << u"MNNNNNNNNB"_qs << QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 8} << 1;
        QTest::newRow("custom back to the start") << u"MNNBB"_qs << QList<int>{2, 3, 2, 1} << 1;
    }
    void walk()
    {
        QFETCH(QString, moves);
        QFETCH(QList<int>, steps);
        QFETCH(int, favorites);
        auto w = makeWizard(WizardStart::Plain);
        w->show();
        QCOMPARE(titleOf(*w), u"Welcome to Easy Setup!"_qs);
        QVERIFY(!test::control<QPushButton>(*w, "Back")->isEnabled());
        int move = 0;
        // move indexes steps and advances only on N or B.
        for (const QChar c : moves) {
            if (c == u'M') {
                test::control<QRadioButton>(*w, "manual")->setChecked(true);
                continue;
            }
            test::clickButton(*w, c == u'N' ? u"Next"_qs : u"Back"_qs);
            const int step = steps[move++];
            QCOMPARE(w->wizard().step(), step);
            QCOMPARE(titleOf(*w), SetupWizard::title(step, WizardStart::Plain));
            // Back is disabled only on step 1 and Next only on step 9, whichever path led there.
            QCOMPARE(test::control<QPushButton>(*w, "Back")->isEnabled(), step != 1);
            QCOMPARE(test::control<QPushButton>(*w, "Next")->isEnabled(), step != 9);
        }
        QCOMPARE(w->wizard().favorites().size(), favorites);
        // The count label is checked alongside favorites(), so the model and the shown text must
        // agree.
        QCOMPARE(test::control<QLabel>(*w, "zfCount")->text(),
                 QString::number(favorites) + u" favorite locations registered."_qs);
    }

    void firstRunAsksBeforeClosing()
    {
        // FirstRun is the start that asks before closing; plainRunClosesWithoutAsking shows that
        // Plain does not ask.
        auto w = makeWizard(WizardStart::FirstRun);
        w->show();
        QCOMPARE(titleOf(*w), u"Preparing for First Run..."_qs);
        std::vector<platform::MessageBoxRequest> boxes;
        platform::MsgButton answer = platform::MsgButton::No;
        // answer is captured by reference, so changing it between the two close() calls changes
        // what the second question receives.
        platform::setMessageBoxHandler([&](const platform::MessageBoxRequest &r) {
            boxes.push_back(r);
            return platform::MessageBoxAnswer{answer, {}};
        });
        w->close();
        // A No answer cancels the close and leaves the window shown.
        QVERIFY(w->isVisible());
        answer = platform::MsgButton::Yes;
        w->close();
        QVERIFY(!w->isVisible());
        // Restores the default handler so the next test's boxes are not caught by this lambda.
        platform::setMessageBoxHandler({});
        QCOMPARE(boxes.size(), size_t(2));
        QCOMPARE(boxes[0].text, u"Are you sure you want to skip the configuration?"_qs);
        QCOMPARE(boxes[0].caption, u"Setup Incomplete!"_qs);
        QCOMPARE(boxes[0].icon, platform::MsgIcon::Question);
        QCOMPARE(boxes[0].buttons,
                 (std::vector{platform::MsgButton::Yes, platform::MsgButton::No}));
        // Nothing was written.
        QCOMPARE(test::readBytes(m_folder + u"treetext.txt"_qs), test::crlfLines(kTreeText));
        // No hive file means skipping the wizard registered nothing either.
        QVERIFY(!QFile::exists(platform::hiveFilePath(platform::Hive::LocalMachine)));
    }

    void plainRunClosesWithoutAsking()
    {
        auto w = makeWizard(WizardStart::Plain);
        w->show();
        test::BoxRecorder boxes;
        w->close();
        QVERIFY(!w->isVisible());
        QVERIFY(boxes.boxes.empty());
    }

    void runningStudio_data()
    {
        QTest::addColumn<bool>("okAfterClosing"); // OK once the Studio is gone; else Cancel at once
        QTest::newRow("OK checks again") << true;
        QTest::newRow("Cancel ends the wizard") << false;
    }
    void runningStudio()
    {
        QFETCH(bool, okAfterClosing);
        // Must be listening before checkStudio runs, or the wizard would see no Studio and raise
        // no box.
        StudioStandIn studio;
        QVERIFY(studio.ok());
        auto w = makeWizard(WizardStart::Relaunch);
        std::vector<platform::MessageBoxRequest> boxes;
        // With OK, the first box finds the socket still present and the wizard asks again.
        // Stopping the listener when the second box arrives lets that second check pass, so
        // checkStudio returns true after exactly 2 boxes. With Cancel it returns false after 1.
        platform::setMessageBoxHandler([&](const platform::MessageBoxRequest &r) {
            boxes.push_back(r);
            if (!okAfterClosing)
                return platform::MessageBoxAnswer{platform::MsgButton::Cancel, {}};
            // The first OK finds the Studio still there; before the second it has closed.
            if (boxes.size() == 2)
                studio.stop();
            return platform::MessageBoxAnswer{platform::MsgButton::Ok, {}};
        });
        // Returns whether setup may go on: true only once no Studio answers on the socket.
        const bool goOn = w->checkStudio();
        platform::setMessageBoxHandler({});
        QCOMPARE(goOn, okAfterClosing);
        QCOMPARE(boxes.size(), size_t(okAfterClosing ? 2 : 1));
        QCOMPARE(
            boxes[0].text,
            u"Please close Harbel before continuting with Easy Setup.\r\rClick \"OK\" to continue"_qs);
        QCOMPARE(boxes[0].caption, u"Close the Studio"_qs);
        QCOMPARE(boxes[0].icon, platform::MsgIcon::Warning);
        QCOMPARE(boxes[0].buttons,
                 (std::vector{platform::MsgButton::Ok, platform::MsgButton::Cancel}));
    }

    void finishWritesTheOptionFiles_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QStringList>("treeText");
        QTest::addColumn<QStringList>("saveStep");
        QTest::addColumn<int>("favorites");
        // Without a favourite of the user's and without a search the list is empty.
        QTest::newRow("custom, every control changed, no search: line 1 copied")
            << false << QStringList{u"Desktop"_qs, u"Open Zips"_qs, u"Favorites"_qs,
                                    u"TRUE"_qs,    u"TRUE"_qs,      u"FALSE"_qs}
            << QStringList{u"FALSE"_qs, u"TRUE"_qs, u"TRUE"_qs,  u"FALSE"_qs, u"FALSE"_qs,
                           u"TRUE"_qs,  u"TRUE"_qs, u"FALSE"_qs, u"TRUE"_qs,  u"TRUE"_qs}
            << 0;
        QTest::newRow("automatic with its search: defaults, line 1 TRUE")
            << true << QStringList{u"Desktop"_qs, u"Open Zips"_qs, u"Favorites"_qs,
                                   u"FALSE"_qs,   u"TRUE"_qs,      u"TRUE"_qs}
            << QStringList{u"TRUE"_qs, u"FALSE"_qs, u"TRUE"_qs, u"FALSE"_qs, u"TRUE"_qs,
                           u"TRUE"_qs, u"TRUE"_qs,  u"TRUE"_qs, u"TRUE"_qs,  u"FALSE"_qs}
            << 2;
    }
    void finishWritesTheOptionFiles()
    {
        QFETCH(bool, automatic);
        QFETCH(QStringList, treeText);
        QFETCH(QStringList, saveStep);
        QFETCH(int, favorites);
        // Only the custom row uses 0, and it needs the user's favourite gone.
        if (favorites == 0)
            QFile::remove(m_folder + u"favedirs.txt"_qs);
        auto w = makeWizard(WizardStart::Plain);
        w->show();
        // Moves every option control away from its default, so each changed line of the two files
        // can be traced to a control.
        if (!automatic) {
            test::control<QRadioButton>(*w, "manual")->setChecked(true);
            test::control<QRadioButton>(*w, "always")->setChecked(true);
            test::control<QRadioButton>(*w, "noupdate")->setChecked(true);
            test::control<QCheckBox>(*w, "tree")->setChecked(false);
            test::control<QCheckBox>(*w, "tadv")->setChecked(true);
            test::control<QCheckBox>(*w, "tback")->setChecked(false);
            test::control<QRadioButton>(*w, "classic")->setChecked(true);
        }
        const auto boxes = finish(*w);
        QVERIFY(boxes.empty());
        QVERIFY(!w->isVisible());
        QCOMPARE(test::readBytes(m_folder + u"treetext.txt"_qs), test::crlfLines(treeText));
        QCOMPARE(test::readBytes(m_folder + u"savestep.txt"_qs), test::crlfLines(saveStep));
        // After a successful finish, no .tmp sibling of either option file remains in the folder.
        QVERIFY(!QFile::exists(m_folder + u"treetext.tmp"_qs));
        QVERIFY(!QFile::exists(m_folder + u"savestep.tmp"_qs));
        // The user's favourite first; the search adds zips/b/ (zips/a/ is known, in other case).
        QStringList expected;
        // Order matters: the user's existing favourite comes first in its original upper case, and
        // only then come new search results. Example: the automatic row gives [ROOT/ZIPS/A/,
        // root/zips/b/], which is 2 lines.
        if (favorites > 0)
            expected << m_roots.toUpper() + u"ZIPS/A/"_qs;
        if (automatic)
            expected << m_roots + u"zips/b/"_qs;
        QCOMPARE(expected.size(), favorites);
        QCOMPARE(test::readBytes(m_folder + u"favedirs.txt"_qs), test::crlfLines(expected));
        // favedirs.thr must match favedirs.txt line for line.
        QCOMPARE(test::readBytes(m_folder + u"favedirs.thr"_qs), test::crlfLines(expected));
        const auto root = platform::RegistryKey::open(platform::Hive::LocalMachine,
                                                      u"SOFTWARE\\Orvanta\\Harbel 98"_qs,
                                                      platform::KeyAccess::Read);
        QVERIFY(root);
        // RootDir must hold the installation folder exactly, trailing slash included.
        QCOMPARE(root->readStringOrEmpty(u"RootDir"_qs), m_folder);
        QCOMPARE(test::readBytes(QDir::homePath() + u"/Templates/New Harbel File.zip"_qs),
                 test::readBytes(m_folder + u"New Harbel File.zip"_qs));
    }

    void missingTreeTextStopsWithTheErrorAndLeavesTheRegistry()
    {
        // Without treetext.txt the save fails partway: an Error box names the missing path, the
        // wizard stays open, and neither hive file is created.
        QFile::remove(m_folder + u"treetext.txt"_qs);
        auto w = makeWizard(WizardStart::Plain);
        w->show();
        test::control<QRadioButton>(*w, "manual")->setChecked(true);
        const auto boxes = finish(*w);
        QCOMPARE(boxes.size(), size_t(1));
        QCOMPARE(boxes[0].icon, platform::MsgIcon::Error);
        QVERIFY2(boxes[0].text.contains(m_folder + u"treetext.txt"_qs), qPrintable(boxes[0].text));
        QVERIFY(w->isVisible());
        QVERIFY(!QFile::exists(platform::hiveFilePath(platform::Hive::LocalMachine)));
        QVERIFY(!QFile::exists(platform::hiveFilePath(platform::Hive::ClassesRoot)));
        // Step 1 was done before the failure and stays.
        QVERIFY(QFile::exists(m_folder + u"favedirs.thr"_qs));
        QCOMPARE(test::readBytes(m_folder + u"savestep.txt"_qs), test::crlfLines(kSaveStep));
    }

    void aRegistryValueThatCannotBeWrittenStopsTheFinish()
    {
        // A folder whose name holds a line break: no registry value may hold one, so the row
        // naming the folder fails after the probe passed.
        const QString folder = m_dir->path() + u"/Harbel\n98/"_qs;
        QVERIFY(QDir().mkpath(folder));
        // Copies only what the finish reads before the registration, so the failure comes from the
        // registration and not from a missing option file.
        for (const QString &name :
             {u"treetext.txt"_qs, u"savestep.txt"_qs, u"New Harbel File.zip"_qs})
            QVERIFY(QFile::copy(m_folder + name, folder + name));
        const QString marker = m_dir->path() + u"/started"_qs;
        // Marker script: if the wizard relaunched the Studio, this file would appear.
        QVERIFY(test::writeBytes(folder + u"hbstudio"_qs,
                                 "#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\n"));
        QFile(folder + u"hbstudio"_qs)
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // Built directly rather than through makeWizard because the folder differs; Relaunch means
        // a successful finish would start the Studio from that folder.
        TfSetup w(folder, WizardStart::Relaunch);
        w.search.roots = [this] {
            return std::vector<std::string>{QFile::encodeName(m_roots).toStdString()};
        };
        const auto boxes = finish(w);
        QCOMPARE(boxes.size(), size_t(1));
        QCOMPARE(boxes[0].icon, platform::MsgIcon::Error);
        // The error must name the entry at which registration stopped, here entry 3.
        QVERIFY2(boxes[0].text.contains(u"registration stopped at entry 3"_qs),
                 qPrintable(boxes[0].text));
        QVERIFY(w.isVisible());
        QVERIFY(!w.finished());
        QVERIFY(!QFile::exists(marker)); // the Studio is not started again
    }

    void unwritableRegistrySkipsTheRegistrationSilently()
    {
        // A file where the registry's folder would be: the probe cannot open the product key.
        QDir().mkpath(platform::userConfigFolder());
        // A plain file where the registry's folder would go, so the probe cannot open the product
        // key.
        QVERIFY(test::writeBytes(platform::userConfigFolder() + u"Orvanta"_qs));
        auto w = makeWizard(WizardStart::Plain);
        const auto boxes = finish(*w);
        // A failed probe skips registration with no box, and the finish still completes and closes
        // the wizard.
        QVERIFY(boxes.empty());
        QVERIFY(!w->isVisible());
        QVERIFY(w->finished());
        QCOMPARE(test::readBytes(m_folder + u"savestep.txt"_qs).left(6), QByteArray("TRUE\r\n"));
        // Removes the blocking file here, so it cannot hold up the registry in later tests.
        QFile::remove(platform::userConfigFolder() + u"Orvanta"_qs);
    }

    void enginesPageStartsTheEditorsWithoutWaiting()
    {
        // Stand-in editors that log their arguments and stay open until the test ends.
        const QString log = m_dir->path() + u"/editors.log"_qs;
        const QString engines = m_folder + u"ExecutableEngine/"_qs;
        // Each script appends its arguments to the log and then loops for as long as treetext.txt
        // exists, so it keeps running until the test removes that file.
        for (const char *editor : {"hbpackcfg", "hbunpackcfg"}) {
            const QString path = engines + QLatin1String(editor);
            QVERIFY(test::writeBytes(path, "#!/bin/sh\necho \"$*\" >> '" + QFile::encodeName(log) +
                                               "'\n"
                                               "while [ -e '" +
                                               QFile::encodeName(m_folder) +
                                               "treetext.txt' ]; do sleep 0.1; done\n"));
            QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        auto w = makeWizard(WizardStart::Plain);
        w->show();
        // Clicks the two engine buttons back to back. If the wizard waited for the first editor,
        // the second log line could not appear within the timeout.
        test::clickButton(*w, u"ZipPrefs"_qs);
        test::clickButton(*w, u"UnzipPrefs"_qs);
        // Both run at once: the first, still open, did not hold the second back.
        QTRY_COMPARE_WITH_TIMEOUT(test::readBytes(log).count('\n'), 2, 30000);
        const QByteArray lines = test::readBytes(log);
        // Each editor receives exactly one argument: its .hbs file inside ExecutableEngine.
        QVERIFY(lines.contains(QByteArray(QFile::encodeName(engines) + "hbpacker.hbs\n")));
        QVERIFY(lines.contains(QByteArray(QFile::encodeName(engines) + "hbunpacker.hbs\n")));
        // Ends both script loops so no process outlives the test.
        QFile::remove(m_folder + u"treetext.txt"_qs); // lets the stand-ins end
    }

    void relaunchStartsTheStudio()
    {
        const QString marker = m_dir->path() + u"/started"_qs;
        // The script writes its argument count, so "0\n" means the Studio was started with no
        // arguments.
        QVERIFY(test::writeBytes(m_folder + u"hbstudio"_qs,
                                 "#!/bin/sh\necho \"$#\" > '" + QFile::encodeName(marker) + "'\n"));
        QFile(m_folder + u"hbstudio"_qs)
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        auto w = makeWizard(WizardStart::Relaunch);
        const auto boxes = finish(*w);
        QVERIFY(boxes.empty());
        // The stand-in runs detached; wait for what it writes.
        QTRY_COMPARE_WITH_TIMEOUT(test::readBytes(marker), QByteArray("0\n"), 30000);
    }
};

// Supplies main() for QtTest; the Q_OBJECT slots above are run through the moc output included
// below.
QTEST_MAIN(WizardTest)
#include "wizard_test.moc"
