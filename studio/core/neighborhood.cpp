// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/core/neighborhood.h"

#include "platform/folders.h"
#include "platform/messagebox.h"
#include "platform/textfile.h"
#include "studio/core/listbuilders.h"
#include "studio/core/studiologging.h"

#include <QMetaObject>

#include <cerrno>

namespace hb::studio {

// The chosen items of a zip file read again because it changed: folders by path, toggled entries
// by name, so that what still exists stays chosen.
struct Neighborhood::ChosenCarry
{
    // Only paths that the new reading also lists, or the root path, are chosen again by
    // applyCarry; the others are dropped.
    QStringList chosenFolders;
    QHash<QString, QStringList> toggledNames; // folder path -> names
};

namespace {

// Builds a detached node: parent, row and id stay unset until insertChild and adopt give them.
std::unique_ptr<Node> makeNode(NodeKind kind, const QString &text)
{
    auto node = std::make_unique<Node>();
    node->kind = kind;
    node->text = text;
    return node;
}

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

// The same text is shown while a file is read and when a second request for a path already being
// read is refused.
QString readingText(const QString &path)
{
    return QStringLiteral("Reading file ") + quoted(path) + QStringLiteral(" into memory.");
}

// Visits node and every node below it.
template <typename Fn> void forEachBelow(Node *node, Fn &&fn)
{
    // Walks with an explicit stack rather than recursion; each node is visited before its
    // children, and the children of one node are visited last row first.
    std::vector<Node *> stack{node};
    while (!stack.empty()) {
        Node *n = stack.back();
        stack.pop_back();
        fn(n);
        for (auto &c : n->children)
            stack.push_back(c.get());
    }
}

} // namespace

// --- The tree ---------------------------------------------------------------------------------

Neighborhood::Neighborhood(NeighborhoodUi *ui)
{
    // A null ui leaves m_ui at the value it was initialised with.
    if (ui)
        m_ui = ui;
    // The desktop is owned by m_desktop rather than by a parent's list, so it is adopted by hand;
    // insertChild needs a parent.
    m_desktop = makeNode(NodeKind::Desktop, QStringLiteral("Harbel Desktop"));
    m_desktop->expanded = true;
    adopt(m_desktop.get());
    // m_myZipFiles and m_favorites point at rows 0 and 1 of the desktop and stay valid as long as
    // the desktop lives.
    m_myZipFiles = insertChild(m_desktop.get(),
                               makeNode(NodeKind::MyZipFiles, QStringLiteral("My Zip Files")));
    m_favorites = insertChild(m_desktop.get(), makeNode(NodeKind::FavoritesRoot,
                                                        QStringLiteral("My Favorite Zip Files")));
}

Neighborhood::~Neighborhood()
{
    // Stops the scan and empties the queue before the members go.
    stopTasks();
}

void Neighborhood::stopTasks()
{
    // The handle is cleared before the stop, so a scanFinished queued for it later finds a
    // different m_scan and returns at once.
    if (TaskHandle scan = std::exchange(m_scan, nullptr))
        taskRegistry().stopTask(scan);
    m_scanAgain = false;
    m_jobs.clear();
    // The worker's own destructor cancels and joins; what it still hands back is dropped with the
    // receiver after it.
}

void Neighborhood::setUi(NeighborhoodUi *ui)
{
    // Null falls back to m_noUi, so every m_ui call in this file can skip a null check.
    m_ui = ui ? ui : &m_noUi;
}

void Neighborhood::setReaderLibraryFolders(const QStringList &folders)
{
    // The reading worker looks for the unzip library in these folders.
    m_worker.setLibraryFolders(folders);
}

QString Neighborhood::studioFolder() const
{
    // An empty m_studioFolder means none was set, and the program's own folder is used;
    // readAllAfterScan reads savestep.txt from here.
    return m_studioFolder.isEmpty() ? platform::ownFolder() : m_studioFolder;
}

void Neighborhood::setTopLevelTexts(const QString &desktop, const QString &zipFiles,
                                    const QString &favorites)
{
    // The three captions change in place; the UI hears about each through nodeChanged.
    m_desktop->text = desktop;
    m_myZipFiles->text = zipFiles;
    m_favorites->text = favorites;
    changed(m_desktop.get());
    changed(m_myZipFiles);
    changed(m_favorites);
}

bool Neighborhood::contains(const Node *node) const
{
    // Membership in m_live decides. Nodes removed through removeChildren have been forgotten, so a
    // pointer kept from before their removal tests false.
    return node && m_live.contains(node);
}

void Neighborhood::changed(Node *node)
{
    m_ui->nodeChanged(node);
}

void Neighborhood::adopt(Node *node)
{
    forEachBelow(node, [this](Node *n) {
        // Ids come from m_nextId and grow with every adoption. A removed node's id leaves m_byId,
        // so a later lookup by that id finds nothing.
        n->id = m_nextId++;
        m_live.insert(n);
        m_byId.insert(n->id, n);
    });
}

void Neighborhood::forget(Node *node)
{
    forEachBelow(node, [this](Node *n) {
        // Only the bookkeeping goes here; the nodes themselves are freed when removeChildren
        // erases the unique_ptr that owns them.
        m_live.remove(n);
        m_byId.remove(n->id);
    });
}

Node *Neighborhood::insertChild(Node *parent, std::unique_ptr<Node> child)
{
    // The child is appended. For example, a parent with two children gives the new child row 2 and
    // sends beginInsertNodes(parent, 2, 2).
    const int row = parent->childCount();
    child->parent = parent;
    child->row = row;
    Node *raw = child.get();
    // The begin call comes before push_back and the end call after adopt, so the UI sees the
    // parent unchanged first and then whole, with ids already set.
    m_ui->beginInsertNodes(parent, row, row);
    parent->children.push_back(std::move(child));
    adopt(raw);
    m_ui->endInsertNodes();
    return raw;
}

bool Neighborhood::isInside(const Node *node, const Node *ancestor) const
{
    // The walk follows parents upward, and a node counts as inside itself.
    for (const Node *n = node; n; n = n->parent)
        if (n == ancestor)
            return true;
    return false;
}

void Neighborhood::moveSelectionOutOf(Node *node)
{
    // A selection inside the subtree moves to the subtree's parent first, so m_selected never
    // points at a forgotten node.
    if (m_selected && isInside(m_selected, node))
        select(node->parent);
}

void Neighborhood::removeChildren(Node *parent, int first, int last)
{
    // An empty range does nothing and sends no begin/end pair. CloseZip and RefreshNeighborhood
    // pass (0, -1) for a node without children.
    if (first > last)
        return;
    // Selection moves before beginRemoveNodes, so the UI hears selectionChanged while the rows
    // still exist.
    for (int i = first; i <= last; ++i)
        moveSelectionOutOf(parent->child(i));
    m_ui->beginRemoveNodes(parent, first, last);
    for (int i = first; i <= last; ++i)
        forget(parent->child(i));
    // The erase frees each removed subtree; the end iterator is last + 1 because last is
    // inclusive.
    parent->children.erase(parent->children.begin() + first, parent->children.begin() + last + 1);
    // Later rows shift down. Removing rows 1..2 of five leaves the old rows 3 and 4 as rows 1 and
    // 2.
    for (int i = first; i < parent->childCount(); ++i)
        parent->child(i)->row = i;
    m_ui->endRemoveNodes();
}

void Neighborhood::removeNode(Node *node)
{
    // The node must have a parent, so the desktop cannot be removed this way.
    removeChildren(node->parent, node->row, node->row);
}

void Neighborhood::select(Node *node)
{
    // Unknown nodes are ignored. Unlike selectFromView below, this tells the UI.
    if (!contains(node))
        return;
    m_selected = node;
    m_ui->selectionChanged(node);
}

void Neighborhood::selectFromView(Node *node)
{
    // Records the selection without calling back into the UI.
    if (contains(node))
        m_selected = node;
}

void Neighborhood::setExpanded(Node *node, bool expanded)
{
    if (!contains(node))
        return;
    node->expanded = expanded;
    m_ui->expansionChanged(node);
}

void Neighborhood::expandedFromView(Node *node, bool expanded)
{
    // Records the flag without calling expansionChanged, the same way selectFromView records a
    // selection.
    if (contains(node))
        node->expanded = expanded;
}

void Neighborhood::setExpandedBelow(Node *node, bool expanded)
{
    if (!contains(node))
        return;
    // Only nodes with children, the node itself included, get the flag; each one sends its own
    // expansionChanged.
    forEachBelow(node, [&](Node *n) {
        if (n->childCount() > 0)
            setExpanded(n, expanded);
    });
}

// --- Opening: the queue of readings -----------------------------------------------------------

OpenResult Neighborhood::OpenZip(const QString &pathArgument, Node *linkNode, OpenDone done)
{
    // A copy: callers pass a link's own text, which opening it replaces.
    const QString path = pathArgument;
    // The window comes to the front on every request, even one that is refused or whose file is
    // already open.
    m_ui->bringToFront();
    // For an open zip, and for a refused request below, done is never called; only started
    // readings report back through it.
    if (ZipRecord *open = FindZip(path)) {
        select(open->ZipNode);
        return OpenResult::AlreadyOpen;
    }
    // A path that is in flight or queued is refused, and the reading message is shown again.
    if (pendingReads().contains(path)) {
        m_ui->showStatus(readingText(path));
        return OpenResult::Refused;
    }
    // The link is kept by id rather than by pointer because it may be removed while the job waits.
    // Without a live Link node, linkId is 0.
    ReadJob job;
    job.path = path;
    job.linkId = contains(linkNode) && linkNode->kind == NodeKind::Link ? linkNode->id : 0;
    job.done = std::move(done);
    m_jobs.push_back(std::move(job));
    // pump starts the job at once when nothing is in flight; otherwise it waits its turn.
    pump();
    return OpenResult::Started;
}

QStringList Neighborhood::pendingReads() const
{
    // The path in flight comes first, then the queued paths in order. Barrier jobs have no path
    // and are left out.
    QStringList paths;
    if (m_inFlight)
        paths << m_current.path;
    for (const ReadJob &job : m_jobs)
        if (!job.path.isEmpty())
            paths << job.path;
    return paths;
}

void Neighborhood::pump()
{
    // One reading runs at a time. Barriers and paths that are already open are handled on the spot
    // until a real reading starts or the queue runs empty.
    while (!m_inFlight && !m_jobs.empty()) {
        ReadJob job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // A job with an empty path is a barrier. Its then runs only after every job queued before
        // it has finished; whenCurrent and refreshOrOpen rely on this.
        if (job.path.isEmpty()) {
            if (job.then)
                job.then();
            continue;
        }
        // Unlike OpenZip, a path found open here reports done(true), because this request had been
        // accepted.
        if (ZipRecord *open = FindZip(job.path)) {
            // Opened meanwhile by an earlier request.
            select(open->ZipNode);
            if (job.done)
                job.done(true);
            continue;
        }
        startJob(std::move(job));
    }
    // Busy is cleared only when no job started; startJob has already set busy for a job that did.
    if (!m_inFlight) {
        m_ui->setBusy(false);
        m_ui->stateChanged();
    }
}

void Neighborhood::startJob(ReadJob job)
{
    // m_inFlight is set before the worker starts, so pendingReads and pump treat the path as taken
    // from now on.
    m_inFlight = true;
    m_current = std::move(job);
    m_ui->showStatus(readingText(m_current.path));
    m_ui->setBusy(true);
    m_ui->stateChanged();
    // The result comes back through m_receiver into readFinished, which then drives the next job.
    m_worker.read(m_current.path, &m_receiver,
                  [this](const std::shared_ptr<ZipDirectory> &dir) { readFinished(dir); });
}

void Neighborhood::readFinished(const std::shared_ptr<ZipDirectory> &dir)
{
    // The job is moved out and the flag cleared first, so a done callback or pump sees nothing in
    // flight and can start the next reading.
    ReadJob job = std::move(m_current);
    m_current = {};
    m_inFlight = false;
    // The link is looked up again by id, since the tree may have changed while the file was read.
    Node *link = nodeById(job.linkId);
    if (link && link->kind != NodeKind::Link)
        link = nullptr; // the link went (a refresh of the neighbourhood) or was opened otherwise

    bool opened = false;
    // Chosen items carry over only for jobs that refreshKeeping built with keepChosen. They are
    // applied after apply has built the record and its nodes.
    if (dir->ok) {
        ZipRecord *record = apply(*dir, link);
        if (job.carry)
            applyCarry(*record, *job.carry);
        opened = true;
        if (job.path == m_lastUnreadable)
            m_lastUnreadable.clear();
    } else {
        // Only the most recent unreadable path is remembered; a later successful reading of it
        // clears it.
        m_lastUnreadable = job.path;
        m_ui->showStatus(QStringLiteral("Error reading file ") + quoted(job.path) +
                         QStringLiteral(" into memory, try fixing it."));
        // A link that failed stays a link; when it is still selected, its folder is selected.
        if (link && m_selected == link)
            select(link->parent);
    }
    // The boxes come after the model is whole again: a box runs the event loop.
    showReadFailure(*dir);
    // done runs after the boxes, with false for a failed reading, and then the queue moves on.
    if (job.done)
        job.done(opened);
    pump();
}

void Neighborhood::showReadFailure(const ZipDirectory &dir)
{
    // Every message from the library gets its own box, whether the reading succeeded or failed.
    for (const LibraryMessage &message : dir.messages) {
        platform::MessageBoxRequest box;
        box.caption = message.title;
        box.text = message.text;
        box.icon = platform::MsgIcon::Error;
        platform::showMessageBox(box);
    }
    // Only a failed reading with a nonzero error code gets the extra box. For example, EISDIR
    // gives: Cannot read "path": it is a folder.
    if (dir.ok || dir.error == 0)
        return;
    // Not handed to the library at all: say why, naming the file once.
    const QString why = dir.error == EINVAL   ? QStringLiteral("it is not a regular file")
                        : dir.error == EISDIR ? QStringLiteral("it is a folder")
                                              : platform::systemErrorText(dir.error);
    platform::messageBox(QStringLiteral("Cannot read ") + quoted(dir.path) + QStringLiteral(": ") +
                             why + u'.',
                         QStringLiteral("Orvanta Harbix"), platform::MsgIcon::Error);
}

ZipRecord *Neighborhood::apply(ZipDirectory &dir, Node *linkNode)
{
    // m_chain owns the record. The raw pointer goes into the zip node and m_openByPath and stays
    // valid until retire erases it.
    auto owned = std::make_unique<ZipRecord>();
    ZipRecord *record = owned.get();
    record->Path = dir.path;
    record->FromLink = linkNode != nullptr;
    record->EntryCount = dir.EntryCount;
    // The folder tables are moved out of dir, so dir keeps only its scalar fields after this.
    record->Folders = std::move(dir.Folders);
    record->FolderPaths = std::move(dir.FolderPaths);
    record->TotalSize = dir.TotalSize;
    record->TotalPacked = dir.TotalPacked;
    record->RatioTenths =
        qint64(ratioTenths(quint64(record->TotalSize), quint64(record->TotalPacked)));
    record->DateText = dir.DateText;
    record->Stamp = dir.Stamp;
    m_chain.push_back(std::move(owned));

    m_ui->showStatus(QStringLiteral("Mapping the tree of ") + QString::number(record->EntryCount) +
                     QStringLiteral(" files in zip file ") + quoted(record->Path) + u'.');
    // holder is the reading's root node; its children are the zip's top folders.
    std::unique_ptr<Node> holder = std::move(dir.tree);
    holder->zip = record;
    if (linkNode) {
        // The link becomes the zip node; the folders move under it in one insertion.
        linkNode->kind = NodeKind::Zip;
        linkNode->data = record->Path;
        linkNode->text = holder->text;
        linkNode->linkMark = false;
        linkNode->greyed = false;
        linkNode->zip = record;
        record->ZipNode = linkNode;
        changed(linkNode);
        // A zip with no folders has a count of 0, and no insert signals are sent for it.
        const int count = holder->childCount();
        if (count > 0) {
            m_ui->beginInsertNodes(linkNode, 0, count - 1);
            for (auto &child : holder->children) {
                child->parent = linkNode;
                Node *raw = child.get();
                linkNode->children.push_back(std::move(child));
                // Each moved child is adopted with its whole subtree, giving every node a fresh id
                // and a place in m_live.
                adopt(raw);
            }
            m_ui->endInsertNodes();
        }
    } else {
        // Without a link, the whole holder becomes the last child of My Zip Files.
        record->ZipNode = insertChild(m_myZipFiles, std::move(holder));
    }

    m_ui->showStatus(QStringLiteral("Read ") + QString::number(record->EntryCount) +
                     QStringLiteral(" files into memory from zip ") + quoted(record->Path) + u'.');
    // m_openZips keeps the order in which zips were opened; m_openByPath serves FindZip.
    m_openZips.append(record->Path);
    m_openByPath.insert(record->Path, record);
    // Select comes before expand, so the new zip node is both selected and open in the view.
    select(record->ZipNode);
    setExpanded(record->ZipNode, true);
    return record;
}

// --- Closing, refreshing, change check --------------------------------------------------------

Node *Neighborhood::zipNodeOf(const Node *node) const
{
    // Returns the nearest Zip node at or above node, or null for nodes outside any zip.
    for (const Node *n = node; n; n = n->parent)
        if (n->kind == NodeKind::Zip)
            return const_cast<Node *>(n);
    return nullptr;
}

void Neighborhood::retire(ZipRecord *record)
{
    // After retire the record is freed by erase_if, so the pointer must not be used again; closing
    // code calls it last.
    m_openZips.removeOne(record->Path);
    m_openByPath.remove(record->Path);
    record->Folders.clear();
    record->FolderPaths.clear();
    record->ChosenFolders.clear();
    record->ZipNode = nullptr;
    record->retired = true;
    std::erase_if(m_chain, [record](const auto &r) { return r.get() == record; });
}

void Neighborhood::CloseZip(Node *node)
{
    // Nodes for which isStructural holds are never closed, and neither are nodes outside any open
    // zip.
    if (!contains(node) || node->isStructural())
        return;
    Node *zipNode = zipNodeOf(node);
    if (!zipNode || !zipNode->zip)
        return;
    ZipRecord *record = zipNode->zip;
    // A zip under a favourite folder was opened from a link, so it turns back into an unread link
    // with its path as text. A zip elsewhere is removed from the tree.
    if (zipNode->parent->kind == NodeKind::FavoriteFolder) {
        // With no folders the range is (0, -1), which removeChildren treats as empty.
        removeChildren(zipNode, 0, zipNode->childCount() - 1);
        zipNode->kind = NodeKind::Link;
        zipNode->linkMark = true;
        zipNode->greyed = false;
        zipNode->chosenMark = false;
        zipNode->expanded = false;
        zipNode->text = record->Path;
        zipNode->data = record->Path;
        zipNode->zip = nullptr;
        changed(zipNode);
        // The parent is selected even when the selection was elsewhere.
        select(zipNode->parent);
    } else {
        removeNode(zipNode);
    }
    // The record goes last, after the tree no longer refers to it.
    retire(record);
}

std::shared_ptr<Neighborhood::ChosenCarry> Neighborhood::carryOf(const ZipRecord &record) const
{
    auto carry = std::make_shared<ChosenCarry>();
    carry->chosenFolders = record.ChosenFolders.list();
    for (const auto &folder : record.Folders) {
        QStringList names;
        // Toggles hold entry indexes; they are carried as names.
        for (int i : folder->Toggles.list())
            names << folder->name(i);
        if (!names.isEmpty())
            carry->toggledNames.insert(folder->Path, names);
    }
    return carry;
}

void Neighborhood::applyCarry(ZipRecord &record, const ChosenCarry &carry)
{
    // The root path is always kept; any other folder is kept only if the new reading has it.
    for (const QString &path : carry.chosenFolders)
        if (path == rootFolderPath() || record.FolderPaths.contains(path))
            record.ChosenFolders.append(path);
    for (auto it = carry.toggledNames.cbegin(); it != carry.toggledNames.cend(); ++it) {
        FolderRecord *folder = record.folder(it.key());
        if (!folder)
            continue;
        // Within each surviving folder, every entry whose name was toggled before is toggled
        // again.
        QSet<QString> names(it->begin(), it->end());
        for (int i = 0; i < folder->count(); ++i)
            if (names.contains(folder->name(i)))
                folder->Toggles.add(i);
    }
    // The marks follow the record.
    forEachBelow(record.ZipNode, [&](Node *n) {
        // The chosen and greyed marks are recomputed for every node of the zip. FolderOfNode gives
        // the root path for the zip node and an empty path for anything that is neither a zip nor
        // a folder.
        const QString path = FolderOfNode(n);
        n->chosenMark = record.ChosenFolders.contains(path);
        const FolderRecord *folder = record.folder(path);
        n->greyed = folder && !folder->Toggles.isEmpty();
        changed(n);
    });
}

void Neighborhood::refreshKeeping(Node *zipNode, OpenDone done, bool keepChosen)
{
    // zipNode must carry a record; the callers check this first.
    ZipRecord *record = zipNode->zip;
    const QString path = record->Path;
    // Where the zip sits is read before CloseZip, which may turn the node back into a link.
    const bool fromLink = zipNode->parent->kind == NodeKind::FavoriteFolder;
    // The carry is taken before CloseZip, because retire empties Folders and ChosenFolders.
    std::shared_ptr<ChosenCarry> carry = keepChosen ? carryOf(*record) : nullptr;
    CloseZip(zipNode);
    ReadJob job;
    job.path = path;
    // A favourite zip lives on after CloseZip as a link with the same id, so the new reading turns
    // that same link back into the zip node. A zip from My Zip Files was removed and returns as a
    // new last child.
    job.linkId = fromLink && contains(zipNode) ? zipNode->id : 0;
    job.done = std::move(done);
    job.carry = std::move(carry);
    m_jobs.push_back(std::move(job));
    pump();
}

void Neighborhood::RefreshZip(Node *node, OpenDone done)
{
    if (!contains(node) || node->isStructural())
        return;
    Node *zipNode = zipNodeOf(node);
    if (!zipNode || !zipNode->zip)
        return;
    // A plain refresh drops the chosen items.
    refreshKeeping(zipNode, std::move(done), false);
}

void Neighborhood::refreshOrOpen(const QString &path, OpenDone done)
{
    if (ZipRecord *record = FindZip(path)) {
        refreshKeeping(record->ZipNode, std::move(done), false);
        return;
    }
    if (!pendingReads().contains(path)) {
        OpenZip(path, nullptr, std::move(done));
        return;
    }
    // Being read, or waiting to be: that reading may have begun before the task's change, so the
    // zip file is read once more after it.
    ReadJob barrier;
    // Example: path X is being read. The barrier waits for that reading; by then X is open, so the
    // repeated call takes the refreshKeeping branch and reads X again.
    barrier.then = [this, path, done = std::move(done)] { refreshOrOpen(path, done); };
    m_jobs.push_back(std::move(barrier));
    pump();
}

void Neighborhood::whenCurrent(std::function<void()> then)
{
    // openRecords returns a copy, so retiring records inside the loop does not disturb the
    // iteration.
    for (ZipRecord *record : openRecords()) {
        const platform::FileStatus now = platform::fileStatus(record->Path);
        // A file that still exists as a regular file with the same stamp is skipped. A missing,
        // non-regular or changed file is read again with its chosen items carried.
        if (now.exists && now.regular && ZipStamp::of(now) == record->Stamp)
            continue;
        m_ui->showStatus(QStringLiteral("The zip file ") + quoted(record->Path) +
                         QStringLiteral(" changed on disk; reading it again."));
        refreshKeeping(record->ZipNode, {}, true);
    }
    // The barrier is queued after every re-reading, so then runs once they have all ended, failed
    // ones included.
    ReadJob barrier;
    barrier.then = std::move(then);
    m_jobs.push_back(std::move(barrier));
    pump();
}

void Neighborhood::RefreshNeighborhood()
{
    if (m_scan) {
        m_scanAgain = true; // made when the running scan has ended
        return;
    }
    // The links are about to go: a reading of all links has nothing left to read.
    m_readAll.active = false;
    m_readAll.links.clear();
    // Zips opened from links are closed first, so their records leave m_openByPath before the
    // favourite folders are removed.
    for (int f = 0; f < m_favorites->childCount(); ++f) {
        Node *folder = m_favorites->child(f);
        for (int i = folder->childCount() - 1; i >= 0; --i)
            if (folder->child(i)->kind == NodeKind::Zip)
                CloseZip(folder->child(i));
    }
    // With no favourite folders this is the empty range (0, -1).
    removeChildren(m_favorites, 0, m_favorites->childCount() - 1);
    // With no scan starter set, or when it gives no task, nothing scans.
    TaskHandle scan = m_startScan ? m_startScan() : nullptr;
    if (scan) {
        m_scan = scan;
        // The observer captures its own handle so that scanFinished can recognise an end from an
        // older scan.
        scan->setEndObserver([this, scan](TaskEnd how) {
            // From the thread that ends or kills the scan; the model hears it on its own thread.
            QMetaObject::invokeMethod(
                &m_receiver, [this, scan, how] { scanFinished(scan, how); }, Qt::QueuedConnection);
        });
    } else {
        setExpanded(m_favorites, true); // nothing scans: nothing stays greyed
    }
    m_ui->stateChanged();
    m_ui->refillContents();
}

void Neighborhood::scanFinished(const TaskHandle &handle, TaskEnd how)
{
    // A null handle or one that is no longer m_scan is ignored.
    if (!handle || handle != m_scan)
        return;
    m_scan.reset();
    setExpanded(m_favorites, true);
    m_ui->stateChanged();
    // A refresh asked for during the scan runs before any reading of links.
    if (std::exchange(m_scanAgain, false)) {
        RefreshNeighborhood();
        return;
    }
    // A killed or failed scan has no follow-up: a find request waiting for it ends unserved.
    if (how != TaskEnd::Finished) {
        dropFindRequest();
        return;
    }
    // The links are read after a scan only when the saved setting asks for it or a find request
    // waits.
    if (!(readAllAfterScan() || m_findPending))
        return;
    if (m_readAll.active)
        m_readAll.againFromRoot = true; // read once the reading under way has ended
    else
        startReadAll(m_desktop.get());
}

// --- Look-ups ---------------------------------------------------------------------------------

ZipRecord *Neighborhood::FindZip(const QString &path) const
{
    // An unknown path gives null.
    return m_openByPath.value(path);
}

ZipRecord *Neighborhood::ZipOfNode(const Node *node) const
{
    if (!contains(node))
        return nullptr;
    const Node *zipNode = zipNodeOf(node);
    return zipNode ? zipNode->zip : nullptr;
}

QString Neighborhood::FolderOfNode(const Node *node) const
{
    if (!contains(node))
        return {};
    // Folder paths are built from the topmost folder down, each name followed by '/'. For example,
    // folder "b" inside folder "a" gives "a/b/". Any other kind gives an empty path.
    if (node->kind == NodeKind::Zip)
        return rootFolderPath();
    if (node->kind != NodeKind::Folder)
        return {};
    QString path;
    for (const Node *n = node; n && n->kind == NodeKind::Folder; n = n->parent)
        path.prepend(n->text + u'/');
    return path;
}

FolderRecord *Neighborhood::FindFolder(const QString &zipPath, const QString &folderPath) const
{
    const ZipRecord *zip = FindZip(zipPath);
    return zip ? zip->folder(folderPath) : nullptr;
}

std::vector<ZipRecord *> Neighborhood::openRecords() const
{
    std::vector<ZipRecord *> records;
    // Records that are retired or have lost their node are skipped.
    for (const auto &record : m_chain)
        if (!record->retired && record->ZipNode)
            records.push_back(record.get());
    return records;
}

void Neighborhood::RevealZip(const QString &path)
{
    if (ZipRecord *zip = FindZip(path))
        select(zip->ZipNode);
}

void Neighborhood::RevealEntry(const QString &entryName, const QString &zipPath,
                               const QString &folderPath)
{
    ZipRecord *zip = FindZip(zipPath);
    if (!zip)
        return;
    Node *at = zip->ZipNode;
    // For the root path the zip node itself is selected. Otherwise the parts are followed by name,
    // and a missing part stops the walk at the deepest folder found.
    if (folderPath != rootFolderPath()) {
        const QStringList parts = folderPath.split(u'/', Qt::SkipEmptyParts);
        for (const QString &part : parts) {
            Node *next = nullptr;
            for (const auto &child : at->children)
                if (child->text == part) {
                    next = child.get();
                    break;
                }
            if (!next)
                break;
            at = next;
        }
    }
    // The entry name waits here until the contents refill takes it once through takeRevealedEntry.
    m_revealedEntry = entryName;
    select(at);
    m_ui->refillContents();
}

QString Neighborhood::takeRevealedEntry()
{
    // Returns the name and clears it, so a second call gets an empty string.
    return std::exchange(m_revealedEntry, QString());
}

// --- Chosen items -----------------------------------------------------------------------------

void Neighborhood::emptyToggles(ZipRecord &zip, const QString &path)
{
    if (FolderRecord *folder = zip.folder(path))
        folder->Toggles.clear();
}

void Neighborhood::setFolderChosen(ZipRecord &zip, const QString &path, bool choose)
{
    if (choose)
        zip.ChosenFolders.append(path);
    else
        zip.ChosenFolders.remove(path);
}

void Neighborhood::chooseTree(Node *node, bool choose)
{
    ZipRecord *zip = ZipOfNode(node);
    // Only Folder nodes are accepted; a zip node goes through chooseZip.
    if (!zip || node->kind != NodeKind::Folder)
        return;
    // Every node in the subtree, the folder included, gets the same mark, loses its grey and is
    // updated in ChosenFolders.
    forEachBelow(node, [&](Node *n) {
        n->chosenMark = choose;
        n->greyed = false;
        changed(n);
        const QString path = FolderOfNode(n);
        if (choose) {
            // A folder already chosen keeps its toggles.
            if (!zip->ChosenFolders.contains(path)) {
                zip->ChosenFolders.append(path);
                emptyToggles(*zip, path);
            }
        } else {
            zip->ChosenFolders.remove(path);
            emptyToggles(*zip, path);
        }
    });
}

void Neighborhood::ChooseTree(Node *node)
{
    chooseTree(node, true);
}

void Neighborhood::UnchooseTree(Node *node)
{
    chooseTree(node, false);
}

void Neighborhood::chooseZip(Node *zipNode, bool choose, bool wholeTree)
{
    // zipNode must carry a record; every caller checks this first.
    ZipRecord &zip = *zipNode->zip;
    // The root's toggles are emptied whether the zip is chosen or unchosen.
    emptyToggles(zip, rootFolderPath());
    setFolderChosen(zip, rootFolderPath(), choose);
    zipNode->chosenMark = choose;
    zipNode->greyed = false;
    changed(zipNode);
    // With wholeTree set, every folder below the zip follows the zip.
    if (wholeTree)
        for (auto &child : zipNode->children)
            chooseTree(child.get(), choose);
}

void Neighborhood::iconClicked(Node *node)
{
    // Structural nodes and links are ignored, and so is any click while the selection is an unread
    // link.
    if (!contains(node) || node->isStructural() || node->kind == NodeKind::Link)
        return;
    if (m_selected && m_selected->kind == NodeKind::Link)
        return;
    ZipRecord *zip = ZipOfNode(node);
    if (!zip)
        return;
    if (node->kind == NodeKind::Zip) {
        // Example: clicking a collapsed zip whose root is not chosen chooses the root and every
        // folder below it. On an expanded zip, only the root flips.
        chooseZip(node, !zip->ChosenFolders.contains(rootFolderPath()), !node->expanded);
    } else {
        const QString path = FolderOfNode(node);
        emptyToggles(*zip, path);
        const bool choose = !zip->ChosenFolders.contains(path);
        // An expanded folder flips alone; a collapsed folder takes its whole subtree along.
        if (node->expanded) {
            setFolderChosen(*zip, path, choose);
            node->chosenMark = choose;
            node->greyed = false;
            changed(node);
        } else {
            chooseTree(node, choose);
        }
    }
    select(node);
    m_ui->refillContents();
}

void Neighborhood::chooseGroup(Node *node, bool choose)
{
    if (!contains(node))
        return;
    // Only direct children that are opened zips take part; unread links are skipped.
    auto group = [&](Node *g) {
        for (auto &child : g->children) {
            if (child->kind != NodeKind::Zip || !child->zip)
                continue;
            // When choosing, a zip whose root is already chosen only loses its root toggles; its
            // folders are left as they are.
            if (choose && child->zip->ChosenFolders.contains(rootFolderPath())) {
                emptyToggles(*child->zip, rootFolderPath());
                continue;
            }
            chooseZip(child.get(), choose, true);
        }
    };
    if (node->kind == NodeKind::MyZipFiles || node->kind == NodeKind::FavoriteFolder)
        group(node);
    else if (node->kind == NodeKind::FavoritesRoot)
        for (auto &folder : node->children)
            group(folder.get());
    else
        return;
    m_ui->refillContents();
}

void Neighborhood::chooseSelectedFolder(bool choose)
{
    // With no selection, ZipOfNode gets null and returns null, so the method stops at the next
    // check.
    Node *node = m_selected;
    ZipRecord *zip = ZipOfNode(node);
    if (!zip || (node->kind != NodeKind::Zip && node->kind != NodeKind::Folder))
        return;
    const QString path = FolderOfNode(node);
    emptyToggles(*zip, path);
    setFolderChosen(*zip, path, choose);
    node->chosenMark = choose;
    // Only a folder loses its grey here; a zip node keeps whatever grey it had.
    if (node->kind == NodeKind::Folder)
        node->greyed = false;
    changed(node);
    m_ui->refillContents();
}

void Neighborhood::toggleEntries(Node *folderNode, const QList<int> &entries)
{
    ZipRecord *zip = ZipOfNode(folderNode);
    if (!zip || (folderNode->kind != NodeKind::Zip && folderNode->kind != NodeKind::Folder))
        return;
    FolderRecord *folder = zip->folder(FolderOfNode(folderNode));
    if (!folder)
        return;
    // Whether the folder is chosen as a whole or not, an entry's mark flips exactly when it
    // enters or leaves the toggles.
    for (int entry : entries)
        if (entry >= 0 && entry < folder->count())
            folder->Toggles.flip(entry);
    // The folder is greyed while any entry is toggled.
    folderNode->greyed = !folder->Toggles.isEmpty();
    changed(folderNode);
}

void Neighborhood::toggleZips(Node *group, const QList<Node *> &zipNodes)
{
    if (!contains(group) ||
        (group->kind != NodeKind::MyZipFiles && group->kind != NodeKind::FavoriteFolder))
        return;
    for (Node *zipNode : zipNodes) {
        // Unread links and rows whose node has gone are skipped.
        if (!contains(zipNode) || zipNode->parent != group || zipNode->kind != NodeKind::Zip ||
            !zipNode->zip)
            continue;
        // Each zip flips according to its current mark, so a mixed selection stays mixed.
        chooseZip(zipNode, !zipNode->chosenMark, true);
    }
}

// --- Lists ------------------------------------------------------------------------------------

QStringList Neighborhood::BuildChosenZipList() const
{
    // Only open, unretired records take part in the lists.
    return buildChosenZipList(openRecords());
}

QStringList Neighborhood::BuildExpandList(const QString &destination) const
{
    return buildExpandList(openRecords(), destination);
}

QStringList Neighborhood::BuildEraseList() const
{
    return buildEraseList(openRecords());
}

QStringList Neighborhood::BuildInstallList(const QString &zipPath, const QString &destination) const
{
    return buildInstallList(openRecords(), zipPath, destination);
}

// --- Favourites -------------------------------------------------------------------------------

Node *Neighborhood::addFavoriteFolder(const QString &displayName)
{
    // A new favourite folder becomes the last child of the favourites root.
    return insertChild(m_favorites, makeNode(NodeKind::FavoriteFolder, displayName));
}

Node *Neighborhood::addLink(Node *favoriteFolder, const QString &zipPath)
{
    if (!contains(favoriteFolder) || favoriteFolder->kind != NodeKind::FavoriteFolder)
        return nullptr;
    auto link = makeNode(NodeKind::Link, zipPath);
    // The path is kept in data as well as in the text; readings of links open link->data.
    link->data = zipPath;
    link->linkMark = true;
    return insertChild(favoriteFolder, std::move(link));
}

void Neighborhood::OpenAllLinkedFiles(Node *node)
{
    // Only one reading of links runs at a time. Nodes other than the desktop, the favourites root
    // or a favourite folder are ignored.
    if (m_readAll.active || !contains(node))
        return;
    if (node == m_desktop.get() || node == m_favorites || node->kind == NodeKind::FavoriteFolder)
        startReadAll(node);
}

void Neighborhood::startReadAll(Node *node)
{
    m_readAll.active = true;
    // The desktop and the favourites root read every favourite folder; a single favourite folder
    // reads only its own links.
    m_readAll.fromRoot = node->kind != NodeKind::FavoriteFolder;
    m_readAll.links.clear();
    // A new generation makes callbacks still pending from an earlier reading return at once.
    const quint64 generation = ++m_readAll.generation;
    // Only direct children that are links are collected, as ids, so links that go away meanwhile
    // are skipped later.
    auto collect = [this](Node *folder) {
        for (const auto &child : folder->children)
            if (child->kind == NodeKind::Link)
                m_readAll.links.push_back(child->id);
    };
    if (m_readAll.fromRoot)
        for (const auto &folder : m_favorites->children)
            collect(folder.get());
    else
        collect(node);
    m_ui->stateChanged();
    readNextLink(generation);
}

void Neighborhood::readNextLink(quint64 generation)
{
    if (!m_readAll.active || generation != m_readAll.generation)
        return; // stopped, or a newer reading took over
    // AlreadyOpen and Refused never call done, so the loop moves on to the next link itself; only
    // a started reading waits for its callback.
    while (!m_readAll.links.empty()) {
        Node *link = nodeById(m_readAll.links.front());
        m_readAll.links.pop_front();
        if (!link || link->kind != NodeKind::Link)
            continue;
        const OpenResult result =
            OpenZip(link->data, link, [this, generation](bool) { readNextLink(generation); });
        if (result == OpenResult::Started)
            return;
    }
    // The reading ends once every collected link has been tried.
    m_readAll.active = false;
    m_ui->stateChanged();
    // Only a reading from the root serves a waiting find request.
    if (m_readAll.fromRoot && std::exchange(m_findPending, false))
        m_ui->findRequestServed();
    // A reading that scanFinished asked for while this one ran starts now, from the desktop.
    if (std::exchange(m_readAll.againFromRoot, false))
        startReadAll(m_desktop.get());
}

void Neighborhood::dropFindRequest()
{
    if (std::exchange(m_findPending, false))
        m_ui->findRequestDropped();
}

void Neighborhood::stopOpeningLinkedFiles()
{
    if (!m_readAll.active)
        return;
    // A reading from the root that a find request waits for ends here unserved.
    if (m_readAll.fromRoot)
        dropFindRequest();
    m_readAll.active = false;
    m_readAll.links.clear();
    m_readAll.againFromRoot = false;
    m_ui->stateChanged();
}

bool Neighborhood::readAllAfterScan() const
{
    // A source set on the model takes the place of the file.
    if (m_readAllSource)
        return m_readAllSource();
    QStringList lines;
    // A missing or unreadable savestep.txt means no reading after the scan.
    if (!platform::readTextLines(studioFolder() + QStringLiteral("savestep.txt"), &lines))
        return false;
    // The ninth line must read exactly TRUE; a file with fewer than nine lines gives false.
    return lines.size() >= 9 && lines[8] == u"TRUE";
}

} // namespace hb::studio
