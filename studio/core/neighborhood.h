// SPDX-License-Identifier: GPL-3.0-or-later
// The Zip Neighborhood: the tree of opened zip files, favourite folders with their links, and the
// folders stored in every opened zip file; the in-memory directory of each opened zip file; the
// user's chosen items and the lists built from them.
//
// Everything here runs on the user-interface thread. Tasks reach it only through synchronous
// calls. The model is plain C++: it tells a NeighborhoodUi what changed (tree structure, status
// line, selection, enabled commands) and never touches a widget itself.
#pragma once

#include "studio/core/commands.h"
#include "studio/core/entrytexts.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TUnzipFile;

namespace hb::studio {

struct ZipRecord;

// The folder path of entries stored without a folder.
inline const QString &rootFolderPath()
{
    static const QString root = QStringLiteral("\\Root/");
    return root;
}

enum class NodeKind { Desktop, MyZipFiles, FavoritesRoot, FavoriteFolder, Link, Zip, Folder };

struct Node
{
    NodeKind kind = NodeKind::Folder;
    QString text;
    QString data; // the zip file's full path, for zip nodes and links
    Node *parent = nullptr;
    int row = 0; // index among the parent's children, kept current
    std::vector<std::unique_ptr<Node>> children;
    bool chosenMark = false;
    bool linkMark = false;
    bool greyed = false;
    bool expanded = false;
    ZipRecord *zip = nullptr; // the record of a zip node

    bool isStructural() const
    {
        return kind == NodeKind::Desktop || kind == NodeKind::MyZipFiles ||
               kind == NodeKind::FavoritesRoot || kind == NodeKind::FavoriteFolder;
    }
    bool isContent() const { return !isStructural(); }
    int childCount() const { return int(children.size()); }
    Node *child(int i) const { return children[size_t(i)].get(); }
};

// An ordered list of texts with constant-time membership (toggles, chosen folders).
class NameList
{
public:
    bool contains(const QString &name) const { return m_index.contains(name); }
    void append(const QString &name);
    void remove(const QString &name);
    void clear();
    bool isEmpty() const { return m_list.isEmpty(); }
    qsizetype size() const { return m_list.size(); }
    const QStringList &list() const { return m_list; }

private:
    QStringList m_list;
    QHash<QString, int> m_index; // how often each name is in the list
};

// One file entry of a folder, with the values its display texts are made from.
struct EntryInfo
{
    quint64 size = 0;
    quint64 packed = 0;
    quint32 crc = 0;
    quint8 attributes = 0;
    bool encrypted = false;
    char date[18] = {}; // "MM/DD/YY HH:MM:SS" as the library gives it
};

struct FolderRecord
{
    QString Path;
    QStringList Names;            // the file names, in directory order
    std::vector<EntryInfo> Infos; // one per name
    QStringList Types;            // one per name
    NameList Toggles;

    bool hasFiles() const { return !Names.isEmpty(); }
    bool isEncrypted(const QString &name) const;
    QStringList encrypted() const; // the names whose entry is encrypted
    QString dateText(int i) const { return QString::fromLatin1(Infos[size_t(i)].date); }
    QString sizeText(int i) const { return hb::studio::sizeText(Infos[size_t(i)].size); }
    QString ratioText(int i) const
    {
        return hb::studio::ratioText(ratioTenths(Infos[size_t(i)].size, Infos[size_t(i)].packed));
    }
    QString crcText(int i) const { return hb::studio::crcText(Infos[size_t(i)].crc); }
    QString attributeText(int i) const
    {
        return hb::studio::attributeText(Infos[size_t(i)].attributes, Infos[size_t(i)].encrypted);
    }
};

struct ZipRecord
{
    QString Path;
    Node *ZipNode = nullptr;
    bool FromLink = false;
    qint64 EntryCount = 0;
    // Shared so that a list that shows a folder keeps its rows when the zip is closed meanwhile.
    std::vector<std::shared_ptr<FolderRecord>> Folders;
    QHash<QString, int> FolderPaths; // path -> index into Folders
    NameList ChosenFolders;
    qint64 TotalSize = 0;
    qint64 TotalPacked = 0;
    qint64 RatioTenths = 0;
    QString DateText;
    bool retired = false;

    FolderRecord *folder(const QString &path) const;
    std::shared_ptr<FolderRecord> sharedFolder(const QString &path) const;
    bool isChosen(const FolderRecord &folder, const QString &name) const
    {
        return ChosenFolders.contains(folder.Path) != folder.Toggles.contains(name);
    }
};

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
    virtual void setBusy(bool busy) {} // hourglass cursor on tree and list
    virtual void processEvents() {}    // let pending window messages run
    virtual void bringToFront() {}
    virtual void selectionChanged(Node *node) {} // the model selected node; the view follows
    virtual void expansionChanged(Node *node) {} // node->expanded changed
    virtual void setCommandEnabled(Command command, bool enabled) {}
    virtual bool commandEnabled(Command command) const { return true; }
    // Fill the contents list for the selected node.
    virtual void refillContents() {}
    // The end of a reading of all links served a pending find request: close the wait window and
    // show the search window 100 ms later.
    virtual void findRequestServed() {}
};

class Neighborhood
{
public:
    explicit Neighborhood(NeighborhoodUi *ui = nullptr);
    ~Neighborhood();
    Neighborhood(const Neighborhood &) = delete;
    Neighborhood &operator=(const Neighborhood &) = delete;

    void setUi(NeighborhoodUi *ui);
    NeighborhoodUi &ui() const { return *m_ui; }

    // The reader used for every zip directory (the main window's TUnzipFile, whose message
    // handler it has set). Without one, a reader is made from libraryFolders (or the default
    // folders when empty) at the first opening.
    void setReader(TUnzipFile *reader);
    void setReaderLibraryFolders(const QStringList &folders) { m_libraryFolders = folders; }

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

    Node *selected() const { return m_selected; }
    void select(Node *node);                     // the model moves the selection; the view follows
    void selectFromView(Node *node);             // the view moved it; nothing is sent back
    void setExpanded(Node *node, bool expanded); // asks the view to follow
    void expandedFromView(Node *node, bool expanded) { node->expanded = expanded; }
    void setExpandedBelow(Node *node, bool expanded); // "Expand All" / "Collapse All"

    // --- Zip files ---------------------------------------------------------------------------
    bool OpenZip(const QString &path, Node *linkNode);
    void CloseZip(Node *node);
    void RefreshZip(Node *node);
    void RefreshNeighborhood();
    bool isReading() const { return m_reading; }

    ZipRecord *FindZip(const QString &path) const;
    ZipRecord *ZipOfNode(const Node *node) const;
    QString FolderOfNode(const Node *node) const;
    FolderRecord *FindFolder(const QString &zipPath, const QString &folderPath) const;
    const QStringList &openZips() const { return m_openZips; }
    // The open records in opening order.
    std::vector<ZipRecord *> openRecords() const;

    void RevealZip(const QString &name);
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
    // Toggles the chosen state of the named files of a zip or folder node (rows released in the
    // list); the node is greyed exactly when its folder then holds toggles.
    void toggleEntries(Node *folderNode, const QStringList &names);
    // Toggles the named zip files under "My Zip Files" or a favourite folder.
    void toggleZips(Node *group, const QStringList &names);
    bool isZipChosen(const Node *zipNode) const { return zipNode->chosenMark; }

    // --- Lists for the engines ----------------------------------------------------------------
    QStringList BuildChosenZipList() const;
    QStringList BuildExpandList(const QString &destination) const;
    QStringList BuildEraseList() const;
    QStringList BuildInstallList(const QString &zipPath, const QString &destination) const;

    // --- Favourites --------------------------------------------------------------------------
    // The favourites scan's starter (the task lives with the search); called by
    // RefreshNeighborhood.
    void setFavoritesScanStarter(std::function<void()> start) { m_startScan = std::move(start); }
    Node *addFavoriteFolder(const QString &displayName);
    Node *addLink(Node *favoriteFolder, const QString &zipPath);
    // The end of a favourites scan: the commands back, the favourites root expanded.
    void favoritesScanEnded();

    // "Open All Linked Files" from node (steps 1 to 4); nothing for other nodes.
    void OpenAllLinkedFiles(Node *node);
    void stopOpeningLinkedFiles() { m_readingAllLinks = false; }
    bool readingAllLinks() const { return m_readingAllLinks; }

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

private:
    bool readEntries(ZipRecord &record);
    void mapTree(ZipRecord &record, Node *linkNode);
    Node *insertChild(Node *parent, std::unique_ptr<Node> child);
    void removeChildren(Node *parent, int first, int last);
    void removeNode(Node *node);
    void moveSelectionOutOf(Node *node);
    void changed(Node *node);
    void retire(ZipRecord *record);
    bool readLinksOf(Node *folder); // false when the reading was stopped
    void chooseTree(Node *node, bool choose);
    void setFolderChosen(ZipRecord &zip, const QString &path, bool choose);
    void emptyToggles(ZipRecord &zip, const QString &path);
    bool isInside(const Node *node, const Node *ancestor) const;
    Node *zipNodeOf(const Node *node) const;
    TUnzipFile &reader();

    NeighborhoodUi m_noUi;
    NeighborhoodUi *m_ui = &m_noUi;
    std::unique_ptr<Node> m_desktop;
    Node *m_myZipFiles = nullptr;
    Node *m_favorites = nullptr;
    Node *m_selected = nullptr;
    QSet<const Node *> m_live; // every node in the tree
    std::vector<std::unique_ptr<ZipRecord>> m_chain;
    QStringList m_openZips;
    bool m_reading = false;
    bool m_readingAllLinks = false;
    bool m_findPending = true;
    QString m_revealedEntry;
    TypeNameCache m_types;
    TUnzipFile *m_reader = nullptr;
    std::unique_ptr<TUnzipFile> m_ownReader;
    QStringList m_libraryFolders;
    QString m_studioFolder;
    std::function<void()> m_startScan;
    std::function<bool()> m_readAllSource;
};

// MakeTempFolder(name): a new empty folder inside the folder name inside the Studio's temporary
// folder "Harbix" (per user, mode 0700). Returns its path with "/", or empty on failure.
QString MakeTempFolder(const QString &name);
// The Studio's temporary folder ("Harbix-<uid>" in the system temporary folder), created when
// missing; empty when it cannot be made or is not a real folder owned by the user.
QString harbixFolder();

} // namespace hb::studio
