// SPDX-License-Identifier: GPL-3.0-or-later
// TfSettings: the settings window "Orvanta Settings", a thin window over SettingsForm. Made once at
// start-up (which loads and applies the options), then shown modally on the page last shown:
// "Visual", "Stepsavers", "Zip Folders", "Zip Folder Names" and "Zip-Unzip Settings". Its
// controls carry the names the option files' tables give (sDesktopText, nobmp, ssFaves, sFaves,
// sList, cList, sFolderText ...), its buttons the names of what they do (Accept, Cancel,
// AddItem, Browse, DeleteItems, RemoveAll, SearchDisks, ActivateDescription, ZipPreferences,
// UnzipPreferences), so that tests and studiodrive reach them.
//
// The window is modal but shown without a nested event loop (open()): what shows it returns at
// once, and so does the hard-disk search it shows in turn.
#pragma once

#include "studio/search/settings/settingsform.h"

#include <QDialog>
#include <QTimer>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace hb::studio {

class TfFavesSearch;

class TfSettings : public QDialog
{
    Q_OBJECT
public:
    // Loads and applies the options from studioFolder to target.
    TfSettings(const QString &studioFolder, SettingsTarget *target, QWidget *parent = nullptr);
    ~TfSettings() override;

    SettingsForm &form() { return m_form; }

    // "Settings...": shown on the page last shown.
    void showSettings();
    // "Neighborhood Settings...": the third tab and its page first.
    void showNeighborhoodSettings();
    // "Accept ": closes the window when every file was written; else a warning box names what was
    // not written and the window stays as it is (false then). Also what the user-mode commands
    // act as.
    bool acceptSettings();
    // The user-mode commands: "Display advanced  commands in the toolbar" inverted, then "Accept ".
    void changeUserMode();

    int currentPage() const;
    QTimer &ruleTimer() { return m_ruleTimer; }
    // The hard-disk search window, once made.
    TfFavesSearch *diskSearch() const { return m_diskSearch; }

protected:
    void reject() override; // Escape and the window's close: "Cancel"

private:
    void build();
    QWidget *buildVisualPage();
    QWidget *buildStepPage();
    QWidget *buildFoldersPage();
    QWidget *buildNamesPage();
    QWidget *buildEnginePage();
    QCheckBox *checkBox(const char *name, const QString &caption, bool *value);
    void toControls();
    void showFolders();
    void applyBitmapRule();
    void searchDisks();
    void cancelSettings();

    SettingsForm m_form;
    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_pages = nullptr;
    QLineEdit *m_desktopText = nullptr;
    QLineEdit *m_drivesText = nullptr;
    QLineEdit *m_networkText = nullptr;
    QCheckBox *m_noBitmap = nullptr;
    std::vector<std::pair<QCheckBox *, bool *>> m_checks; // every check box and its value
    QLineEdit *m_faves = nullptr;
    QListWidget *m_folders = nullptr;
    QListWidget *m_nameFolders = nullptr;
    QLineEdit *m_folderText = nullptr;
    TfFavesSearch *m_diskSearch = nullptr;
    QTimer m_ruleTimer;
    bool m_syncing = false;
};

} // namespace hb::studio
