// SPDX-License-Identifier: GPL-3.0-or-later
// The Zip Neighborhood: the tree of opened zip files, favourite folders with their links, and the
// folders stored in every opened zip file; the in-memory directory of each opened zip file; the
// user's chosen items and the lists built from them.
//
// The model lives on the user-interface thread; tasks reach it only through synchronous calls.
// It is plain C++: it tells a NeighborhoodUi what changed (tree structure, status line, selection,
// the state the commands depend on) and never touches a widget.
//
// Zip directories are read by a thread of the model's own (ZipReadWorker), one zip file at a time,
// and each result is applied to the tree in one step: the user-interface thread never waits for a
// zip file and never runs a nested event loop for one. Requests to open a zip file while another
// is read wait in order; a request for the zip file being read (or already waiting) is refused
// with the reading's status text, and one for an open zip file selects its node.
#pragma once

#include "studio/core/commands.h"
#include "studio/core/entrytexts.h"
#include "studio/core/taskregistry.h"
#include "studio/core/zipreadworker.h"
#include "studio/core/ziprecords.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace hb::studio {

// What the model asks of the windows. Every method has a harmless default so that tests can
// drive the model without any.
class NeighborhoodUi
{
public:
    virtual ~NeighborhoodUi() = default;
    // Structure changes, in the order a Qt item model needs them.
    virtual void beginInsertNodes(Node *parent, int first, int last) {}
    virtual void endInsertNodes() {}
    virtual void beginRemoveNodes(Node *parent, int first, int last) {}
    virtual void endRemoveNodes() {}
    virtual void nodeChanged(Node *node) {}

    virtual void showStatus(const QString &text) {}
    virtual void setBusy(bool busy) {} // hourglass cursor on tree and list while zip files are read
    virtual void bringToFront() {}
    virtual void selectionChanged(Node *node) {} // the model selected node; the view follows
    virtual void expansionChanged(Node *node) {} // node->expanded changed
    // What the commands' enabled states depend on changed: a reading, the favourites scan, the
    // reading of all links.
    virtual void stateChanged() {}
    // Fill the contents list for the selected node.
    virtual void refillContents() {}
    // The end of a reading of all links served a pending find request: close the wait window and
    // show the search window 100 ms later.
    virtual void findRequestServed() {}
    // A pending find request ended without being served (its scan was killed or failed, or the
    // reading of all links was stopped): close the wait window; the search window does not open.
    virtual void findRequestDropped() {}
};

enum class OpenResult {
    Started,     // read now or after the readings before it; its done callback runs at its end
    AlreadyOpen, // its node has been selected
    Refused,     // the zip file is being read or waits to be: the reading's status text is shown
};
// The end of a reading: whether the zip file is now open.
using OpenDone = std::function<void(bool opened)>;

class Neighborhood
{
public:
    explicit Neighborhood(NeighborhoodUi *ui = nullptr);
    // Stops what the model owns (stopTasks) before anything goes.
    ~Neighborhood();
    Neighborhood(const Neighborhood &) = delete;
    Neighborhood &operator=(const Neighborhood &) = delete;

    void setUi(NeighborhoodUi *ui);
    NeighborhoodUi &ui() const { return *m_ui; }

    // Where libhbunzip32.so is for the readings (default: the program's folders).
    void setReaderLibraryFolders(const QStringList &folders);

    // The Studio's own folder (with "/"), where its option files live; the program's folder by
    // default.
    void setStudioFolder(const QString &folder) { m_studioFolder = folder; }
    QString studioFolder() const;

    // --- The tree ----------------------------------------------------------------------------
    Node *desktop() const { return m_desktop.get(); }
    Node *myZipFiles() const { return m_myZipFiles; }
    Node *favoritesRoot() const { return m_favorites; }
    void setTopLevelTexts(const QString &desktop, const QString &zipFiles,
                          const QString &favorites);
    // Whether node is still part of the tree (pointers from before a change may be stale).
    bool contains(const Node *node) const;
    // The node of an identity, or none when it has left the tree.
    Node *nodeById(quint64 id) const { return m_byId.value(id); }

    Node *selected() const { return m_selected; }
    void select(Node *node);                     // the model moves the selection; the view follows
    void selectFromView(Node *node);             // the view moved it; nothing is sent back
    void setExpanded(Node *node, bool expanded); // asks the view to follow
    void expandedFromView(Node *node, bool expanded);
    void setExpandedBelow(Node *node, bool expanded); // "Expand All" / "Collapse All"

    // --- Zip files ---------------------------------------------------------------------------
    // Reads path into the model and the tree; linkNode is the link being opened, or none.
    OpenResult OpenZip(const QString &path, Node *linkNode, OpenDone done = {});
    void CloseZip(Node *node);
    // Closes and reads again the zip file node lies in, at the same place.
    void RefreshZip(Node *node, OpenDone done = {});
    // The follow-up of a task that changed a zip file: refreshes it when it is open, else opens
    // it (under "My Zip Files").
    void refreshOrOpen(const QString &path, OpenDone done = {});
    // Before a list is built for an operation: every open zip file that changed on disk since it
    // was read (size, modification time, inode) is read again, keeping the chosen items that
    // still exist; then, when no reading is left before it, then runs (at once when there is
    // nothing to wait for).
    void whenCurrent(std::function<void()> then);
    void RefreshNeighborhood();
    // A reading runs or waits.
    bool isReading() const { return m_inFlight || !m_jobs.empty(); }
    // The zip file whose reading failed last ("... try fixing it."), until it is read; empty
    // when there is none. A file opened by the file dialog leaves no node behind, so the repair
    // command takes its path from here.
    const QString &lastUnreadable() const { return m_lastUnreadable; }
    // The zip files being read and waiting, in order.
    QStringList pendingReads() const;

    ZipRecord *FindZip(const QString &path) const;
    ZipRecord *ZipOfNode(const Node *node) const;
    QString FolderOfNode(const Node *node) const;
    FolderRecord *FindFolder(const QString &zipPath, const QString &folderPath) const;
    const QStringList &openZips() const { return m_openZips; }
    // The open records in opening order.
    std::vector<ZipRecord *> openRecords() const;
    // The zip node of a content node.
    Node *zipNodeOf(const Node *node) const;

    // Selects the node of the open zip file path, under "My Zip Files" or a favourite folder.
    void RevealZip(const QString &path);
    // Selects the node; the row is marked by the contents view, which asks for it here.
    void RevealEntry(const QString &entryName, const QString &zipPath, const QString &folderPath);
    QString takeRevealedEntry();

    // --- Chosen items ------------------------------------------------------------------------
    void ChooseTree(Node *node);
    void UnchooseTree(Node *node);
    // A left-button release over the icon of node.
    void iconClicked(Node *node);
    // "Select All" / "Unselect All" on a group node (tree pop-up, View menu).
    void chooseGroup(Node *node, bool choose);
    // The list pop-up's "Select All" / "Deselect All" on the selected node.
    void chooseSelectedFolder(bool choose);
    // Toggles the chosen state of entries (by index) of a zip or folder node's folder; the node is
    // greyed exactly when its folder then holds toggles.
    void toggleEntries(Node *folderNode, const QList<int> &entries);
    // Toggles read zip files (by node) under "My Zip Files" or a favourite folder.
    void toggleZips(Node *group, const QList<Node *> &zipNodes);

    // --- Lists for the engines ----------------------------------------------------------------
    QStringList BuildChosenZipList() const;
    QStringList BuildExpandList(const QString &destination) const;
    QStringList BuildEraseList() const;
    QStringList BuildInstallList(const QString &zipPath, const QString &destination) const;

    // --- Favourites --------------------------------------------------------------------------
    // Starts a favourites scan and returns its handle (the task lives with the search); called by
    // RefreshNeighborhood.
    using ScanStarter = std::function<TaskHandle()>;
    void setFavoritesScanStarter(ScanStarter start) { m_startScan = std::move(start); }
    // One scan at a time: a refresh asked for while one runs is made once it has ended (several
    // such requests make one).
    bool scanRunning() const { return bool(m_scan); }
    Node *addFavoriteFolder(const QString &displayName);
    Node *addLink(Node *favoriteFolder, const QString &zipPath);

    // "Open All Linked Files" from node; nothing for other nodes or while a reading of all links
    // runs.
    void OpenAllLinkedFiles(Node *node);
    // "Stop Opening Linked Files": the link being read is finished, the next is not started.
    void stopOpeningLinkedFiles();
    bool readingAllLinks() const { return m_readAll.active; }

    // A find request waits to be served (start-up and hand-off set it).
    bool findPending() const { return m_findPending; }
    void setFindPending(bool pending) { m_findPending = pending; }
    // The setting "Read all favorite zip files after reading favorite zip folders.": read from
    // "savestep.txt" line 9 unless a source is set (the settings window).
    void setReadAllAfterScanSource(std::function<bool()> source)
    {
        m_readAllSource = std::move(source);
    }
    bool readAllAfterScan() const;

    // Type names, cached per extension.
    TypeNameCache &types() { return m_types; }

    // Ends what runs for the model: the favourites scan is killed (as from the task list) once no
    // synchronous call of it runs, and the reading thread stops. An owner calls it before it goes.
    void stopTasks();

private:
    struct ChosenCarry;
    struct ReadJob
    {
        QString path; // empty for a barrier
        quint64 linkId = 0;
        OpenDone done;
        std::function<void()> then; // a barrier's call
        std::shared_ptr<ChosenCarry> carry;
    };
    struct ReadAll
    {
        bool active = false;
        bool fromRoot = false;
        bool againFromRoot = false; // a scan's reading asked for while one ran
        quint64 generation = 0;
        std::deque<quint64> links;
    };

    void pump();
    void startJob(ReadJob job);
    void readFinished(const std::shared_ptr<ZipDirectory> &dir);
    ZipRecord *apply(ZipDirectory &dir, Node *linkNode);
    void applyCarry(ZipRecord &record, const ChosenCarry &carry);
    void showReadFailure(const ZipDirectory &dir);
    std::shared_ptr<ChosenCarry> carryOf(const ZipRecord &record) const;
    void refreshKeeping(Node *zipNode, OpenDone done, bool keepChosen);

    Node *insertChild(Node *parent, std::unique_ptr<Node> child);
    void adopt(Node *node); // gives node and its subtree identities
    void forget(Node *node);
    void removeChildren(Node *parent, int first, int last);
    void removeNode(Node *node);
    void moveSelectionOutOf(Node *node);
    void changed(Node *node);
    void retire(ZipRecord *record);

    void startReadAll(Node *node);
    void readNextLink(quint64 generation);
    void scanFinished(const TaskHandle &handle, TaskEnd how);
    void dropFindRequest();

    void chooseTree(Node *node, bool choose);
    void chooseZip(Node *zipNode, bool choose, bool wholeTree);
    void setFolderChosen(ZipRecord &zip, const QString &path, bool choose);
    void emptyToggles(ZipRecord &zip, const QString &path);
    bool isInside(const Node *node, const Node *ancestor) const;

    NeighborhoodUi m_noUi;
    NeighborhoodUi *m_ui = &m_noUi;
    // Results of the reading thread arrive through this object's event queue; it goes after the
    // worker (declared before it), so no result outlives the model.
    QObject m_receiver;
    ZipReadWorker m_worker;
    std::unique_ptr<Node> m_desktop;
    Node *m_myZipFiles = nullptr;
    Node *m_favorites = nullptr;
    Node *m_selected = nullptr;
    QSet<const Node *> m_live;     // every node in the tree
    QHash<quint64, Node *> m_byId; // the same nodes by identity
    quint64 m_nextId = 1;
    std::vector<std::unique_ptr<ZipRecord>> m_chain;
    QStringList m_openZips;
    QHash<QString, ZipRecord *> m_openByPath;
    std::deque<ReadJob> m_jobs;
    ReadJob m_current;
    bool m_inFlight = false;
    QString m_lastUnreadable;
    ReadAll m_readAll;
    TaskHandle m_scan;
    bool m_scanAgain = false;
    bool m_findPending = true;
    QString m_revealedEntry;
    TypeNameCache m_types;
    QString m_studioFolder;
    ScanStarter m_startScan;
    std::function<bool()> m_readAllSource;
};

// MakeTempFolder(name): a new empty folder inside the folder name inside the Studio's temporary
// folder "Harbix" (per user, mode 0700). Returns its path with "/", or empty on failure.
QString MakeTempFolder(const QString &name);
// The Studio's temporary folder ("Harbix-<uid>" in the system temporary folder), created when
// missing; empty when it cannot be made or is not a real folder owned by the user.
QString harbixFolder();

} // namespace hb::studio
