// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefs/unpackcfg/tunzip.h"

#include "common/settingsfile.h"
#include "prefs/frame/controls.h"
#include "prefs/frame/logging.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace hb::prefs {

// The pages are built before load() because setForm dereferences every control pointer, and these
// stay null until their page builder has run.
TUnzip::TUnzip(const QString &settingsPath, QWidget *parent)
    : PrefsDialog(QStringLiteral("TUnzip"), QStringLiteral("Orvanta Unzip Preferences"),
                  QStringLiteral("Orvanta Unzip Setup"), QStringLiteral("Unzip Settings"),
                  settingsPath, parent)
{
    buildGeneralPage(addPage(QStringLiteral("General"), QStringLiteral(":/prefs/general.png")));
    buildSwitchesPage(addPage(QStringLiteral("Switches"), QStringLiteral(":/prefs/switches.png")));
    buildOverwritePage(
        addPage(QStringLiteral("Overwrite"), QStringLiteral(":/prefs/overwrite.png")));
    load();
    // This runs once here so the dependent edits already match the loaded values when the window
    // first shows.
    updateEnabledStates();
}

void TUnzip::buildGeneralPage(QWidget *page)
{
    // The list order is the value order: unzipSettingsFromForm writes index + 1. For example,
    // "Bring Existing Files Up to Date" at index 2 writes 3.
    m_action =
        makeList({QStringLiteral("Extract All Files"), QStringLiteral("Add to Existing Files"),
                  QStringLiteral("Bring Existing Files Up to Date")},
                 QStringLiteral("Action"), page);
    // Priority indexes 0..6 are stored unchanged as the priority value.
    m_priority = makeList(priorityNames(), QStringLiteral("Priority"), page);
    const UserModeControls mode = makeUserMode(page);
    m_interactive = mode.interactive;
    m_log = mode.log;
    m_logText = mode.logText;
    m_logBrowse = mode.browse;
    // The lambda captures this, so the browse result lands in the same log edit whose enabling
    // follows the "Save progress to log file:" button.
    connect(m_logBrowse, &QPushButton::clicked, this, [this] { chooseLogFile(m_logText); });

    // Labels sit in column 0, and column 1 takes the spare width so both lists stretch together.
    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(6);
    grid->addWidget(new QLabel(QStringLiteral("Choose Action:"), page), 0, 0);
    grid->addWidget(m_action, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Select Priority:"), page), 1, 0);
    grid->addWidget(m_priority, 1, 1);
    grid->setColumnStretch(1, 1);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->setSpacing(8);
    layout->addLayout(grid);
    layout->addWidget(mode.box);
    layout->addStretch(1);
}

void TUnzip::buildSwitchesPage(QWidget *page)
{
    m_password =
        makeCheckBox(QStringLiteral("Decrypt with password:"), QStringLiteral("Password"), page);
    m_passText = makeEdit(QStringLiteral("PassText"), page);
    m_zipFolder = makeCheckBox(QStringLiteral("Unzip into new folders bearing zip names"),
                               QStringLiteral("ZipFolder"), page);
    m_zipFolderText = makeEdit(QStringLiteral("ZipFolderText"), page);
    m_path = makeCheckBox(QStringLiteral("Preserve folder names"), QStringLiteral("Path"), page);
    m_mangle =
        makeCheckBox(QStringLiteral("DOSify long file names"), QStringLiteral("Mangle"), page);

    // The suffix edit shares a row with its label, indented 18 px under the "Unzip into new
    // folders" box it depends on.
    auto *suffixRow = new QHBoxLayout;
    suffixRow->setContentsMargins(18, 0, 0, 0);
    suffixRow->addWidget(new QLabel(QStringLiteral("Suffix for new folders:"), page));
    suffixRow->addWidget(m_zipFolderText, 1);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_password);
    layout->addWidget(indented(m_passText));
    layout->addSpacing(6);
    layout->addWidget(m_zipFolder);
    layout->addLayout(suffixRow);
    layout->addSpacing(6);
    layout->addWidget(m_path);
    layout->addWidget(m_mangle);
    layout->addStretch(1);
}

// All three overwrite buttons have the group box as parent, which makes Qt's radio buttons
// mutually exclusive among themselves. The read-only box lies outside the group and is independent
// of the choice.
void TUnzip::buildOverwritePage(QWidget *page)
{
    auto *box = new QGroupBox(QStringLiteral("Overwrite settings:"), page);
    m_always = makeRadio(QStringLiteral("Always overwrite"), QStringLiteral("Always"), box);
    m_ask =
        makeRadio(QStringLiteral("Ask (and rename) before overwrite"), QStringLiteral("Ask"), box);
    m_never = makeRadio(QStringLiteral("Never overwrite"), QStringLiteral("Never"), box);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(6, 4, 6, 4);
    boxLayout->addWidget(m_always);
    boxLayout->addWidget(m_ask);
    boxLayout->addWidget(m_never);
    m_readOnly =
        makeCheckBox(QStringLiteral("Overwrite read-only files"), QStringLiteral("ReadOnly"), page);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(box);
    layout->addWidget(m_readOnly);
    layout->addStretch(1);
}

// A missing file is not read at all, so the default DecompressionSettings pass through the same
// mapping and show the defaults.
void TUnzip::load()
{
    common::DecompressionSettings settings;
    if (QFileInfo::exists(settingsPath())) {
        common::SettingsError error;
        // On an input error the values read before it are kept and the rest stay defaults.
        if (!common::readDecompressionSettings(settingsPath(), &settings, &error)) {
            // After a read failure the error is logged and shown, and the window still opens with
            // whatever was read.
            qCWarning(lcPrefs) << "cannot read" << settingsPath() << error.text();
            common::showSettingsError(programTitle(), error);
        }
    }
    setForm(unzipFormFromSettings(settings));
}

// Each control is read back into plain values; unzipSettingsFromForm and unzipEnabling work only
// on this form.
UnzipPrefsForm TUnzip::form() const
{
    UnzipPrefsForm f;
    // With no selection, currentIndex() is -1, which equals kNoSelection.
    f.action = m_action->currentIndex();
    f.priority = m_priority->currentIndex();
    f.log = m_log->isChecked();
    f.logText = m_logText->text();
    f.password = m_password->isChecked();
    f.passText = m_passText->text();
    f.zipFolder = m_zipFolder->isChecked();
    f.zipFolderText = m_zipFolderText->text();
    f.path = m_path->isChecked();
    f.mangle = m_mangle->isChecked();
    // Ask is the fallback: any state with neither "Always" nor "Never" checked yields Ask.
    f.overwrite = m_always->isChecked()  ? UnzipPrefsForm::Always
                  : m_never->isChecked() ? UnzipPrefsForm::Never
                                         : UnzipPrefsForm::Ask;
    f.readOnly = m_readOnly->isChecked();
    return f;
}

void TUnzip::setForm(const UnzipPrefsForm &f)
{
    // An index of -1 (kNoSelection) leaves the list with no current entry.
    m_action->setCurrentIndex(f.action);
    m_priority->setCurrentIndex(f.priority);
    (f.log ? m_log : m_interactive)->setChecked(true);
    m_logText->setText(f.logText);
    m_password->setChecked(f.password);
    m_passText->setText(f.passText);
    m_zipFolder->setChecked(f.zipFolder);
    m_zipFolderText->setText(f.zipFolderText);
    m_path->setChecked(f.path);
    m_mangle->setChecked(f.mangle);
    // Any value other than Always or Never selects the Ask button, matching how form() reads the
    // buttons back.
    QRadioButton *overwrite = f.overwrite == UnzipPrefsForm::Always  ? m_always
                              : f.overwrite == UnzipPrefsForm::Never ? m_never
                                                                     : m_ask;
    overwrite->setChecked(true);
    m_readOnly->setChecked(f.readOnly);
}

// The states come from the current controls through form(), so they follow unsaved edits. The
// browse button is enabled together with the log edit.
void TUnzip::updateEnabledStates()
{
    const UnzipPrefsEnabling e = unzipEnabling(form());
    m_zipFolderText->setEnabled(e.zipFolderText);
    m_passText->setEnabled(e.passText);
    m_logText->setEnabled(e.logText);
    m_logBrowse->setEnabled(e.logText);
}

// The form is mapped to the 9 values and written. A failure is logged and shown, and false tells
// the caller the file was not written.
bool TUnzip::writeSettings()
{
    common::SettingsError error;
    if (common::writeDecompressionSettings(settingsPath(), unzipSettingsFromForm(form()), &error))
        return true;
    qCWarning(lcPrefs) << "cannot write" << settingsPath() << error.text();
    common::showSettingsError(programTitle(), error);
    return false;
}

} // namespace hb::prefs
