// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/app/studio.h"

#include "platform/filenames.h"
#include "platform/folders.h"
#include "platform/instance.h"
#include "platform/messagebox.h"
#include "platform/process.h"
#include "studio/app/aboutbox.h"
#include "studio/app/applogging.h"
#include "studio/app/findwait.h"
#include "studio/app/studiocommands.h"
#include "studio/app/studiomenus.h"
#include "studio/core/handofffile.h"
#include "studio/core/contentsview.h"
#include "studio/core/mainwindow.h"
#include "studio/core/shellopen.h"
#include "studio/core/startvalues.h"
#include "studio/core/taskregistry.h"
#include "studio/core/taskswindow.h"
#include "studio/operations/compress/compresscommands.h"
#include "studio/operations/expand/expandcommands.h"
#include "studio/operations/test/testcommands.h"
#include "studio/packaging/sfx/sfxoperation.h"
#include "studio/operations/erase/erasewindow.h"
#include "studio/operations/files/fileoperations.h"
#include "studio/operations/files/tcomments.h"
#include "studio/operations/repair/repairwindows.h"
#include "studio/operations/cleanup/cleanupwindow.h"
#include "studio/operations/install/installcommand.h"
#include "studio/operations/uu/uucommands.h"
#include "studio/operations/view/rememberedpassword.h"
#include "studio/operations/view/tpassdlg.h"
#include "studio/operations/view/viewoperation.h"
#include "studio/search/favoritesscan.h"
#include "studio/search/searchcommands.h"
#include "studio/search/settings/tfsettings.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>

namespace hb::studio {

namespace {
// Matched exactly, both as the first command-line argument and as a hand-off line.
const QString kFind = QStringLiteral("$FIND$");
} // namespace

// m_engineInstallation falls back to m_folder after m_folder has taken its own default, which
// relies on m_folder being declared first.
Studio::Studio(Setup setup)
    : m_folder(setup.studioFolder.isEmpty() ? platform::ownFolder() : setup.studioFolder),
      m_arguments(std::move(setup.arguments)),
      m_libraryFolders(std::move(setup.unzipLibraryFolders)), m_register(setup.registerShell),
      m_engineInstallation(setup.engineInstallation.isEmpty() ? m_folder : setup.engineInstallation)
{
    openTarget = [](const QString &target, const QString &folder) {
        return shellOpen(target, folder);
    };
    startProgram = [](const QString &program, const QStringList &arguments) {
        return platform::startDetached(program, arguments);
    };
    // Each DDE request restarts this one-second single-shot timer, so requests that arrive close
    // together are all served by one run of the queue.
    m_openTimer.setInterval(1000);
    m_openTimer.setSingleShot(true);
    connect(&m_openTimer, &QTimer::timeout, this, &Studio::runOpenQueue);
}

// Clears the callbacks that point back into this Studio, so nothing the main window does while it
// is torn down afterwards calls into a half-destroyed object.
Studio::~Studio()
{
    if (m_main) {
        m_main->onFindRequestServed = {};
        m_main->onFindRequestDropped = {};
    }
}

void Studio::create(const std::function<void()> &step)
{
    // step is taken by reference and only used during this call. An empty step is skipped. There
    // are seven calls in all, so the splash gains seven dots.
    auto done = [&step] {
        if (step)
            step();
    };
    // The hand-off file exists while a Studio runs (the program makes it before it can be found).
    ensureHandOffFile(handOffFile(m_folder));
    QCoreApplication::setApplicationName(QStringLiteral("Harbel"));
    done();
    // The help file of the application: the installation's HTML guide.
    done();
    // Must come before the password dialog: addViewAndInstall, run from here, makes m_password,
    // which the next line dereferences.
    createMainWindow();
    done();
    // The password dialog of the view and install tasks.
    m_passDlg = new TPassDlg(*m_password, m_main.get());
    createSettingsWindow();
    done();
    // The task list window is made at start-up and afterwards only shown and hidden.
    m_tasks = std::make_unique<TTasks>(taskRegistry());
    m_main->setTasksWindow(m_tasks.get());
    done();
    // A child of the main window. The source captures the status label itself, so each copy reads
    // the label's current text.
    m_findWait = std::make_unique<TFindWait>(m_main.get());
    QLabel *status = m_main->statusLine();
    m_findWait->setStatusSource([status] { return status->text(); });
    done();
    m_fileOperations->commentWindow();
    done();
}

void Studio::createMainWindow()
{
    // The registration comes first, before the model, the options and the view options.
    if (m_register) {
        // Three outcomes: a failed probe of write access is only traced, a failed registration is
        // shown to the user, and a success is traced.
        m_registration = common::registerShell(common::currentRegistrationPaths());
        if (m_registration.probeFailed)
            qCInfo(lcStudioApp) << "registration: no write access to the product key";
        else if (!m_registration.ok())
            platform::messageBox(m_registration.message(), QStringLiteral("Orvanta Harbel"),
                                 platform::MsgIcon::Warning);
        else
            qCInfo(lcStudioApp) << "registration: written";
    }
    m_handOffDepth = 0;

    TMain::Setup setup;
    setup.studioFolder = m_folder;
    setup.unzipLibraryFolders = m_libraryFolders;
    m_main = std::make_unique<TMain>(setup);
    m_main->setWindowIcon(QIcon(m_folder + QStringLiteral("hbstudio.ico")));
    m_menus = new StudioMenus(*m_main);
    Neighborhood &model = m_main->model();
    // The model lives inside the main window, so the reference stays valid as long as the main
    // window does.
    model.setFavoritesScanStarter([&model] { return startFavoritesScan(model); });
    // Read at each call, so an option changed later through the settings window takes effect
    // without rebuilding the model.
    model.setReadAllAfterScanSource(
        [this] { return m_options.steps[StepSaver::ReadAllAfterScan]; });
    m_main->onFindRequestServed = [this] { endFindWait(true); };
    m_main->onFindRequestDropped = [this] { endFindWait(false); };
    m_main->router().add(std::make_unique<StudioCommands>(*this));
    addEngineOperations();
    m_main->router().add(std::make_unique<sfx::SelfExtractingOperation>(m_folder));
    addZipFileOperations();
    m_main->router().add(std::make_unique<SearchCommands>());
    m_main->router().add(std::make_unique<UuCommands>());
    addViewAndInstall();
    // Run once every handler added here is in the router; the settings commands are added later
    // and trigger their own update.
    m_main->updateCommandStates();
    connectCommands();
}

void Studio::createSettingsWindow()
{
    // Made once; making it loads and applies the option files.
    m_settings = std::make_unique<TfSettings>(m_folder, this, m_main.get());
    m_main->router().add(std::make_unique<SettingsCommands>(*m_settings));
    m_main->updateCommandStates();
}

void Studio::addEngineOperations()
{
    OperationSetup setup;
    setup.studioFolder = m_folder;
    setup.engines = withOwnEngines(engineValues(), m_engineInstallation);
    // Each call copies the current step options, so operations see changes made after start-up.
    setup.steps = [this] { return m_options.steps; };
    TMain *main = m_main.get();
    setup.sortKey = [main] { return main->contents()->sortKey(); };
    setup.viewStyle = [main] { return main->contents()->viewStyle(); };
    auto compress = std::make_unique<CompressCommands>(setup);
    CompressCommands *compressing = compress.get();
    // The raw pointer stays valid because the router, held by the main window, owns the compress
    // commands.
    m_main->onCompressDrop = [compressing, main](const CompressDrop &drop) {
        compressing->takeDrop(drop, *main);
    };
    m_main->router().add(std::move(compress));
    m_main->router().add(std::make_unique<ExpandCommands>(setup));
    m_main->router().add(std::make_unique<TestCommands>(setup));
}

void Studio::addViewAndInstall()
{
    TMain *main = m_main.get();
    m_password = std::make_unique<RememberedPassword>();
    ViewServices services;
    services.studioFolder = m_folder;
    services.engines = withOwnEngines(engineValues(), m_engineInstallation);
    // m_passDlg is only made in create after this function has returned, so a request before then
    // gets an empty password.
    services.askPassword = [this] { return m_passDlg ? m_passDlg->ask() : QString(); };
    services.showStatus = [main](const QString &text) { main->showStatus(text); };
    services.alwaysUpdate = [this] { return m_options.steps[StepSaver::AlwaysUpdateViewed]; };
    m_view = std::make_unique<ViewOperation>(services);
    main->onViewEntry = [this](const ViewRequest &request) { m_view->view(request); };
    InstallServices install;
    install.studioFolder = services.studioFolder;
    install.engines = services.engines;
    install.askPassword = services.askPassword;
    main->router().add(std::make_unique<InstallCommand>(install));
    auto cleanup = makeCleanupCommand(main);
    // Kept as a raw pointer: ownership passes to the router on the next line.
    m_cleanup = cleanup.get();
    main->router().add(std::move(cleanup));
}

void Studio::addZipFileOperations()
{
    TMain *main = m_main.get();
    m_fileOperations = std::make_unique<FileOperations>(main, m_libraryFolders);
    main->router().add(m_fileOperations->fileCommands());
    main->router().add(m_fileOperations->commentCommand());
    main->router().add(makeEraseCommand(main, m_libraryFolders));
    m_repair = std::make_unique<RepairWindows>(RepairWindows::Mode::Studio, m_libraryFolders, main);
    m_repair->model = &main->model();
    // Read at each repair, so the current option applies.
    m_repair->refreshAfterChanges = [this] {
        return m_options.steps[StepSaver::RefreshAfterChanges];
    };
    m_repair->commandsChanged = [main] { main->updateCommandStates(); };
    main->router().add(m_repair->command());
}

void Studio::connectCommands()
{
    // The router runs every command; this only tells who listens that one was dispatched.
    for (const CommandText &text : commandTexts()) {
        const Command c = text.command;
        // The Studio is the connection's context, so these connections end when it is destroyed.
        connect(m_main->action(c), &QAction::triggered, this,
                [this, c] { Q_EMIT commandDispatched(c); });
    }
}

void Studio::showAbout()
{
    // Made once and kept. Its address labels call openTarget when they are clicked, so a replaced
    // openTarget applies to them too.
    if (!m_about) {
        m_about = std::make_unique<TfAbout>(m_folder, m_main.get());
        for (auto *label : m_about->findChildren<AddressLabel *>())
            label->open = [this](const QString &address) { openTarget(address, m_folder); };
    }
    m_about->exec();
}

// --- Options ----------------------------------------------------------------------------------

void Studio::applyTreeText()
{
    const TreeTextOptions &o = m_options.treeText;
    m_main->model().setTopLevelTexts(o.desktopText, o.drivesText, o.networkText);
    m_menus->setBandPicture(!o.noBitmap);
    m_menus->setFlat(o.coolBars);
    m_main->setWebStyle(o.webStyle);
}

void Studio::applyStepSavers()
{
    m_menus->setAdvanced(m_options.steps[StepSaver::AdvancedToolbars]);
}

void Studio::acceptOptions()
{
    m_settings->acceptSettings();
}

void Studio::changeUserMode()
{
    m_settings->changeUserMode();
}

void Studio::applyTreeText(const TreeTextOptions &options)
{
    m_options.treeText = options;
    applyTreeText();
}

void Studio::applyStepSavers(const StepSavers &steps)
{
    m_options.steps = steps;
    applyStepSavers();
}

void Studio::favoritesSaved(const FavoriteLists &lists)
{
    m_options.favorites = lists;
}

void Studio::showDesktopAgain()
{
    Neighborhood &model = m_main->model();
    // Only the desktop view shows what the settings change, so any other selection is left as it
    // is.
    if (model.selected() == model.desktop())
        m_main->refillContents();
}

void Studio::refreshNeighborhood()
{
    // One scan at a time: a refresh asked for while one runs is made once it has ended.
    m_main->model().RefreshNeighborhood();
}

void Studio::startEditor(const QString &program, const QStringList &arguments)
{
    startProgram(program, arguments); // a failure to start is not reported
}

// --- First showing ----------------------------------------------------------------------------

void Studio::showMainWindow()
{
    m_main->show();
    Neighborhood &model = m_main->model();
    // Without "$FIND$" as the first argument, any pending find is cleared, so only a find start
    // keeps one pending.
    const bool findStart = m_arguments.value(0) == kFind;
    if (!findStart)
        model.setFindPending(false);
    // A pending find also forces the scan, because its request is served only once the scan has
    // read the zip files.
    if (m_options.steps[StepSaver::ReadFavoritesAtStart] || model.findPending())
        model.RefreshNeighborhood();
    // exec blocks here until endFindWait closes the window. The nested event loop keeps scans,
    // readings and socket messages running meanwhile.
    if (findStart)
        showFindWaitModal();
    // "Erase temporary files everytime Harbel starts."
    if (m_options.steps[StepSaver::EraseTempAtStart] && m_cleanup)
        m_cleanup->startCleanup();
    // Every argument that names an existing file (by its bytes: any name reaches it); one that is
    // not a regular file is refused by the reading with its reason.
    for (const QString &argument : std::as_const(m_arguments)) {
        if (argument.isEmpty())
            continue;
        const platform::FileStatus status = platform::fileStatus(argument);
        // Missing paths and folders are skipped silently; nothing reports them.
        if (!status.exists || status.directory)
            continue;
        const QString path = platform::absoluteFilePath(argument);
        model.OpenZip(path, nullptr, [path](bool opened) {
            qCInfo(lcStudioApp).noquote()
                << "start file:" << path << (opened ? "open" : "not open");
        });
    }
    m_menus->setAdvanced(m_options.steps[StepSaver::AdvancedToolbars]);
    m_main->refillContents();
    // Set only at the end, so hand-off messages and DDE opens that arrive during the modal wait or
    // the start-file readings are held back until now.
    m_firstShown = true;
    qCInfo(lcStudioApp).noquote() << "main window shown; open:"
                                  << model.openZips().join(QStringLiteral(", "));
    // Reads and clears the flag in one step. The queued call runs a held-back hand-off once this
    // function has returned to the event loop.
    if (std::exchange(m_handOffWaiting, false))
        QTimer::singleShot(0, this, &Studio::handOffMessage);
}

// --- Find request -----------------------------------------------------------------------------

void Studio::showFindWaitModal()
{
    // Served already (nothing was left to read): there is nothing to wait for.
    if (!m_main->model().findPending())
        return;
    qCInfo(lcStudioApp) << "find wait window shown";
    Q_EMIT findWaitShown();
    // Returns only once finish has closed the window.
    m_findWait->exec();
}

void Studio::endFindWait(bool served)
{
    qCInfo(lcStudioApp) << (served ? "find request served" : "find request ended unserved");
    // Only a visible wait window is closed: a request served before the window was shown, or one
    // from a hand-off without a wait, needs no closing.
    if (m_findWait && m_findWait->isVisible())
        m_findWait->finish();
    // An unserved request closes the wait but never opens the search window.
    if (!served)
        return;
    Q_EMIT findRequestServed();
    // 100 ms later the search window opens as "Find..." does, once the search window exists.
    QTimer::singleShot(100, this, [this] {
        // Checked again when the timer fires, since the main window or the Find handler may be
        // gone by then.
        if (m_main && m_main->router().handles(Command::Find))
            m_main->action(Command::Find)->trigger();
    });
}

// --- Instance requests ------------------------------------------------------------------------

void Studio::attach(platform::InstanceServer *server)
{
    // The Failed instance role leaves no server, and then no requests are served.
    if (!server)
        return;
    // Queued connections, so the socket's emitter returns before any work is done here.
    connect(
        server, &platform::InstanceServer::messagePosted, this,
        [this](int message) {
            if (message == kHandOffMessage)
                handOffMessage();
        },
        Qt::QueuedConnection);
    connect(server, &platform::InstanceServer::ddeExecute, this, &Studio::ddeExecute,
            Qt::QueuedConnection);
}

void Studio::handOffMessage()
{
    if (!m_firstShown) {
        m_handOffWaiting = true; // served at the end of the first showing
        return;
    }
    // A handler already runs: the lines stay in the file and it reads them before it ends.
    if (m_handOffDepth > 0)
        return;
    ++m_handOffDepth;
    if (m_main->isMinimized())
        m_main->showNormal();
    m_main->raise();
    m_main->activateWindow();
    serveHandOff();
    --m_handOffDepth;
}

void Studio::serveHandOff()
{
    Neighborhood &model = m_main->model();
    const QString file = handOffFile(m_folder);
    // Taking empties the file under its lock; what a further second start appends meanwhile is
    // taken by the next round.
    for (QStringList lines = takeHandOff(file); !lines.isEmpty(); lines = takeHandOff(file)) {
        for (const QString &line : std::as_const(lines)) {
            // Example: a batch "a.zip", "$FIND$", "b.zip" opens a.zip, starts the find flow, and
            // drops b.zip.
            if (line == kFind) {
                // The lines after "$FIND$" are discarded.
                qCInfo(lcStudioApp) << "hand-off: find request";
                model.setFindPending(true);
                model.RefreshNeighborhood();
                showFindWaitModal();
                break;
            }
            // The readings wait in turn; the trace tells how each ended.
            const OpenResult result = model.OpenZip(line, nullptr, [line](bool opened) {
                qCInfo(lcStudioApp).noquote()
                    << "hand-off:" << line << (opened ? "open" : "not open");
            });
            // Only a started reading reports through its callback. Any other result is traced now,
            // by whether the zip is found already open.
            if (result != OpenResult::Started)
                qCInfo(lcStudioApp).noquote()
                    << "hand-off:" << line << (model.FindZip(line) ? "open" : "not open");
        }
    }
}

void Studio::ddeExecute(const QString &macroFirstLine)
{
    m_pendingOpens.append(macroFirstLine);
    // While the queue is running, the timer is not restarted: the running loop takes the new path
    // before it ends.
    if (!m_openQueueBusy)
        m_openTimer.start();
}

void Studio::runOpenQueue()
{
    m_openTimer.stop();
    if (!m_main)
        return;
    Neighborhood &model = m_main->model();
    // Before the first showing the timer is restarted, so the queue is retried every second until
    // the main window has been shown.
    if (!m_firstShown) {
        m_openTimer.start(); // served once the window has been shown
        return;
    }
    m_main->bringToFront();
    // Stays set for the whole loop, so a request arriving during a reading is appended to this run
    // rather than starting a second one.
    m_openQueueBusy = true;
    while (!m_pendingOpens.isEmpty()) {
        const QString path = m_pendingOpens.first();
        // An open path is only selected; OpenZip does that itself. The readings wait in turn.
        const OpenResult result = model.OpenZip(path, nullptr, [path](bool opened) {
            qCInfo(lcStudioApp).noquote() << "dde open:" << path << (opened ? "open" : "not open");
        });
        if (result == OpenResult::AlreadyOpen)
            qCInfo(lcStudioApp).noquote() << "dde open:" << path << "selected";
        // Removed only after its reading has started, so the path stays at the front of
        // pendingOpens while OpenZip runs.
        m_pendingOpens.removeFirst();
    }
    m_openQueueBusy = false;
}

} // namespace hb::studio
