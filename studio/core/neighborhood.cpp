// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/core/neighborhood.h"

#include "common/unzipfile.h"
#include "platform/folders.h"
#include "platform/textfile.h"
#include "studio/core/studiologging.h"
#include "studio/core/zipmessages.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace hb::studio {

namespace {

// Reading and mapping let window messages run at most this often (milliseconds).
constexpr int kEventSliceMs = 15;

quint32 le32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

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

// A folder path as the lists write it: "\Root/" is empty.
QString listFolder(const QString &path)
{
    return path == rootFolderPath() ? QString() : path;
}

} // namespace

// --- NameList ---------------------------------------------------------------------------------

void NameList::append(const QString &name)
{
    m_list.append(name);
    ++m_index[name];
}

void NameList::remove(const QString &name)
{
    auto it = m_index.find(name);
    if (it == m_index.end())
        return;
    m_list.removeAll(name);
    m_index.erase(it);
}

void NameList::clear()
{
    m_list.clear();
    m_index.clear();
}

// --- Records ----------------------------------------------------------------------------------

bool FolderRecord::isEncrypted(const QString &name) const
{
    for (qsizetype i = 0; i < Names.size(); ++i)
        if (Names[i] == name && Infos[size_t(i)].encrypted)
            return true;
    return false;
}

QStringList FolderRecord::encrypted() const
{
    QStringList names;
    for (qsizetype i = 0; i < Names.size(); ++i)
        if (Infos[size_t(i)].encrypted)
            names.append(Names[i]);
    return names;
}

FolderRecord *ZipRecord::folder(const QString &path) const
{
    auto it = FolderPaths.constFind(path);
    return it == FolderPaths.constEnd() ? nullptr : Folders[size_t(*it)].get();
}

std::shared_ptr<FolderRecord> ZipRecord::sharedFolder(const QString &path) const
{
    auto it = FolderPaths.constFind(path);
    return it == FolderPaths.constEnd() ? nullptr : Folders[size_t(*it)];
}

// --- The tree ---------------------------------------------------------------------------------

Neighborhood::Neighborhood(NeighborhoodUi *ui)
{
    if (ui)
        m_ui = ui;
    m_desktop = makeNode(NodeKind::Desktop, QStringLiteral("Harbel Desktop"));
    m_desktop->expanded = true;
    m_live.insert(m_desktop.get());
    m_myZipFiles = insertChild(m_desktop.get(),
                               makeNode(NodeKind::MyZipFiles, QStringLiteral("My Zip Files")));
    m_favorites = insertChild(m_desktop.get(), makeNode(NodeKind::FavoritesRoot,
                                                        QStringLiteral("My Favorite Zip Files")));
}

Neighborhood::~Neighborhood() = default;

void Neighborhood::setUi(NeighborhoodUi *ui)
{
    m_ui = ui ? ui : &m_noUi;
}

void Neighborhood::setReader(TUnzipFile *reader)
{
    m_reader = reader;
}

TUnzipFile &Neighborhood::reader()
{
    if (m_reader)
        return *m_reader;
    if (!m_ownReader) {
        m_ownReader = m_libraryFolders.isEmpty() ? std::make_unique<TUnzipFile>()
                                                 : std::make_unique<TUnzipFile>(m_libraryFolders);
        m_ownReader->OnMessageCallback = mainWindowZipMessage;
    }
    return *m_ownReader;
}

QString Neighborhood::studioFolder() const
{
    return m_studioFolder.isEmpty() ? platform::ownFolder() : m_studioFolder;
}

void Neighborhood::setTopLevelTexts(const QString &desktop, const QString &zipFiles,
                                    const QString &favorites)
{
    m_desktop->text = desktop;
    m_myZipFiles->text = zipFiles;
    m_favorites->text = favorites;
    changed(m_desktop.get());
    changed(m_myZipFiles);
    changed(m_favorites);
}

bool Neighborhood::contains(const Node *node) const
{
    return node && m_live.contains(node);
}

void Neighborhood::changed(Node *node)
{
    m_ui->nodeChanged(node);
}

Node *Neighborhood::insertChild(Node *parent, std::unique_ptr<Node> child)
{
    const int row = parent->childCount();
    child->parent = parent;
    child->row = row;
    Node *raw = child.get();
    const bool live = m_live.contains(parent);
    if (live)
        m_ui->beginInsertNodes(parent, row, row);
    parent->children.push_back(std::move(child));
    if (live) {
        std::vector<Node *> stack{raw};
        while (!stack.empty()) {
            Node *n = stack.back();
            stack.pop_back();
            m_live.insert(n);
            for (auto &c : n->children)
                stack.push_back(c.get());
        }
        m_ui->endInsertNodes();
    }
    return raw;
}

bool Neighborhood::isInside(const Node *node, const Node *ancestor) const
{
    for (const Node *n = node; n; n = n->parent)
        if (n == ancestor)
            return true;
    return false;
}

void Neighborhood::moveSelectionOutOf(Node *node)
{
    if (m_selected && isInside(m_selected, node))
        select(node->parent);
}

void Neighborhood::removeChildren(Node *parent, int first, int last)
{
    if (first > last)
        return;
    for (int i = first; i <= last; ++i)
        moveSelectionOutOf(parent->child(i));
    m_ui->beginRemoveNodes(parent, first, last);
    for (int i = first; i <= last; ++i) {
        std::vector<Node *> stack{parent->child(i)};
        while (!stack.empty()) {
            Node *n = stack.back();
            stack.pop_back();
            m_live.remove(n);
            for (auto &c : n->children)
                stack.push_back(c.get());
        }
    }
    parent->children.erase(parent->children.begin() + first, parent->children.begin() + last + 1);
    for (int i = first; i < parent->childCount(); ++i)
        parent->child(i)->row = i;
    m_ui->endRemoveNodes();
}

void Neighborhood::removeNode(Node *node)
{
    removeChildren(node->parent, node->row, node->row);
}

void Neighborhood::select(Node *node)
{
    if (!contains(node))
        return;
    m_selected = node;
    m_ui->selectionChanged(node);
}

void Neighborhood::selectFromView(Node *node)
{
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

void Neighborhood::setExpandedBelow(Node *node, bool expanded)
{
    if (!contains(node))
        return;
    std::vector<Node *> stack{node};
    while (!stack.empty()) {
        Node *n = stack.back();
        stack.pop_back();
        if (n->childCount() > 0)
            setExpanded(n, expanded);
        for (auto &c : n->children)
            stack.push_back(c.get());
    }
}

// --- Opening and closing ----------------------------------------------------------------------

bool Neighborhood::OpenZip(const QString &pathArgument, Node *linkNode)
{
    // A copy: callers pass a link's own text, which mapping the tree replaces.
    const QString path = pathArgument;
    if (m_reading)
        return false;
    m_ui->bringToFront();
    m_reading = true;
    if (m_openZips.contains(path)) {
        if (ZipRecord *open = FindZip(path))
            select(open->ZipNode);
        m_reading = false;
        return false;
    }
    auto owned = std::make_unique<ZipRecord>();
    owned->Path = path;
    owned->FromLink = linkNode != nullptr;
    ZipRecord *record = owned.get();
    m_chain.push_back(std::move(owned));
    m_ui->showStatus(QStringLiteral("Reading file ") + quoted(path) +
                     QStringLiteral(" into memory."));
    m_ui->setBusy(true);

    if (!readEntries(*record)) {
        m_ui->showStatus(QStringLiteral("Error reading file ") + quoted(path) +
                         QStringLiteral(" into memory, try fixing it."));
        m_ui->setBusy(false);
        std::erase_if(m_chain, [record](const auto &r) { return r.get() == record; });
        m_reading = false;
        return false;
    }

    mapTree(*record, linkNode);
    m_ui->showStatus(QStringLiteral("Read ") + QString::number(record->EntryCount) +
                     QStringLiteral(" files into memory from zip ") + quoted(path) + u'.');
    m_openZips.append(path);
    select(record->ZipNode);
    setExpanded(record->ZipNode, true);
    m_ui->setBusy(false);
    m_reading = false;
    return true;
}

bool Neighborhood::readEntries(ZipRecord &record)
{
    QFile file(record.Path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcStudio) << "cannot open" << record.Path << file.errorString();
        return false;
    }
    const qint64 size = file.size();
    file.close();
    if (size == 0)
        return true; // a zip file without entries

    TUnzipFile &zip = reader();
    zip.lpszZipFile = record.Path;
    if (!zip.Run(HB_OP_COUNT))
        return false;
    record.EntryCount = zip.count;

    QElapsedTimer slice;
    slice.start();
    for (qint64 i = 0; i < record.EntryCount; ++i) {
        if (slice.elapsed() >= kEventSliceMs) {
            m_ui->processEvents();
            slice.restart();
        }
        if (!zip.Run(HB_OP_NEXT_MEMBER))
            return false;
        const QString name = zip.memberName();
        const QString folderPath = entryFolderPath(name);
        const QString path = folderPath.isEmpty() ? rootFolderPath() : folderPath;
        FolderRecord *folder = record.folder(path);
        if (!folder) {
            record.FolderPaths.insert(path, int(record.Folders.size()));
            record.Folders.push_back(std::make_shared<FolderRecord>());
            folder = record.Folders.back().get();
            folder->Path = path;
        }
        const QString fileName = name.mid(folderPath.size());
        if (fileName.isEmpty())
            continue; // a directory entry: the folder exists, no file row

        const QByteArray raw = zip.memberInfo();
        EntryInfo info;
        info.size = zip.memberSize();
        info.packed = zip.memberCompressedSize();
        info.crc = le32(raw.constData() + 16);
        std::memcpy(info.date, raw.constData() + 20, 17);
        info.date[17] = 0;
        info.attributes = quint8(raw[298]);
        info.encrypted = (quint8(raw[299]) & HB_MEMBER_ENCRYPTED) != 0;
        record.TotalPacked += qint64(info.packed);
        record.TotalSize += qint64(info.size);
        folder->Names.append(fileName);
        folder->Types.append(m_types.typeOf(fileName));
        folder->Infos.push_back(info);
    }
    record.DateText = shortDateLongTime(QFileInfo(record.Path).lastModified());
    record.RatioTenths =
        qint64(ratioTenths(quint64(record.TotalSize), quint64(record.TotalPacked)));
    return true;
}

void Neighborhood::mapTree(ZipRecord &record, Node *linkNode)
{
    m_ui->showStatus(QStringLiteral("Mapping the tree of ") + QString::number(record.EntryCount) +
                     QStringLiteral(" files in zip file ") + quoted(record.Path) + u'.');
    m_ui->processEvents();

    // The link may have gone while messages ran (a refresh of the neighbourhood); the zip file
    // then goes under "My Zip Files".
    if (linkNode && (!contains(linkNode) || linkNode->kind != NodeKind::Link)) {
        linkNode = nullptr;
        record.FromLink = false;
    }

    // The folders are built on a detached holder and enter the tree in one insertion.
    auto holder = makeNode(NodeKind::Zip, fileNameOfPath(record.Path));
    holder->data = record.Path;
    holder->zip = &record;
    QHash<QString, Node *> made; // folder path prefix -> its node
    QElapsedTimer slice;
    slice.start();
    for (const auto &folder : record.Folders) {
        if (folder->Path == rootFolderPath())
            continue;
        // A path ends with "/" or ":"; only a "/" leaves an empty last piece.
        QStringList parts = folder->Path.split(u'/');
        if (folder->Path.endsWith(u'/'))
            parts.removeLast();
        Node *at = holder.get();
        QString prefix;
        for (const QString &part : std::as_const(parts)) {
            prefix += part;
            prefix += u'/';
            Node *next = made.value(prefix);
            if (!next) {
                auto node = makeNode(NodeKind::Folder, part);
                node->parent = at;
                node->row = at->childCount();
                next = node.get();
                at->children.push_back(std::move(node));
                made.insert(prefix, next);
            }
            at = next;
        }
        if (slice.elapsed() >= kEventSliceMs) {
            m_ui->processEvents();
            slice.restart();
            if (linkNode && !contains(linkNode)) {
                linkNode = nullptr;
                record.FromLink = false;
            }
        }
    }

    if (linkNode) {
        linkNode->kind = NodeKind::Zip;
        linkNode->data = record.Path;
        linkNode->text = holder->text;
        linkNode->linkMark = false;
        linkNode->greyed = false;
        linkNode->zip = &record;
        record.ZipNode = linkNode;
        changed(linkNode);
        const int count = holder->childCount();
        if (count > 0) {
            m_ui->beginInsertNodes(linkNode, 0, count - 1);
            for (auto &child : holder->children) {
                child->parent = linkNode;
                std::vector<Node *> stack{child.get()};
                while (!stack.empty()) {
                    Node *n = stack.back();
                    stack.pop_back();
                    m_live.insert(n);
                    for (auto &c : n->children)
                        stack.push_back(c.get());
                }
                linkNode->children.push_back(std::move(child));
            }
            m_ui->endInsertNodes();
        }
    } else {
        record.ZipNode = insertChild(m_myZipFiles, std::move(holder));
    }
}

Node *Neighborhood::zipNodeOf(const Node *node) const
{
    for (const Node *n = node; n; n = n->parent)
        if (n->kind == NodeKind::Zip)
            return const_cast<Node *>(n);
    return nullptr;
}

void Neighborhood::retire(ZipRecord *record)
{
    record->Folders.clear();
    record->FolderPaths.clear();
    record->ChosenFolders.clear();
    record->ZipNode = nullptr;
    record->retired = true;
    std::erase_if(m_chain, [record](const auto &r) { return r.get() == record; });
}

void Neighborhood::CloseZip(Node *node)
{
    if (!contains(node) || node->isStructural())
        return;
    Node *zipNode = zipNodeOf(node);
    if (!zipNode || !zipNode->zip)
        return;
    ZipRecord *record = zipNode->zip;
    m_openZips.removeOne(record->Path);
    if (zipNode->parent->kind == NodeKind::FavoriteFolder) {
        removeChildren(zipNode, 0, zipNode->childCount() - 1);
        zipNode->kind = NodeKind::Link;
        zipNode->linkMark = true;
        zipNode->greyed = false;
        zipNode->chosenMark = false;
        zipNode->expanded = false;
        zipNode->text = record->Path;
        zipNode->zip = nullptr;
        changed(zipNode);
        select(zipNode->parent);
    } else {
        removeNode(zipNode);
    }
    retire(record);
}

void Neighborhood::RefreshZip(Node *node)
{
    if (!contains(node) || node->isStructural())
        return;
    Node *zipNode = zipNodeOf(node);
    if (!zipNode || !zipNode->zip)
        return;
    const QString path = zipNode->zip->Path;
    const bool fromLink = zipNode->parent->kind == NodeKind::FavoriteFolder;
    CloseZip(zipNode);
    OpenZip(path, fromLink ? zipNode : nullptr);
}

void Neighborhood::RefreshNeighborhood()
{
    m_ui->setCommandEnabled(Command::UpdateFavorites, false);
    m_ui->setCommandEnabled(Command::CloseFile, false);
    for (int f = 0; f < m_favorites->childCount(); ++f) {
        Node *folder = m_favorites->child(f);
        for (int i = folder->childCount() - 1; i >= 0; --i)
            if (folder->child(i)->kind == NodeKind::Zip)
                CloseZip(folder->child(i));
    }
    m_ui->setCommandEnabled(Command::CloseFile, true);
    removeChildren(m_favorites, 0, m_favorites->childCount() - 1);
    if (m_startScan)
        m_startScan();
    else
        favoritesScanEnded(); // nothing scans: the commands must not stay greyed
    m_ui->refillContents();
}

// --- Look-ups ---------------------------------------------------------------------------------

ZipRecord *Neighborhood::FindZip(const QString &path) const
{
    for (const auto &record : m_chain)
        if (!record->retired && record->ZipNode && record->Path == path)
            return record.get();
    return nullptr;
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
    for (const auto &record : m_chain)
        if (!record->retired && record->ZipNode)
            records.push_back(record.get());
    return records;
}

void Neighborhood::RevealZip(const QString &name)
{
    for (const auto &child : m_myZipFiles->children)
        if (child->text == name) {
            select(child.get());
            return;
        }
    for (const auto &folder : m_favorites->children)
        for (const auto &child : folder->children)
            if (child->text == name) {
                select(child.get());
                return;
            }
}

void Neighborhood::RevealEntry(const QString &entryName, const QString &zipPath,
                               const QString &folderPath)
{
    ZipRecord *zip = FindZip(zipPath);
    if (!zip)
        return;
    Node *at = zip->ZipNode;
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
    m_revealedEntry = entryName;
    select(at);
    m_ui->refillContents();
}

QString Neighborhood::takeRevealedEntry()
{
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
    if (choose) {
        if (!zip.ChosenFolders.contains(path))
            zip.ChosenFolders.append(path);
    } else {
        zip.ChosenFolders.remove(path);
    }
}

void Neighborhood::chooseTree(Node *node, bool choose)
{
    ZipRecord *zip = ZipOfNode(node);
    if (!zip || node->kind != NodeKind::Folder)
        return;
    std::vector<Node *> stack{node};
    while (!stack.empty()) {
        Node *n = stack.back();
        stack.pop_back();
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
        for (auto &c : n->children)
            stack.push_back(c.get());
    }
}

void Neighborhood::ChooseTree(Node *node)
{
    chooseTree(node, true);
}

void Neighborhood::UnchooseTree(Node *node)
{
    chooseTree(node, false);
}

void Neighborhood::iconClicked(Node *node)
{
    if (!contains(node) || node->isStructural() || node->kind == NodeKind::Link)
        return;
    if (m_selected && m_selected->kind == NodeKind::Link)
        return;
    ZipRecord *zip = ZipOfNode(node);
    if (!zip)
        return;
    if (node->kind == NodeKind::Zip) {
        emptyToggles(*zip, rootFolderPath());
        const bool choose = !zip->ChosenFolders.contains(rootFolderPath());
        setFolderChosen(*zip, rootFolderPath(), choose);
        node->chosenMark = choose;
        changed(node);
        if (!node->expanded)
            for (auto &child : node->children)
                chooseTree(child.get(), choose);
    } else {
        const QString path = FolderOfNode(node);
        emptyToggles(*zip, path);
        const bool choose = !zip->ChosenFolders.contains(path);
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
    auto group = [&](Node *g) {
        for (auto &child : g->children) {
            if (child->kind != NodeKind::Zip || !child->zip)
                continue;
            ZipRecord &zip = *child->zip;
            emptyToggles(zip, rootFolderPath());
            if (choose && zip.ChosenFolders.contains(rootFolderPath()))
                continue;
            setFolderChosen(zip, rootFolderPath(), choose);
            child->chosenMark = choose;
            changed(child.get());
            for (auto &folder : child->children)
                chooseTree(folder.get(), choose);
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
    Node *node = m_selected;
    ZipRecord *zip = ZipOfNode(node);
    if (!zip || (node->kind != NodeKind::Zip && node->kind != NodeKind::Folder))
        return;
    const QString path = FolderOfNode(node);
    emptyToggles(*zip, path);
    setFolderChosen(*zip, path, choose);
    node->chosenMark = choose;
    if (node->kind == NodeKind::Folder)
        node->greyed = false;
    changed(node);
    m_ui->refillContents();
}

void Neighborhood::toggleEntries(Node *folderNode, const QStringList &names)
{
    ZipRecord *zip = ZipOfNode(folderNode);
    if (!zip || (folderNode->kind != NodeKind::Zip && folderNode->kind != NodeKind::Folder))
        return;
    FolderRecord *folder = zip->folder(FolderOfNode(folderNode));
    if (!folder)
        return;
    // Whether the folder is chosen as a whole or not, a row's mark flips exactly when its name
    // enters or leaves the toggles.
    for (const QString &name : names) {
        if (folder->Toggles.contains(name))
            folder->Toggles.remove(name);
        else
            folder->Toggles.append(name);
    }
    folderNode->greyed = !folder->Toggles.isEmpty();
    changed(folderNode);
}

void Neighborhood::toggleZips(Node *group, const QStringList &names)
{
    if (!contains(group) ||
        (group->kind != NodeKind::MyZipFiles && group->kind != NodeKind::FavoriteFolder))
        return;
    for (const QString &name : names) {
        Node *zipNode = nullptr;
        for (auto &child : group->children)
            if (child->kind == NodeKind::Zip && child->text == name) {
                zipNode = child.get();
                break;
            }
        if (!zipNode || !zipNode->zip)
            continue; // unread links and vanished rows
        ZipRecord &zip = *zipNode->zip;
        emptyToggles(zip, rootFolderPath());
        const bool choose = !zipNode->chosenMark;
        setFolderChosen(zip, rootFolderPath(), choose);
        zipNode->chosenMark = choose;
        changed(zipNode);
        for (auto &folder : zipNode->children)
            chooseTree(folder.get(), choose);
    }
}

// --- Lists ------------------------------------------------------------------------------------

QStringList Neighborhood::BuildChosenZipList() const
{
    QStringList list;
    for (const ZipRecord *zip : openRecords()) {
        for (const auto &folder : zip->Folders) {
            if ((folder->hasFiles() && zip->ChosenFolders.contains(folder->Path)) ||
                !folder->Toggles.isEmpty()) {
                if (!list.contains(zip->Path))
                    list.append(zip->Path);
                break;
            }
        }
    }
    return list;
}

QStringList Neighborhood::BuildExpandList(const QString &destination) const
{
    QStringList list;
    for (const ZipRecord *zip : openRecords()) {
        list << QStringLiteral("$") << zip->Path << destination;
        const qsizetype head = list.size();
        for (const auto &folder : zip->Folders) {
            if (!folder->hasFiles())
                continue;
            const QString prefix = listFolder(folder->Path);
            const bool whole = zip->ChosenFolders.contains(folder->Path);
            if (whole && folder->Toggles.isEmpty()) {
                list << prefix + QStringLiteral("*.*");
            } else if (whole) {
                for (const QString &name : folder->Names)
                    if (!folder->Toggles.contains(name))
                        list << prefix + name;
            } else {
                for (const QString &name : folder->Toggles.list())
                    list << prefix + name;
            }
        }
        if (list.size() == head)
            list.resize(head - 3);
    }
    if (!list.isEmpty())
        list.removeFirst();
    list << QStringLiteral("$");
    return list;
}

QStringList Neighborhood::BuildEraseList() const
{
    QStringList list;
    for (const ZipRecord *zip : openRecords()) {
        list << QStringLiteral("\\|/") << zip->Path;
        for (const auto &folder : zip->Folders) {
            if (!folder->hasFiles())
                continue;
            const QString prefix = listFolder(folder->Path);
            QStringList items;
            if (zip->ChosenFolders.contains(folder->Path)) {
                for (const QString &name : folder->Names)
                    if (!folder->Toggles.contains(name))
                        items << quoted(prefix + name);
            } else if (!folder->Toggles.isEmpty()) {
                for (const QString &name : folder->Toggles.list())
                    items << quoted(prefix + name);
            } else {
                continue;
            }
            list << items.join(u' ');
        }
    }
    return list;
}

QStringList Neighborhood::BuildInstallList(const QString &zipPath, const QString &destination) const
{
    QStringList list;
    for (const ZipRecord *zip : openRecords()) {
        if (zip->Path != zipPath)
            continue;
        list << zip->Path << destination;
        for (const auto &folder : zip->Folders)
            if (folder->hasFiles())
                list << listFolder(folder->Path) + QStringLiteral("*.*");
        break;
    }
    list << QStringLiteral("$");
    return list;
}

// --- Favourites -------------------------------------------------------------------------------

Node *Neighborhood::addFavoriteFolder(const QString &displayName)
{
    return insertChild(m_favorites, makeNode(NodeKind::FavoriteFolder, displayName));
}

Node *Neighborhood::addLink(Node *favoriteFolder, const QString &zipPath)
{
    if (!contains(favoriteFolder) || favoriteFolder->kind != NodeKind::FavoriteFolder)
        return nullptr;
    auto link = makeNode(NodeKind::Link, zipPath);
    link->data = zipPath;
    link->linkMark = true;
    return insertChild(favoriteFolder, std::move(link));
}

void Neighborhood::favoritesScanEnded()
{
    m_ui->setCommandEnabled(Command::UpdateFavorites, true);
    setExpanded(m_favorites, true);
}

bool Neighborhood::readLinksOf(Node *folder)
{
    for (int i = 0; contains(folder) && i < folder->childCount(); ++i) {
        if (!m_readingAllLinks)
            return false;
        Node *child = folder->child(i);
        if (child->kind == NodeKind::Link)
            OpenZip(child->text, child);
    }
    return true;
}

void Neighborhood::OpenAllLinkedFiles(Node *node)
{
    if (m_readingAllLinks || !contains(node))
        return;
    if (node == m_desktop.get() || node == m_favorites) {
        m_readingAllLinks = true;
        for (int f = 0; f < m_favorites->childCount(); ++f)
            if (!readLinksOf(m_favorites->child(f)))
                return; // stopped: the find request stays unserved
        m_readingAllLinks = false;
        if (std::exchange(m_findPending, false))
            m_ui->findRequestServed();
    } else if (node->kind == NodeKind::FavoriteFolder) {
        m_readingAllLinks = true;
        readLinksOf(node);
        m_readingAllLinks = false;
    }
}

bool Neighborhood::readAllAfterScan() const
{
    if (m_readAllSource)
        return m_readAllSource();
    QStringList lines;
    if (!platform::readTextLines(studioFolder() + QStringLiteral("savestep.txt"), &lines))
        return false;
    return lines.size() >= 9 && lines[8] == u"TRUE";
}

} // namespace hb::studio
