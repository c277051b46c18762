// SPDX-License-Identifier: GPL-3.0-or-later
// `TZip`, the window of the compression preferences editor (hbpackcfg): it shows one compression
// settings file and rewrites it on "Apply" and "OK".
#pragma once

#include "prefs/frame/prefsdialog.h"
#include "prefs/packcfg/zipprefsform.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

namespace hb::prefs {

class TZip : public PrefsDialog
{
    Q_OBJECT
public:
    // Reads the file when it exists (errors go to the standard error box); a missing file shows
    // the defaults.
    explicit TZip(const QString &settingsPath, QWidget *parent = nullptr);

    ZipPrefsForm form() const;
    void setForm(const ZipPrefsForm &form);

    void updateEnabledStates() override;

protected:
    bool writeSettings() override;

private:
    void buildGeneralPage(QWidget *page);
    void buildSwitchesPage(QWidget *page);
    void buildSpanPage(QWidget *page);
    void load();

    QComboBox *m_action = nullptr;
    QSlider *m_rate = nullptr;
    QComboBox *m_priority = nullptr;
    QRadioButton *m_interactive = nullptr;
    QRadioButton *m_log = nullptr;
    QLineEdit *m_logText = nullptr;
    QPushButton *m_logBrowse = nullptr;
    QCheckBox *m_password = nullptr;
    QLineEdit *m_passText = nullptr;
    QCheckBox *m_store = nullptr;
    QLineEdit *m_storeText = nullptr;
    QCheckBox *m_path = nullptr;
    QCheckBox *m_relPath = nullptr;
    QCheckBox *m_grow = nullptr;
    QCheckBox *m_mangle = nullptr;
    QCheckBox *m_move = nullptr;
    QCheckBox *m_span = nullptr;
    QCheckBox *m_nonstandard = nullptr;
    QRadioButton *m_asis = nullptr;
    QRadioButton *m_format = nullptr;
    QRadioButton *m_wipe = nullptr;
    QCheckBox *m_folder = nullptr;
    QCheckBox *m_syshide = nullptr;
};

} // namespace hb::prefs
