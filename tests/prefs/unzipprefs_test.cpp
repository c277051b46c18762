// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefs/frame/outlookbar.h"
#include "prefs/unpackcfg/tunzip.h"
#include "tests/support/dialogtest.h"
#include "tests/support/testinstall.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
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

// The 9 lines an editor writes for a file that did not exist.
const QStringList kDefaults{QStringLiteral("1"),     QStringLiteral("2"), QStringLiteral("TRUE"),
                            QStringLiteral("3"),     QString(),           QStringLiteral("TRUE"),
                            QStringLiteral("FALSE"), QStringLiteral("$"), QString()};


} // namespace

// Each private slot is one test. init() runs before every one, so each test gets a fresh temporary
// folder, and a settings file written by one test never reaches another.
class UnzipPrefsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every test function starts with a folder of its own.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void windowFrame();
    void missingFileShowsDefaultsAndApplyCreatesThem();
    void roundTripOfEveryControl();
    void openingMapsEachLine_data();
    void openingMapsEachLine();
    void newFolderOptionAndItsSuffix();
    void uncheckedPasswordIsNotWritten();
    void cancelAfterApplyKeepsWhatApplyWrote();
    void writeFailureShowsTheErrorAndOkStaysOpen();
    void badNumberKeepsWhatWasReadBeforeIt();
    void timerEnablesDependentControls();

private:
    // The file does not exist until a test writes it or presses Apply; that is the missing-file
    // case.
    QString path() const { return m_dir->filePath(QStringLiteral("hbunpacker.hbs")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void UnzipPrefsTest::windowFrame()
{
    TUnzip w(path());
    QCOMPARE(w.objectName(), QStringLiteral("TUnzip"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Orvanta Unzip Preferences"));
    // The window has a fixed size and no close button. Clicking the bar's Overwrite button selects
    // page index 2, the third of the bar's three pages.
    QCOMPARE(w.size(), QSize(417, 279));
    QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(w.bar()->pageTitle(), QStringLiteral("Unzip Settings"));
    QCOMPARE(w.bar()->count(), 3);
    QCOMPARE(w.bar()->button(2)->text(), QStringLiteral("Overwrite"));
    QCOMPARE(control<QComboBox>(w, QStringLiteral("Action"))->itemText(1),
             QStringLiteral("Add to Existing Files"));
    clickButton(w, QStringLiteral("barOverwrite"));
    QCOMPARE(w.currentPage(), 2);
}

void UnzipPrefsTest::missingFileShowsDefaultsAndApplyCreatesThem()
{
    hb::test::BoxRecorder boxes;
    TUnzip w(path());
    // A missing file raises no box. The form equals a default-constructed one, and Apply writes
    // the nine default lines with CRLF endings.
    QVERIFY(boxes.boxes.empty());
    QCOMPARE(control<QComboBox>(w, QStringLiteral("Action"))->currentText(),
             QStringLiteral("Extract All Files"));
    QCOMPARE(control<QComboBox>(w, QStringLiteral("Priority"))->currentText(),
             QStringLiteral("Normal"));
    QVERIFY(control<QRadioButton>(w, QStringLiteral("Ask"))->isChecked());
    QCOMPARE(w.form(), UnzipPrefsForm{});
    clickButton(w, QStringLiteral("Apply"));
    QCOMPARE(readBytes(path()), crlfLines(kDefaults));
    // The installation ships exactly this file, so engines work before an editor was opened.
    QCOMPARE(readBytes(hb::test::buildInstallationFolder() +
                       QStringLiteral("ExecutableEngine/hbunpacker.hbs")),
             readBytes(path()));
}

void UnzipPrefsTest::roundTripOfEveryControl()
{
    const QStringList file{
        QStringLiteral("2"),    QStringLiteral("3"),         QStringLiteral("FALSE"),
        QStringLiteral("6"),    QStringLiteral("pw"),        QStringLiteral("FALSE"),
        QStringLiteral("TRUE"), QStringLiteral("_unzipped"), QStringLiteral("/tmp/u.log")};
    QVERIFY(writeBytes(path(), crlfLines(file)));
    TUnzip w(path());
    QCOMPARE(control<QComboBox>(w, QStringLiteral("Action"))->currentIndex(), 1);
    QVERIFY(control<QRadioButton>(w, QStringLiteral("Always"))->isChecked());
    QVERIFY(control<QCheckBox>(w, QStringLiteral("ZipFolder"))->isChecked());
    QCOMPARE(control<QLineEdit>(w, QStringLiteral("ZipFolderText"))->text(),
             QStringLiteral("_unzipped"));
    clickButton(w, QStringLiteral("Apply"));
    QCOMPARE(readBytes(path()), crlfLines(file));

    control<QComboBox>(w, QStringLiteral("Action"))->setCurrentIndex(2);
    control<QComboBox>(w, QStringLiteral("Priority"))->setCurrentIndex(0);
    clickButton(w, QStringLiteral("Never"));
    for (const char *name : {"ReadOnly", "Path", "Mangle"})
        clickButton(w, QString::fromLatin1(name));
    control<QLineEdit>(w, QStringLiteral("PassText"))->setText(QStringLiteral("other pw"));
    control<QLineEdit>(w, QStringLiteral("ZipFolderText"))->setText(QStringLiteral(" (x)"));
    control<QLineEdit>(w, QStringLiteral("LogText"))->setText(QStringLiteral("/tmp/v.log"));
    clickButton(w, QStringLiteral("Apply"));
    const QStringList expected{
        QStringLiteral("3"),     QStringLiteral("1"),        QStringLiteral("TRUE"),
        QStringLiteral("0"),     QStringLiteral("other pw"), QStringLiteral("TRUE"),
        QStringLiteral("FALSE"), QStringLiteral(" (x)"),     QStringLiteral("/tmp/v.log")};
    QCOMPARE(readBytes(path()), crlfLines(expected));
    TUnzip again(path());
    // Reopening the written file must yield the same settings as the window that wrote it.
    QVERIFY(unzipSettingsFromForm(again.form()) == unzipSettingsFromForm(w.form()));
}

void UnzipPrefsTest::openingMapsEachLine_data()
{
    QTest::addColumn<QStringList>("file");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QVariant>("shown");
    QTest::addColumn<QStringList>("applied");
    const QStringList d = kDefaults;
    const auto row = [](const char *name, const QStringList &file, const char *ctl,
                        const QVariant &shown, const QStringList &applied) {
        QTest::newRow(name) << file << QString::fromLatin1(ctl) << shown << applied;
    };
    row("action 3", withLine(d, 1, QStringLiteral("3")), "Action", 2, withLine(d, 1, QStringLiteral("3")));
    // Outside 1..3 the list has no selection and "Apply" writes 0.
    row("action 4", withLine(d, 1, QStringLiteral("4")), "Action", -1, withLine(d, 1, QStringLiteral("0")));
    row("action 0", withLine(d, 1, QStringLiteral("0")), "Action", -1, withLine(d, 1, QStringLiteral("0")));
    // Overwrite "1" checks Never. The default "2" is Ask, and "3" is Always.
    row("overwrite 1", withLine(d, 2, QStringLiteral("1")), "Never", true,
        withLine(d, 2, QStringLiteral("1")));
    // An unknown overwrite value leaves Ask checked, so Apply writes the default "2".
    row("overwrite 7 keeps Ask", withLine(d, 2, QStringLiteral("7")), "Ask", true, d);
    // Only the exact text "TRUE" checks a box, so lowercase "true" opens unchecked and is written
    // back as FALSE.
    row("read-only true", withLine(d, 3, QStringLiteral("true")), "ReadOnly", false,
        withLine(d, 3, QStringLiteral("FALSE")));
    // Priority 9 shows no selection, yet Apply writes the default "3", while an action with no
    // selection is written as "0".
    row("priority 9", withLine(d, 4, QStringLiteral("9")), "Priority", -1, d);
    row("priority 6", withLine(d, 4, QStringLiteral("6")), "Priority", 6,
        withLine(d, 4, QStringLiteral("6")));
    // Any nonempty password line, even a single space, checks Password and is written back
    // unchanged.
    row("password", withLine(d, 5, QStringLiteral(" ")), "Password", true,
        withLine(d, 5, QStringLiteral(" ")));
    row("suffix $", d, "ZipFolder", false, d);
    row("empty suffix", withLine(d, 8, QString()), "ZipFolder", true, withLine(d, 8, QString()));
    row("log", withLine(d, 9, QStringLiteral("/l")), "Log", true, withLine(d, 9, QStringLiteral("/l")));
}

void UnzipPrefsTest::openingMapsEachLine()
{
    QFETCH(QStringList, file);
    QFETCH(QString, control);
    QFETCH(QVariant, shown);
    QFETCH(QStringList, applied);
    QVERIFY(writeBytes(path(), crlfLines(file)));
    hb::test::BoxRecorder boxes;
    TUnzip w(path());
    QVERIFY(boxes.boxes.empty());
    QWidget *c = hb::test::control<QWidget>(w, control);
    QVERIFY(c);
    // A combo box is checked by its current index, and any other control by its checked state. No
    // row may raise a box, not even the out-of-range ones.
    if (auto *combo = qobject_cast<QComboBox *>(c))
        QCOMPARE(combo->currentIndex(), shown.toInt());
    else
        QCOMPARE(qobject_cast<QAbstractButton *>(c)->isChecked(), shown.toBool());
    clickButton(w, QStringLiteral("Apply"));
    QCOMPARE(readBytes(path()), crlfLines(applied));
}

void UnzipPrefsTest::newFolderOptionAndItsSuffix()
{
    TUnzip w(path());
    auto *suffix = control<QLineEdit>(w, QStringLiteral("ZipFolderText"));
    // "$" opens with the option off and an empty suffix.
    QVERIFY(!control<QCheckBox>(w, QStringLiteral("ZipFolder"))->isChecked());
    QVERIFY(suffix->text().isEmpty());
    // A suffix typed while the option is off is not written.
    suffix->setText(QStringLiteral("-files"));
    clickButton(w, QStringLiteral("Apply"));
    QCOMPARE(readBytes(path()), crlfLines(kDefaults));
    // Ticked without a suffix: an empty line 8, new folders with no suffix.
    suffix->clear();
    clickButton(w, QStringLiteral("ZipFolder"));
    clickButton(w, QStringLiteral("Apply"));
    QCOMPARE(readBytes(path()), crlfLines(withLine(kDefaults, 8, QString())));
    TUnzip again(path());
    QVERIFY(control<QCheckBox>(again, QStringLiteral("ZipFolder"))->isChecked());
}

void UnzipPrefsTest::uncheckedPasswordIsNotWritten()
{
    QVERIFY(writeBytes(path(), crlfLines(withLine(kDefaults, 5, QStringLiteral("pw")))));
    TUnzip w(path());
    clickButton(w, QStringLiteral("Password"));
    clickButton(w, QStringLiteral("Apply"));
    QCOMPARE(readBytes(path()), crlfLines(kDefaults));
}

void UnzipPrefsTest::cancelAfterApplyKeepsWhatApplyWrote()
{
    TUnzip w(path());
    w.show();
    clickButton(w, QStringLiteral("Always"));
    clickButton(w, QStringLiteral("Apply"));
    clickButton(w, QStringLiteral("Never"));
    clickButton(w, QStringLiteral("Cancel"));
    QVERIFY(!w.isVisible());
    // Cancel hides the window without writing, so the file keeps Always ("3") from Apply and not
    // the later Never.
    QCOMPARE(readBytes(path()), crlfLines(withLine(kDefaults, 2, QStringLiteral("3"))));
}

void UnzipPrefsTest::writeFailureShowsTheErrorAndOkStaysOpen()
{
    hb::test::BoxRecorder boxes;
    // The folder "missing" does not exist, so writing fails. OK then shows one error box with the
    // setup caption and leaves the window open.
    TUnzip w(m_dir->filePath(QStringLiteral("missing/hbunpacker.hbs")));
    w.show();
    clickButton(w, QStringLiteral("OK"));
    QVERIFY(w.isVisible());
    QCOMPARE(boxes.boxes.size(), size_t(1));
    QCOMPARE(boxes.boxes.front().caption, QStringLiteral("Orvanta Unzip Setup"));
    QCOMPARE(boxes.boxes.front().icon, hb::platform::MsgIcon::Error);
}

void UnzipPrefsTest::badNumberKeepsWhatWasReadBeforeIt()
{
    // The fourth line is not a number, and the file ends after six lines. One box reports the bad
    // line.
    QVERIFY(writeBytes(path(), "3\r\n1\r\nFALSE\r\nfast\r\npw\r\nFALSE\r\n"));
    hb::test::BoxRecorder boxes;
    TUnzip w(path());
    QCOMPARE(boxes.boxes.size(), size_t(1));
    UnzipPrefsForm expected;
    expected.action = 2;
    expected.overwrite = UnzipPrefsForm::Never;
    expected.readOnly = false;
    QCOMPARE(w.form(), expected);
}

void UnzipPrefsTest::timerEnablesDependentControls()
{
    TUnzip w(path());
    // The dependent controls start disabled. updateEnabledStates is called directly instead of
    // waiting for the 100 ms timer, and it enables each control once its box is ticked.
    QCOMPARE(w.enablingTimer()->interval(), 100);
    const QStringList dependents{QStringLiteral("ZipFolderText"), QStringLiteral("PassText"),
                                 QStringLiteral("LogText"), QStringLiteral("LogBrowse")};
    for (const QString &d : dependents)
        QVERIFY(!control<QWidget>(w, d)->isEnabled());
    clickButton(w, QStringLiteral("ZipFolder"));
    clickButton(w, QStringLiteral("Password"));
    clickButton(w, QStringLiteral("Log"));
    w.updateEnabledStates();
    for (const QString &d : dependents)
        QVERIFY(control<QWidget>(w, d)->isEnabled());
}

// QTEST_MAIN creates the application and runs the slots. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(UnzipPrefsTest)
#include "unzipprefs_test.moc"
