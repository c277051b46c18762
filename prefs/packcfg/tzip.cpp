// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefs/packcfg/tzip.h"

#include "common/settingsfile.h"
#include "prefs/frame/controls.h"
#include "prefs/frame/logging.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace hb::prefs {

// TZip is the compression editor, with three pages whose controls map one to one onto the fields
// of a ZipPrefsForm. load() reads the settings file into a CompressionSettings, converts it with
// zipFormFromSettings and fills the controls through setForm. form() reads the controls back, and
// writeSettings passes that form through zipSettingsFromForm to writeCompressionSettings. The
// enabling rules live in zipEnabling and are applied on each timer tick.
TZip::TZip(const QString &settingsPath, QWidget *parent)
    : PrefsDialog(QStringLiteral("TZip"), QStringLiteral("Orvanta Zip Preferences"),
                  QStringLiteral("Orvanta Zip Setup"), QStringLiteral("Zip Settings"), settingsPath,
                  parent)
{
    // The order of these calls fixes the indexes: General is page 0, Switches 1 and Span 2.
    buildGeneralPage(addPage(QStringLiteral("General"), QStringLiteral(":/prefs/general.png")));
    buildSwitchesPage(addPage(QStringLiteral("Switches"), QStringLiteral(":/prefs/switches.png")));
    buildSpanPage(addPage(QStringLiteral("Span"), QStringLiteral(":/prefs/span.png")));
    // The enabling states are computed from the loaded values, so load() must come first; this
    // call makes the first paint correct before any timer tick.
    load();
    updateEnabledStates();
}

void TZip::buildGeneralPage(QWidget *page)
{
    // The stored action is the item index: 0 creates, 1 adds and 2 brings up to date.
    m_action = makeList({QStringLiteral("Create New Zip"), QStringLiteral("Add to Existing Zip"),
                         QStringLiteral("Bring Existing Zip Up to Date")},
                        QStringLiteral("Action"), page);
    m_rate = new QSlider(Qt::Horizontal, page);
    m_rate->setObjectName(QStringLiteral("Rate"));
    // With the range set to 1 through 9 and both steps set to 1, each key press or groove click
    // moves the rate by one level.
    m_rate->setRange(1, 9);
    m_rate->setSingleStep(1);
    m_rate->setPageStep(1);
    m_rate->setTickInterval(1);
    m_rate->setTickPosition(QSlider::TicksBelow);
    m_priority = makeList(priorityNames(), QStringLiteral("Priority"), page);
    const UserModeControls mode = makeUserMode(page);
    m_interactive = mode.interactive;
    m_log = mode.log;
    m_logText = mode.logText;
    m_logBrowse = mode.browse;
    // makeUserMode leaves the browse button unconnected, so the button is wired here to this
    // dialog's save dialog.
    connect(m_logBrowse, &QPushButton::clicked, this, [this] { chooseLogFile(m_logText); });

    auto *rateCaption = new QLabel(QStringLiteral("(Faster...Tighter)"), page);
    rateCaption->setObjectName(QStringLiteral("RateCaption"));
    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(4);
    grid->addWidget(new QLabel(QStringLiteral("Choose Action:"), page), 0, 0);
    grid->addWidget(m_action, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Compression Kind:"), page), 1, 0);
    grid->addWidget(rateCaption, 1, 1, Qt::AlignHCenter);
    grid->addWidget(m_rate, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Select Priority:"), page), 3, 0);
    grid->addWidget(m_priority, 3, 1);
    // Only the control column grows, so the labels keep their natural width.
    grid->setColumnStretch(1, 1);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->addLayout(grid);
    layout->addWidget(mode.box);
    layout->addStretch(1);
}

void TZip::buildSwitchesPage(QWidget *page)
{
    m_password =
        makeCheckBox(QStringLiteral("Encrypt with password:"), QStringLiteral("Password"), page);
    m_passText = makeEdit(QStringLiteral("PassText"), page);
    m_store = makeCheckBox(QStringLiteral("Don't compress files with extension(s):"),
                           QStringLiteral("Store"), page);
    m_storeText = makeEdit(QStringLiteral("StoreText"), page);
    m_path = makeCheckBox(QStringLiteral("Store folder information"), QStringLiteral("Path"), page);
    m_relPath = makeCheckBox(QStringLiteral("Store only relative information"),
                             QStringLiteral("RelPath"), page);
    m_grow = makeCheckBox(QStringLiteral("Grow existing zip file (faster but riskier)"),
                          QStringLiteral("Grow"), page);
    m_mangle =
        makeCheckBox(QStringLiteral("DOSify long file names"), QStringLiteral("Mangle"), page);
    m_move = makeCheckBox(QStringLiteral("Delete original files after compression"),
                          QStringLiteral("Move"), page);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_password);
    // The holder built by indented() replaces the edit in this layout, so the edit is not added
    // again on its own.
    layout->addWidget(indented(m_passText));
    layout->addWidget(m_store);
    layout->addWidget(indented(m_storeText));
    layout->addSpacing(4);
    layout->addWidget(m_path);
    layout->addWidget(indented(m_relPath));
    layout->addWidget(m_grow);
    layout->addWidget(m_mangle);
    layout->addWidget(m_move);
    layout->addStretch(1);
}

void TZip::buildSpanPage(QWidget *page)
{
    m_span =
        makeCheckBox(QStringLiteral("Enable span onto target media"), QStringLiteral("Span"), page);
    auto *settingsBox = new QGroupBox(QStringLiteral("Span settings:"), page);
    m_nonstandard = makeCheckBox(QStringLiteral("Improve decompression speed"),
                                 QStringLiteral("nonstandard"), settingsBox);
    auto *settingsLayout = new QVBoxLayout(settingsBox);
    settingsLayout->setContentsMargins(6, 2, 6, 2);
    settingsLayout->addWidget(m_nonstandard);

    auto *mediaBox = new QGroupBox(QStringLiteral("Prepare target media:"), page);
    // The three radio buttons share mediaBox as their parent, so Qt's auto-exclusivity lets only
    // one of them be checked.
    m_asis =
        makeRadio(QStringLiteral("Leave target media as-is"), QStringLiteral("asis"), mediaBox);
    m_format = makeRadio(QStringLiteral("Format target media"), QStringLiteral("format"), mediaBox);
    m_wipe = makeRadio(QStringLiteral("Erase all files on target media"), QStringLiteral("wipe"),
                       mediaBox);
    // These two options depend on the "Erase all files" choice; updateEnabledStates turns them on
    // and off together.
    m_folder =
        makeCheckBox(QStringLiteral("Erase all subfolders"), QStringLiteral("folder"), mediaBox);
    m_syshide = makeCheckBox(QStringLiteral("Erase all system and hidden files"),
                             QStringLiteral("syshide"), mediaBox);
    auto *mediaLayout = new QVBoxLayout(mediaBox);
    mediaLayout->setContentsMargins(6, 2, 6, 2);
    mediaLayout->setSpacing(1);
    mediaLayout->addWidget(m_asis);
    mediaLayout->addWidget(m_format);
    mediaLayout->addWidget(m_wipe);
    mediaLayout->addWidget(indented(m_folder));
    mediaLayout->addWidget(indented(m_syshide));

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_span);
    layout->addWidget(settingsBox);
    layout->addWidget(mediaBox);
    layout->addStretch(1);
}

void TZip::load()
{
    common::CompressionSettings settings;
    // A missing file is not an error: the defaults of CompressionSettings are shown, with no box.
    if (QFileInfo::exists(settingsPath())) {
        common::SettingsError error;
        // On an input error the values read before it are kept and the rest stay defaults.
        if (!common::readCompressionSettings(settingsPath(), &settings, &error)) {
            qCWarning(lcPrefs) << "cannot read" << settingsPath() << error.text();
            // Loading still goes on after the box, with the partly read settings.
            common::showSettingsError(programTitle(), error);
        }
    }
    // The form always comes from CompressionSettings, whether the values were read from the file
    // or are the defaults.
    setForm(zipFormFromSettings(settings));
}

ZipPrefsForm TZip::form() const
{
    ZipPrefsForm f;
    f.action = m_action->currentIndex();
    f.rate = m_rate->value();
    f.priority = m_priority->currentIndex();
    f.log = m_log->isChecked();
    f.logText = m_logText->text();
    f.password = m_password->isChecked();
    f.passText = m_passText->text();
    f.store = m_store->isChecked();
    f.storeText = m_storeText->text();
    f.path = m_path->isChecked();
    f.relPath = m_relPath->isChecked();
    f.grow = m_grow->isChecked();
    f.mangle = m_mangle->isChecked();
    f.move = m_move->isChecked();
    f.span = m_span->isChecked();
    f.nonstandard = m_nonstandard->isChecked();
    // Encodes the media choice as a number: wipe gives 2, format gives 1, and as-is or no radio
    // checked gives 0.
    f.prepare = m_wipe->isChecked() ? 2 : m_format->isChecked() ? 1 : 0;
    f.folder = m_folder->isChecked();
    f.syshide = m_syshide->isChecked();
    return f;
}

void TZip::setForm(const ZipPrefsForm &f)
{
    m_action->setCurrentIndex(f.action);
    // QSlider clamps the value into 1 through 9, so a stored rate of 0 shows as 1 and is read back
    // as 1.
    m_rate->setValue(f.rate);
    m_priority->setCurrentIndex(f.priority);
    (f.log ? m_log : m_interactive)->setChecked(true);
    m_logText->setText(f.logText);
    m_password->setChecked(f.password);
    m_passText->setText(f.passText);
    m_store->setChecked(f.store);
    m_storeText->setText(f.storeText);
    m_path->setChecked(f.path);
    m_relPath->setChecked(f.relPath);
    m_grow->setChecked(f.grow);
    m_mangle->setChecked(f.mangle);
    m_move->setChecked(f.move);
    m_span->setChecked(f.span);
    m_nonstandard->setChecked(f.nonstandard);
    (f.prepare == 2 ? m_wipe : f.prepare == 1 ? m_format : m_asis)->setChecked(true);
    m_folder->setChecked(f.folder);
    m_syshide->setChecked(f.syshide);
}

void TZip::updateEnabledStates()
{
    // The form is rebuilt from the controls on every tick, so the rules always see the current
    // values.
    const ZipPrefsEnabling e = zipEnabling(form());
    m_passText->setEnabled(e.passText);
    m_logText->setEnabled(e.logText);
    // The "..." button follows its edit, so a log path can only be chosen while logging is
    // selected.
    m_logBrowse->setEnabled(e.logText);
    m_storeText->setEnabled(e.storeText);
    m_relPath->setEnabled(e.relPath);
    m_folder->setEnabled(e.wipeOptions);
    m_syshide->setEnabled(e.wipeOptions);
}

bool TZip::writeSettings()
{
    common::SettingsError error;
    if (common::writeCompressionSettings(settingsPath(), zipSettingsFromForm(form()), &error))
        return true;
    // On failure a warning is logged and an error box is shown; returning false keeps the OK
    // lambda from closing the dialog.
    qCWarning(lcPrefs) << "cannot write" << settingsPath() << error.text();
    common::showSettingsError(programTitle(), error);
    return false;
}

} // namespace hb::prefs
