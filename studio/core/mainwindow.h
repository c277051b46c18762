// SPDX-License-Identifier: GPL-3.0-or-later
// TMain: the Studio's main window body. The Zip Neighborhood tree on the left, the contents list
// on the right, a splitter between them that keeps the tree's share of the width (treeRatio),
// the status line, and the command set: one action per command, owned here, with its caption,
// hint, enabled and checked state. Menus, toolbars and the start-up place and connect the rest.
//
// The window is the Neighborhood's user interface: the model tells it what changed, it forwards
// the user's acts to the model.
#pragma once

#include "studio/core/commands.h"
#include "studio/core/neighborhood.h"
#include "studio/core/shutdown.h"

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

class TMain : public QMainWindow, public NeighborhoodUi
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

    Neighborhood &model() { return *m_model; }
    QTreeView *tree() const { return m_tree; }
    NeighborhoodTreeModel *treeModel() const { return m_treeModel; }
    ContentsView *contents() const { return m_contents; }
    QSplitter *splitter() const { return m_splitter; }
    QLabel *statusLine() const { return m_status; }
    QAction *action(Command command) const { return m_actions[size_t(command)]; }
    QMenu *treePopup() const { return m_treePopup; }
    TUnzipFile &zipReader() { return *m_reader; }
    QString studioFolder() const;

    // Commands whose operation is not part of this build are shown greyed whatever their state
    // asks for; making one available again gives it the state last asked for.
    void setCommandAvailable(Command command, bool available);
    bool commandAvailable(Command command) const { return !m_unavailable[size_t(command)]; }

    int treeRatio() const { return m_treeRatio; }
    void setWebStyle(bool on);
    bool webStyle() const { return m_webStyle; }

    // "viewopts.txt": read when the window is created; written when it closes.
    void saveViewOptions();

    // The task list window made at start-up; made here on first use when none was given.
    void setTasksWindow(TTasks *tasks) { m_tasks = tasks; }
    TTasks *tasksWindow();
    // What closing and "Terminate!" do to end the process (tests replace endProcess).
    ShutdownActions &shutdownActions() { return m_shutdown; }
    // Serving a find request: close the wait window, show the search window 100 ms later.
    std::function<void()> onFindRequestServed;
    // Runs when the window has accepted its close (the program ends then).
    std::function<void()> onClosed;

    // Computes the tree pop-up's enabled states for node (the pop-up's node).
    void updateTreePopup(Node *node);
    // Selecting a node: runs at once what the 50 ms timer runs.
    void selectionSettled();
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
    void processEvents() override;
    void bringToFront() override;
    void selectionChanged(Node *node) override;
    void expansionChanged(Node *node) override;
    void setCommandEnabled(Command command, bool enabled) override;
    bool commandEnabled(Command command) const override;
    void refillContents() override;
    void findRequestServed() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createActions();
    void connectActions();
    void applyTreeRatio();
    Node *popupNode() const;
    void enableAction(Command command, bool enabled);

    std::unique_ptr<Neighborhood> m_model;
    std::unique_ptr<TUnzipFile> m_reader;
    NeighborhoodTreeModel *m_treeModel = nullptr;
    QTreeView *m_tree = nullptr;
    ContentsView *m_contents = nullptr;
    QSplitter *m_splitter = nullptr;
    QLabel *m_status = nullptr;
    QMenu *m_treePopup = nullptr;
    std::array<QAction *, size_t(Command::Count)> m_actions{};
    std::array<bool, size_t(Command::Count)> m_unavailable{};
    std::array<bool, size_t(Command::Count)> m_requested{}; // enabled state asked for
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
