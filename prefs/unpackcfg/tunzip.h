// SPDX-License-Identifier: GPL-3.0-or-later
// `TUnzip`, the window of the decompression preferences editor (hbunpackcfg): it shows one
// decompression settings file and rewrites it on "Apply" and "OK".
#pragma once

#include "prefs/frame/prefsdialog.h"
#include "prefs/unpackcfg/unzipprefsform.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace hb::prefs {

class TUnzip : public PrefsDialog
{
    Q_OBJECT
public:
    // Reads the file when it exists (errors go to the standard error box); a missing file shows
    // the defaults.
    explicit TUnzip(const QString &settingsPath, QWidget *parent = nullptr);

    UnzipPrefsForm form() const;
    void setForm(const UnzipPrefsForm &form);

    void updateEnabledStates() override;

protected:
    bool writeSettings() override;

private:
    void buildGeneralPage(QWidget *page);
    void buildSwitchesPage(QWidget *page);
    void buildOverwritePage(QWidget *page);
    void load();

    QComboBox *m_action = nullptr;
    QComboBox *m_priority = nullptr;
    QRadioButton *m_interactive = nullptr;
    QRadioButton *m_log = nullptr;
    QLineEdit *m_logText = nullptr;
    QPushButton *m_logBrowse = nullptr;
    QCheckBox *m_password = nullptr;
    QLineEdit *m_passText = nullptr;
    QCheckBox *m_zipFolder = nullptr;
    QLineEdit *m_zipFolderText = nullptr;
    QCheckBox *m_path = nullptr;
    QCheckBox *m_mangle = nullptr;
    QRadioButton *m_always = nullptr;
    QRadioButton *m_ask = nullptr;
    QRadioButton *m_never = nullptr;
    QCheckBox *m_readOnly = nullptr;
};

} // namespace hb::prefs
