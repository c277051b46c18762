// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefs/frame/outlookbar.h"
#include "prefs/packcfg/tzip.h"
#include "platform/filedialog.h"
#include "tests/support/dialogtest.h"
#include "tests/support/testinstall.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace hb::prefs;
using hb::test::control;
using hb::test::crlfLines;
using hb::test::readBytes;
using hb::test::clickButton;
using hb::test::withLine;
using hb::test::writeBytes;

namespace {

// The 16 lines an editor writes for a file that did not exist.
const QStringList kDefaults{QStringLiteral("4"),         QStringLiteral("5"),
                            QStringLiteral("3"),         QString(),
                            QStringLiteral(".ZIP;.CAB"), QStringLiteral("FALSE"),
                            QStringLiteral("TRUE"),      QStringLiteral("TRUE"),
                            QStringLiteral("FALSE"),     QStringLiteral("FALSE"),
                            QStringLiteral("FALSE"),     QStringLiteral("TRUE"),
                            QStringLiteral("0"),         QStringLiteral("TRUE"),
                            QStringLiteral("TRUE"),      QString()};


} // namespace

// Qt Test fixture for the TZip preferences dialog. Each test builds a TZip on path(), drives its
// controls by object name through control<T>() and clickButton(), presses Apply, OK or Cancel, and
// compares the bytes written with the expected lines joined by CRLF. BoxRecorder catches any
// message box, so a test can count the boxes shown instead of blocking on them.
class ZipPrefsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every test function starts with a folder of its own.
    void init()
    {
        // Qt Test calls init() before every test function. Replacing the unique_ptr destroys the
        // previous QTemporaryDir, which removes its folder, so a settings file written by one test
        // is never read by the next.
        m_dir = std::make_unique<QTemporaryDir>();
        // If the folder could not be created, every path() would point nowhere, so the test fails
        // here rather than later with a confusing file error.
        QVERIFY(m_dir->isValid());
    }
    void windowFrame();
    void missingFileShowsDefaultsAndApplyCreatesThem();
    void roundTripOfEveryControl();
    // Qt Test runs openingMapsEachLine once for each row that this function adds, under that row's
    // name.
    void openingMapsEachLine_data();
    void openingMapsEachLine();
    void textsWhoseBoxIsClearedAreNotWritten();
    void cancelAfterApplyKeepsWhatApplyWrote();
    void okWritesAndEnds();
    void writeFailureShowsTheErrorAndOkStaysOpen();
    void badNumberKeepsWhatWasReadBeforeIt();
    // Supplies one row per control that switches others on or off; timerEnablesDependentControls
    // runs once per row.
    void timerEnablesDependentControls_data();
    void timerEnablesDependentControls();
    void logFileDialogFillsTheEdit();
    void barButtonsShowTheirPages();

private:
    // Nothing creates this file in advance. Tests that need content write it first, and the others
    // rely on TZip treating a missing file as all defaults.
    QString path() const { return m_dir->filePath(QStringLiteral("hbpacker.hbs")); }
    // Recreated by init() for each test function; path() dereferences it, so path() must not be
    // called before init() has run.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void ZipPrefsTest::windowFrame()
{
    TZip w(path());
    QCOMPARE(w.objectName(), QStringLiteral("TZip"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Orvanta Zip Preferences"));
    QCOMPARE(w.size(), QSize(417, 279));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    // Without the close button, the dialog ends only through its OK and Cancel buttons.
    QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(w.windowFlags() & Qt::WindowMinMaxButtonsHint));
    QCOMPARE(w.font().pointSize(), 8);
    QCOMPARE(w.bar()->pageTitle(), QStringLiteral("Zip Settings"));
    // The bar holds exactly three buttons; barButtonsShowTheirPages maps them to pages 0, 1 and 2.
    QCOMPARE(w.bar()->count(), 3);
    QCOMPARE(w.bar()->button(0)->text(), QStringLiteral("General"));
    QCOMPARE(w.bar()->button(1)->text(), QStringLiteral("Switches"));
    QCOMPARE(w.bar()->button(2)->text(), QStringLiteral("Span"));
    QVERIFY(!w.bar()->button(0)->icon().isNull());
    // control<QWidget> may return null, so `mark &&` guards the isEnabled() call.
    auto *mark = control<QWidget>(w, QStringLiteral("Orvanta"));
    QVERIFY(mark && !mark->isEnabled());
    // The password is shown in clear text.
    QCOMPARE(control<QLineEdit>(w, QStringLiteral("PassText"))->echoMode(), QLineEdit::Normal);
    // Index 2 of Action is the entry that reading the value "1" selects and that Apply writes back
    // as "1", as openingMapsEachLine checks.
    QCOMPARE(control<QComboBox>(w, QStringLiteral("Action"))->itemText(2),
             QStringLiteral("Bring Existing Zip Up to Date"));
    QCOMPARE(control<QComboBox>(w, QStringLiteral("Priority"))->count(), 7);
    // The 1..9 range is why a file value of 12 is shown as 9 and then written back as 9.
    auto *rate = control<QSlider>(w, QStringLiteral("Rate"));
    QCOMPARE(rate->minimum(), 1);
    QCOMPARE(rate->maximum(), 9);
}

void ZipPrefsTest::missingFileShowsDefaultsAndApplyCreatesThem()
{
    // Created before the dialog, so any box raised while the constructor reads the file is
    // recorded.
    hb::test::BoxRecorder boxes;
    TZip w(path());
    // A missing settings file raises no error box.
    QVERIFY(boxes.boxes.empty());
    QCOMPARE(control<QComboBox>(w, QStringLiteral("Action"))->currentText(),
             QStringLiteral("Create New Zip"));
    QCOMPARE(control<QComboBox>(w, QStringLiteral("Priority"))->currentText(),
             QStringLiteral("Normal"));
    QVERIFY(control<QRadioButton>(w, QStringLiteral("Interactive"))->isChecked());
    QVERIFY(control<QRadioButton>(w, QStringLiteral("asis"))->isChecked());
    // A default-constructed ZipPrefsForm is what the editor holds when nothing could be read.
    QCOMPARE(w.form(), ZipPrefsForm{});
    // Constructing the editor only reads; the file first appears when Apply is pressed.
    QVERIFY(!QFile::exists(path()));
    clickButton(w, QStringLiteral("Apply"));
    // Apply writes all 16 default lines, CRLF-terminated, exactly as in kDefaults.
    QCOMPARE(readBytes(path()), crlfLines(kDefaults));
    // The installation ships exactly this file, so engines work before an editor was opened.
    QCOMPARE(readBytes(hb::test::buildInstallationFolder() +
                       QStringLiteral("ExecutableEngine/hbpacker.hbs")),
             readBytes(path()));
}

void ZipPrefsTest::roundTripOfEveryControl()
{
    // Each line here differs from kDefaults, so the test can see that every line was read and then
    // written back.
    const QStringList file{QStringLiteral("3"),     QStringLiteral("2"),
                           QStringLiteral("5"),     QStringLiteral("old secret"),
                           QStringLiteral(".JPG"),  QStringLiteral("TRUE"),
                           QStringLiteral("FALSE"), QStringLiteral("FALSE"),
                           QStringLiteral("TRUE"),  QStringLiteral("TRUE"),
                           QStringLiteral("TRUE"),  QStringLiteral("FALSE"),
                           QStringLiteral("1"),     QStringLiteral("FALSE"),
                           QStringLiteral("FALSE"), QStringLiteral("/var/log/zip.txt")};
    QVERIFY(writeBytes(path(), crlfLines(file)));
    TZip w(path());
    // What was read is shown ...
    auto *action = control<QComboBox>(w, QStringLiteral("Action"));
    auto *rate = control<QSlider>(w, QStringLiteral("Rate"));
    auto *priority = control<QComboBox>(w, QStringLiteral("Priority"));
    // The value "3" on the first line selects index 1, the same mapping that the "action 3" data
    // row uses.
    QCOMPARE(action->currentText(), QStringLiteral("Add to Existing Zip"));
    QCOMPARE(rate->value(), 2);
    QCOMPARE(priority->currentText(), QStringLiteral("Lowest"));
    QVERIFY(control<QCheckBox>(w, QStringLiteral("Password"))->isChecked());
    QCOMPARE(control<QLineEdit>(w, QStringLiteral("PassText"))->text(),
             QStringLiteral("old secret"));
    QVERIFY(control<QRadioButton>(w, QStringLiteral("format"))->isChecked());
    QVERIFY(control<QRadioButton>(w, QStringLiteral("Log"))->isChecked());
    // ... and unchanged it is written back as it was.
    clickButton(w, QStringLiteral("Apply"));
    // Writing back unchanged values reproduces the original bytes, so reading and writing
    // normalise nothing for these values.
    QCOMPARE(readBytes(path()), crlfLines(file));

    // Every control changed.
    action->setCurrentIndex(2);
    rate->setValue(9);
    // Index 6 is written as "6", the largest valid Priority value.
    priority->setCurrentIndex(6);
    clickButton(w, QStringLiteral("Interactive"));
    control<QLineEdit>(w, QStringLiteral("PassText"))->setText(QStringLiteral("new secret"));
    control<QLineEdit>(w, QStringLiteral("StoreText"))->setText(QStringLiteral(".ZIP;.7Z"));
    clickButton(w, QStringLiteral("wipe"));
    w.updateEnabledStates(); // "folder" and "syshide" follow "wipe" at the next tick
    // Each click toggles a check box, so every boolean line flips from the value read from the
    // file. No tick happens between clicking "Path" and clicking "RelPath", so RelPath is still
    // enabled when it is clicked.
    for (const char *name :
         {"Path", "RelPath", "Grow", "Mangle", "Move", "Span", "nonstandard", "folder", "syshide"})
        clickButton(w, QString::fromLatin1(name));
    clickButton(w, QStringLiteral("Apply"));
    const QStringList expected{QStringLiteral("1"),        QStringLiteral("9"),
                               QStringLiteral("6"),        QStringLiteral("new secret"),
                               QStringLiteral(".ZIP;.7Z"), QStringLiteral("FALSE"),
                               QStringLiteral("TRUE"),     QStringLiteral("TRUE"),
                               QStringLiteral("FALSE"),    QStringLiteral("FALSE"),
                               QStringLiteral("FALSE"),    QStringLiteral("TRUE"),
                               QStringLiteral("2"),        QStringLiteral("TRUE"),
                               QStringLiteral("TRUE"),     QString()};
    QCOMPARE(readBytes(path()), crlfLines(expected));

    // A second editor shows what the first wrote.
    TZip again(path());
    // A second editor that reads the file the first one wrote yields the same settings as the
    // first editor's form.
    QVERIFY(zipSettingsFromForm(again.form()) == zipSettingsFromForm(w.form()));
}

void ZipPrefsTest::openingMapsEachLine_data()
{
    // Contents of the settings file to write before the dialog opens.
    QTest::addColumn<QStringList>("file");
    QTest::addColumn<QString>("control");
    // Combo index, slider value or checked state, depending on the type of the named control;
    // openingMapsEachLine interprets it by widget type.
    QTest::addColumn<QVariant>("shown");
    // The exact lines that Apply writes afterwards.
    QTest::addColumn<QStringList>("applied");
    // withLine(d, n, text) replaces line n of d, counted from 1; the slider row uses 2 for the
    // second line.
    const QStringList d = kDefaults;
    const auto row = [](const char *name, const QStringList &file, const char *ctl,
                        const QVariant &shown, const QStringList &applied) {
        QTest::newRow(name) << file << QString::fromLatin1(ctl) << shown << applied;
    };
    // Line 1: 1, 3, 4 select their entries; anything else leaves the list without a selection,
    // and "Apply" then writes 4.
    row("action 1", withLine(d, 1, QStringLiteral("1")), "Action", 2, withLine(d, 1, QStringLiteral("1")));
    row("action 3", withLine(d, 1, QStringLiteral("3")), "Action", 1, withLine(d, 1, QStringLiteral("3")));
    // An index of -1 means no current item. The applied lines are plain d because an empty
    // selection is written as the default "4".
    row("action 2 is no entry", withLine(d, 1, QStringLiteral("2")), "Action", -1, d);
    row("action 0 is no entry", withLine(d, 1, QStringLiteral("0")), "Action", -1, d);
    // Line 3 outside 0..6: no selection, "Apply" writes 3.
    row("priority 0", withLine(d, 3, QStringLiteral("0")), "Priority", 0,
        withLine(d, 3, QStringLiteral("0")));
    // "7" is one past the last of the seven Priority entries.
    row("priority 7", withLine(d, 3, QStringLiteral("7")), "Priority", -1, d);
    row("priority -1", withLine(d, 3, QStringLiteral("-1")), "Priority", -1, d);
    // The slider cannot go past its ends.
    row("factor 12", withLine(d, 2, QStringLiteral("12")), "Rate", 9, withLine(d, 2, QStringLiteral("9")));
    // A password of blanks is a password.
    row("blank password", withLine(d, 4, QStringLiteral("   ")), "Password", true,
        withLine(d, 4, QStringLiteral("   ")));
    row("empty suffixes", withLine(d, 5, QString()), "Store", false, withLine(d, 5, QString()));
    // Only the exact text "TRUE" ticks a box.
    row("true in lower case", withLine(d, 7, QStringLiteral("true")), "RelPath", false,
        withLine(d, 7, QStringLiteral("FALSE")));
    // The leading blank makes the text differ from "TRUE", so Grow stays unticked and FALSE is
    // written.
    row("TRUE after a blank", withLine(d, 8, QStringLiteral(" TRUE")), "Grow", false,
        withLine(d, 8, QStringLiteral("FALSE")));
    row("TRUE", withLine(d, 6, QStringLiteral("TRUE")), "Path", true,
        withLine(d, 6, QStringLiteral("TRUE")));
    // Line 13: 0, 1, 2 select; any other value keeps "Leave target media as-is".
    row("media 2", withLine(d, 13, QStringLiteral("2")), "wipe", true,
        withLine(d, 13, QStringLiteral("2")));
    // Any value other than 0, 1 or 2 leaves "asis" selected, and Apply writes the default "0".
    row("media 5", withLine(d, 13, QStringLiteral("5")), "asis", true, d);
    row("log file", withLine(d, 16, QStringLiteral("/tmp/l.txt")), "Log", true,
        withLine(d, 16, QStringLiteral("/tmp/l.txt")));
    // Extra lines are dropped at the next write.
    row("extra lines", QStringList(d) << QStringLiteral("extra"), "Action", 0, d);
}

void ZipPrefsTest::openingMapsEachLine()
{
    QFETCH(QStringList, file);
    QFETCH(QString, control);
    QFETCH(QVariant, shown);
    QFETCH(QStringList, applied);
    QVERIFY(writeBytes(path(), crlfLines(file)));
    hb::test::BoxRecorder boxes;
    TZip w(path());
    // None of these values, not even out-of-range ones, raises a box.
    QVERIFY(boxes.boxes.empty());
    // Written with its namespace because the QFETCH local called `control` hides the function
    // brought in by the using-declaration.
    QWidget *c = hb::test::control<QWidget>(w, control);
    QVERIFY(c);
    // Combo boxes are compared by index and sliders by value; any other control is a check box or
    // radio button, read through QAbstractButton.
    if (auto *combo = qobject_cast<QComboBox *>(c))
        QCOMPARE(combo->currentIndex(), shown.toInt());
    else if (auto *slider = qobject_cast<QSlider *>(c))
        QCOMPARE(slider->value(), shown.toInt());
    else
        QCOMPARE(qobject_cast<QAbstractButton *>(c)->isChecked(), shown.toBool());
    clickButton(w, QStringLiteral("Apply"));
    // Shows that what was displayed is also what gets written.
    QCOMPARE(readBytes(path()), crlfLines(applied));
}

void ZipPrefsTest::textsWhoseBoxIsClearedAreNotWritten()
{
    QVERIFY(writeBytes(path(), crlfLines(withLine(kDefaults, 4, QStringLiteral("secret")))));
    TZip w(path());
    // Unticking the password writes an empty line, though the edit still holds the password.
    clickButton(w, QStringLiteral("Password"));
    QCOMPARE(control<QLineEdit>(w, QStringLiteral("PassText"))->text(), QStringLiteral("secret"));
    clickButton(w, QStringLiteral("Apply"));
    QCOMPARE(readBytes(path()), crlfLines(kDefaults));
    // ... and the password is gone the next time.
    {
        // A second editor on the same file sees the empty password line.
        TZip next(path());
        QVERIFY(control<QLineEdit>(next, QStringLiteral("PassText"))->text().isEmpty());
        // Ticking "Encrypt with password:" without typing one still writes an empty line.
        clickButton(next, QStringLiteral("Password"));
        // "Don't compress ..." ticked with an empty list writes an empty line 5.
        control<QLineEdit>(next, QStringLiteral("StoreText"))->clear();
        // A log file chosen while "Interactive" is selected is not written.
        control<QLineEdit>(next, QStringLiteral("LogText"))->setText(QStringLiteral("/tmp/x.txt"));
        clickButton(next, QStringLiteral("Apply"));
        QCOMPARE(readBytes(path()), crlfLines(withLine(kDefaults, 5, QString())));
    }
}

void ZipPrefsTest::cancelAfterApplyKeepsWhatApplyWrote()
{
    TZip w(path());
    // Shown so that the isVisible() checks after Apply and Cancel mean something.
    w.show();
    control<QSlider>(w, QStringLiteral("Rate"))->setValue(7);
    clickButton(w, QStringLiteral("Apply"));
    QVERIFY(w.isVisible()); // "Apply" keeps the dialog open
    control<QSlider>(w, QStringLiteral("Rate"))->setValue(1);
    // Cancel neither writes the later value 1 nor undoes what Apply already wrote.
    clickButton(w, QStringLiteral("Cancel"));
    QVERIFY(!w.isVisible());
    QCOMPARE(w.result(), int(QDialog::Rejected));
    // The file still holds the 7 from Apply.
    QCOMPARE(readBytes(path()), crlfLines(withLine(kDefaults, 2, QStringLiteral("7"))));
}

void ZipPrefsTest::okWritesAndEnds()
{
    TZip w(path());
    w.show();
    clickButton(w, QStringLiteral("Mangle"));
    clickButton(w, QStringLiteral("OK"));
    QVERIFY(!w.isVisible());
    // OK writes the file and accepts the dialog in one step.
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(readBytes(path()), crlfLines(withLine(kDefaults, 9, QStringLiteral("TRUE"))));
}

void ZipPrefsTest::writeFailureShowsTheErrorAndOkStaysOpen()
{
    // The parent folder does not exist, so reading sees a missing file while writing fails.
    const QString unwritable = m_dir->filePath(QStringLiteral("no such folder/hbpacker.hbs"));
    hb::test::BoxRecorder boxes;
    TZip w(unwritable);
    w.show();
    QVERIFY(boxes.boxes.empty()); // a missing file is no error
    clickButton(w, QStringLiteral("OK"));
    // After a failed write, OK leaves the dialog open instead of accepting it.
    QVERIFY(w.isVisible());
    QCOMPARE(boxes.boxes.size(), size_t(1));
    const auto &box = boxes.boxes.front();
    QCOMPARE(box.caption, QStringLiteral("Orvanta Zip Setup"));
    QCOMPARE(box.icon, hb::platform::MsgIcon::Error);
    // The box names the path that could not be written; on failure the box text is printed.
    QVERIFY2(box.text.contains(unwritable), qPrintable(box.text));
    clickButton(w, QStringLiteral("Apply"));
    // Every failed write raises its own box, Apply included, and the dialog stays open.
    QCOMPARE(boxes.boxes.size(), size_t(2));
    QVERIFY(w.isVisible());
}

void ZipPrefsTest::badNumberKeepsWhatWasReadBeforeIt()
{
    QStringList file = kDefaults;
    file[0] = QStringLiteral("3");
    file[1] = QStringLiteral("8");
    file[2] = QStringLiteral("x");
    // Lines after the bad one are never read, so this text must not reach the form.
    file[3] = QStringLiteral("never read");
    QVERIFY(writeBytes(path(), crlfLines(file)));
    hb::test::BoxRecorder boxes;
    TZip w(path());
    QCOMPARE(boxes.boxes.size(), size_t(1));
    QCOMPARE(boxes.boxes.front().caption, QStringLiteral("Orvanta Zip Setup"));
    QCOMPARE(boxes.boxes.front().icon, hb::platform::MsgIcon::Error);
    ZipPrefsForm expected;
    // Values read before the bad line are kept: "3" on the first line maps to action 1, and 8 is
    // taken as the rate. Every other field keeps its default.
    expected.action = 1;
    expected.rate = 8;
    QCOMPARE(w.form(), expected);

    // A file that cannot be opened shows the defaults after the box.
    boxes.boxes.clear();
    // A folder cannot be opened as a file, so reading fails with one box and the form keeps all
    // defaults.
    TZip folder(m_dir->path());
    QCOMPARE(boxes.boxes.size(), size_t(1));
    QCOMPARE(folder.form(), ZipPrefsForm{});
}

void ZipPrefsTest::timerEnablesDependentControls_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QStringList>("dependents");
    QTest::addColumn<bool>("offAtStart");
    QTest::newRow("password") << QStringLiteral("Password")
                              << QStringList{QStringLiteral("PassText")} << true;
    QTest::newRow("log") << QStringLiteral("Log")
                         << QStringList{QStringLiteral("LogText"), QStringLiteral("LogBrowse")}
                         << true;
    QTest::newRow("store") << QStringLiteral("Store") << QStringList{QStringLiteral("StoreText")}
                           << false;
    QTest::newRow("path") << QStringLiteral("Path") << QStringList{QStringLiteral("RelPath")}
                          << true;
    QTest::newRow("wipe") << QStringLiteral("wipe")
                          << QStringList{QStringLiteral("folder"), QStringLiteral("syshide")}
                          << true;
}

void ZipPrefsTest::timerEnablesDependentControls()
{
    QFETCH(QString, driver);
    QFETCH(QStringList, dependents);
    QFETCH(bool, offAtStart);
    TZip w(path());
    // The timer runs every 100 ms from construction. The tests call updateEnabledStates() directly
    // to stand for one tick instead of waiting.
    QCOMPARE(w.enablingTimer()->interval(), 100);
    QVERIFY(w.enablingTimer()->isActive());
    for (const QString &d : dependents)
        QCOMPARE(control<QWidget>(w, d)->isEnabled(), !offAtStart);
    clickButton(w, driver);
    w.updateEnabledStates(); // one tick of the timer
    for (const QString &d : dependents)
        QCOMPARE(control<QWidget>(w, d)->isEnabled(), offAtStart);
    // Disabled controls keep their contents.
    if (driver == QStringLiteral("Store")) {
        QCOMPARE(control<QLineEdit>(w, QStringLiteral("StoreText"))->text(),
                 QStringLiteral(".ZIP;.CAB"));
    }
}

void ZipPrefsTest::logFileDialogFillsTheEdit()
{
    TZip w(path());
    clickButton(w, QStringLiteral("Log"));
    // LogBrowse is disabled until a tick follows the click on "Log".
    w.updateEnabledStates();
    QString answer = QStringLiteral("/home/u/zip log.txt");
    std::vector<hb::platform::FileDialogRequest> dialogs;
    // The handler stands in for the platform file dialog. It reports acceptance only while answer
    // is non-empty, and it returns the handler it replaced.
    const auto previous = hb::platform::setFileDialogHandler(
        [&](const hb::platform::FileDialogRequest &r) {
            dialogs.push_back(r);
            return hb::platform::FileDialogAnswer{!answer.isEmpty(), {answer}};
        });
    clickButton(w, QStringLiteral("LogBrowse"));
    QCOMPARE(control<QLineEdit>(w, QStringLiteral("LogText"))->text(), answer);
    answer.clear(); // the dialog cancelled: the edit keeps its text
    clickButton(w, QStringLiteral("LogBrowse"));
    // Restored before any QCOMPARE, because a failing compare returns early and would leave the
    // handler referring to locals that are about to go out of scope.
    hb::platform::setFileDialogHandler(previous);
    QCOMPARE(dialogs.size(), size_t(2));
    QCOMPARE(dialogs[0].kind, hb::platform::FileDialogKind::SaveFile);
    QCOMPARE(dialogs[0].caption, QStringLiteral("Save Log File As:"));
    QCOMPARE(dialogs[0].defaultSuffix, QStringLiteral("txt"));
    // The second dialog starts from the path currently in the edit.
    QCOMPARE(dialogs[1].folder, QStringLiteral("/home/u/zip log.txt")); // where it stands
    QCOMPARE(control<QLineEdit>(w, QStringLiteral("LogText"))->text(),
             QStringLiteral("/home/u/zip log.txt"));
    clickButton(w, QStringLiteral("Apply"));
    QCOMPARE(readBytes(path()),
             crlfLines(withLine(kDefaults, 16, QStringLiteral("/home/u/zip log.txt"))));
}

void ZipPrefsTest::barButtonsShowTheirPages()
{
    TZip w(path());
    QCOMPARE(w.currentPage(), 0);
    // Each bar button's object name is "bar" followed by its text; the current page follows the
    // button's position in the bar.
    clickButton(w, QStringLiteral("barSpan"));
    QCOMPARE(w.currentPage(), 2);
    clickButton(w, QStringLiteral("barSwitches"));
    QCOMPARE(w.currentPage(), 1);
    clickButton(w, QStringLiteral("barGeneral"));
    QCOMPARE(w.currentPage(), 0);
}

// QTEST_MAIN provides main(). The moc include is needed because the Q_OBJECT class is defined in
// this .cpp file.
QTEST_MAIN(ZipPrefsTest)
#include "zipprefs_test.moc"
