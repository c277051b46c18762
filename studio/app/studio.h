// SPDX-License-Identifier: GPL-3.0-or-later
// The Studio in normal mode: its windows made in the start-up order, the main window's first
// showing, the single-instance requests (the hand-off message 1124 and the DDE open queue), the
// find request flow with the wait window, the Studio's option files applied to the windows, and
// the small commands of the main window (user mode, setup wizard, help, web, about boxes).
#pragma once

#include "common/registration.h"
#include "studio/core/commands.h"
#include "studio/core/studiooptions.h"
#include "studio/search/settings/settingsform.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

namespace hb::platform {
class InstanceServer;
}

namespace hb::studio {

class FileOperations;
class RepairWindows;
class StudioMenus;
class TFindWait;
class TMain;
class TTasks;
class TfAbout;
class TfSettings;
class TPassDlg;
class RememberedPassword;
class ViewOperation;
class CleanupCommand;

class Studio : public QObject, public SettingsTarget
{
    Q_OBJECT
public:
    struct Setup
    {
        QString studioFolder;            // ends with "/"; default: the program's folder
        QStringList arguments;           // the command line after the program name
        QStringList unzipLibraryFolders; // default: the program's folder
        bool registerShell = true;       // the registration at start (tests may skip it)
        // The installation whose engines stand in for engine values the registry lacks (a
        // Studio started before any registration); default: the Studio's folder.
        QString engineInstallation;
    };
    explicit Studio(Setup setup);
    ~Studio() override;

    // Makes the windows in the start-up order; step runs after each step (the splash's dots).
    void create(const std::function<void()> &step = {});
    // Shows the main window and does what its first showing does (may run a modal wait window).
    void showMainWindow();
    bool firstShown() const { return m_firstShown; }

    // Serves the instance socket's requests (queued, so the sender never waits for the work).
    void attach(platform::InstanceServer *server);
    // Message 1124: read the hand-off file.
    void handOffMessage();
    // A DDE execute of conversation "Document": its macro's first line is a file to open.
    void ddeExecute(const QString &macroFirstLine);

    int handOffDepth() const { return m_handOffDepth; }
    const QStringList &pendingOpens() const { return m_pendingOpens; }
    bool openQueueBusy() const { return m_openQueueBusy; }
    QTimer &openTimer() { return m_openTimer; }

    QString studioFolder() const { return m_folder; }
    const QStringList &arguments() const { return m_arguments; }
    TMain *mainWindow() const { return m_main.get(); }
    StudioMenus *menus() const { return m_menus; }
    TFindWait *findWait() const { return m_findWait.get(); }
    TTasks *tasks() const { return m_tasks.get(); }
    TfSettings *settings() const { return m_settings.get(); }
    TfAbout *aboutBox() const { return m_about.get(); }
    FileOperations *fileOperations() const { return m_fileOperations.get(); }
    RepairWindows *repairWindows() const { return m_repair.get(); }
    TPassDlg *passwordDialog() const { return m_passDlg; }
    StudioOptions &options() { return m_options; }
    const common::RegistrationResult &registration() const { return m_registration; }

    // The options held applied to the windows, as loading and "Accept " do.
    void applyTreeText();
    void applyStepSavers();
    // "Accept " of the settings window: writes the option files and applies what was written.
    void acceptOptions();
    // "Change User Mode", "Change to simple user mode", "Advanced".
    void changeUserMode();
    // "About...": the about box, made on first use.
    void showAbout();

    // What the small commands use; tests replace them.
    std::function<int(const QString &target, const QString &workingFolder)> openTarget;
    std::function<bool(const QString &program, const QStringList &arguments)> startProgram;

    // SettingsTarget: what the settings window applies, and the editors it starts.
    void applyTreeText(const TreeTextOptions &options) override;
    void applyStepSavers(const StepSavers &steps) override;
    void favoritesSaved(const FavoriteLists &lists) override;
    void showDesktopAgain() override;
    void refreshNeighborhood() override;
    void startEditor(const QString &program, const QStringList &arguments) override;

Q_SIGNALS:
    // Every menu item, button and pop-up item, before its handler runs.
    void commandDispatched(hb::studio::Command command);
    void findWaitShown();
    void findRequestServed();

private:
    void createMainWindow();
    // File commands, comments, erase and repair with their windows.
    void addZipFileOperations();
    void createSettingsWindow();
    void connectCommands();
    void addEngineOperations();
    // Viewing items, installing from a zip and the clean-up of the temporary folder.
    void addViewAndInstall();
    void serveHandOff();
    void runOpenQueue();
    void showFindWaitModal();
    void endFindWait(bool served);

    QString m_folder;
    QStringList m_arguments;
    QStringList m_libraryFolders;
    bool m_register = true;
    QString m_engineInstallation;
    common::RegistrationResult m_registration;
    StudioOptions m_options;

    // Before the main window: they go after it, and its commands and windows refer to them.
    std::unique_ptr<FileOperations> m_fileOperations;
    std::unique_ptr<RepairWindows> m_repair;
    std::unique_ptr<TMain> m_main;
    std::unique_ptr<TfSettings> m_settings; // a child of the main window: it goes first
    StudioMenus *m_menus = nullptr;
    std::unique_ptr<TTasks> m_tasks;
    std::unique_ptr<TFindWait> m_findWait;
    std::unique_ptr<TfAbout> m_about;
    // After the main window: they go before it (their tasks' status texts reach it).
    std::unique_ptr<RememberedPassword> m_password;
    std::unique_ptr<ViewOperation> m_view;
    TPassDlg *m_passDlg = nullptr;       // a child of the main window
    CleanupCommand *m_cleanup = nullptr; // owned by the router

    bool m_firstShown = false;
    bool m_handOffWaiting = false; // a message came before the first showing
    int m_handOffDepth = 0;
    QStringList m_pendingOpens;
    bool m_openQueueBusy = false;
    QTimer m_openTimer;
};

} // namespace hb::studio
