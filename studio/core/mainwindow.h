// SPDX-License-Identifier: GPL-3.0-or-later
// TMain: the Studio's main window body. The Zip Neighborhood tree on the left, the contents list
// on the right, a splitter between them that keeps the tree's share of the width (treeRatio),
// the status line, and the command set: one action per command, owned here, with its caption,
// hint, enabled and checked state. Menus, toolbars and the start-up place and connect the rest.
//
// The window is thin: it shows the Neighborhood's state and hands every command, drop and
// activation to the operations router, which also decides every action's enabled state. Its size,
// position and splitter are kept between runs in "winstate.txt" in the Studio's folder.
#pragma once

#include "platform/textfile.h"
#include "studio/core/commands.h"
#include "studio/core/neighborhood.h"
#include "studio/core/shutdown.h"
#include "studio/operations/router.h"

#include <QMainWindow>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QSplitter;
class QTreeView;
class TUnzipFile;

namespace hb::studio {

class ContentsView;
class NeighborhoodTreeModel;
class TTasks;

class TMain : public QMainWindow, public NeighborhoodUi, public StudioContext
{
    Q_OBJECT
public:
    struct Setup
    {
        QString studioFolder;            // the Studio's own folder ("/" at the end); default:
                                         // the program's folder
        QStringList unzipLibraryFolders; // where libhbunzip32.so is; default: the program's
    };
    explicit TMain(const Setup &setup = {}, QWidget *parent = nullptr);
    ~TMain() override;

    Neighborhood &model() override { return *m_model; }
    OperationRouter &router() { return m_router; }
    QTreeView *tree() const { return m_tree; }
    NeighborhoodTreeModel *treeModel() const { return m_treeModel; }
    ContentsView *contents() const { return m_contents; }
    QSplitter *splitter() const { return m_splitter; }
    QLabel *statusLine() const { return m_status; }
    QAction *action(Command command) const { return m_actions[size_t(command)]; }
    QMenu *treePopup() const { return m_treePopup; }
    TUnzipFile &zipReader() { return *m_reader; }
    QString studioFolder() const;

    int treeRatio() const { return m_treeRatio; }
    void setWebStyle(bool on);
    bool webStyle() const { return m_webStyle; }

    // "viewopts.txt": read when the window is created; written when it closes, with the window
    // state, and a box names what could not be written.
    void saveViewOptions();
    // "winstate.txt": the window's size, position and splitter; written when it closes.
    // Size, position and splitter; what failed, for the box of unsaved options.
    platform::FileError saveWindowState();
    // The size of a first start: all seven columns of the report in view beside the tree.
    QSize firstStartSize() const;

    // The task list window made at start-up; made here on first use when none was given.
    void setTasksWindow(TTasks *tasks) { m_tasks = tasks; }
    TTasks *tasksWindow();
    // What closing and "Terminate!" do to end the process (tests replace endProcess).
    ShutdownActions &shutdownActions() { return m_shutdown; }
    // Serving a find request: close the wait window, show the search window 100 ms later.
    std::function<void()> onFindRequestServed;
    // A find request ended unserved: close the wait window only.
    std::function<void()> onFindRequestDropped;
    // Runs when the window has accepted its close (the program ends then).
    std::function<void()> onClosed;
    // Where the later operations take over; until they exist nothing more happens.
    std::function<void(const CompressDrop &)> onCompressDrop;
    std::function<void(const ViewRequest &)> onViewEntry;

    // Sets every action's enabled state from the router (the tree pop-up's for its node).
    void updateCommandStates();
    // Computes the tree pop-up's enabled states for node (the pop-up's node).
    void updateTreePopup(Node *node);
    // Selecting a node: runs at once what the 50 ms timer runs.
    void selectionSettled();
    bool selectionPending() const { return m_selectTimer.isActive(); }
    // Files dropped on the tree.
    void openDroppedFiles(const QStringList &paths);

    // NeighborhoodUi
    void beginInsertNodes(Node *parent, int first, int last) override;
    void endInsertNodes() override;
    void beginRemoveNodes(Node *parent, int first, int last) override;
    void endRemoveNodes() override;
    void nodeChanged(Node *node) override;
    void showStatus(const QString &text) override;
    void setBusy(bool busy) override;
    void bringToFront() override;
    void selectionChanged(Node *node) override;
    void expansionChanged(Node *node) override;
    void stateChanged() override;
    void refillContents() override;
    void findRequestServed() override;
    void findRequestDropped() override;

    // StudioContext
    StudioState state() override;
    void setViewStyle(int style) override;
    void stepViewStyle() override;
    void setSortKey(int key) override;
    void stepSortKey() override;
    void showTaskList() override;
    void terminateStudio() override;
    QObject *dialogParent() override { return this; }
    void compressDropped(const CompressDrop &drop) override;
    void viewEntry(const ViewRequest &request) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createActions();
    void connectActions();
    void applyTreeRatio();
    void restoreWindowState();
    Node *popupNode() const;

    std::unique_ptr<Neighborhood> m_model;
    OperationRouter m_router;
    std::unique_ptr<TUnzipFile> m_reader;
    NeighborhoodTreeModel *m_treeModel = nullptr;
    QTreeView *m_tree = nullptr;
    ContentsView *m_contents = nullptr;
    QSplitter *m_splitter = nullptr;
    QLabel *m_status = nullptr;
    QMenu *m_treePopup = nullptr;
    std::array<QAction *, size_t(Command::Count)> m_actions{};
    QActionGroup *m_styleGroup = nullptr;
    QActionGroup *m_sortGroup = nullptr;
    QTimer m_selectTimer;
    int m_treeRatio = 3;
    bool m_webStyle = false;
    bool m_syncing = false; // the view follows the model: no echo back
    Node *m_popupNode = nullptr;
    TTasks *m_tasks = nullptr;
    std::unique_ptr<TTasks> m_ownTasks;
    ShutdownActions m_shutdown;
    QString m_studioFolder;
};

} // namespace hb::studio
