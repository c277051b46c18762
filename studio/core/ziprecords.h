// SPDX-License-Identifier: GPL-3.0-or-later
// The plain records of the Zip Neighborhood: tree nodes, the in-memory directory of an opened zip
// file (ZipRecord, one FolderRecord per folder path), and the chosen state kept in them.
//
// Every node has an identity (Node::id) that is never reused; rows of the contents list, links and
// chosen marks refer to nodes by it, and to entries by their index in the folder, never by a
// display text: two zip files or two links may carry the same name. Inside a zip file only "/"
// separates folders; ":" is an ordinary character of a name.
#pragma once

#include "platform/filenames.h"
#include "studio/core/entrytexts.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <vector>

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
    quint64 id = 0; // given when the node enters the tree; never reused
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

// An ordered list of texts with constant-time membership (the chosen folders of a zip file).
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
    QSet<QString> m_index;
};

// The entries of a folder whose chosen state is the opposite of the folder's, by index, in the
// order they were toggled, with constant-time membership.
class EntryToggles
{
public:
    bool contains(int entry) const { return m_index.contains(entry); }
    // Adds the entry when it is not toggled, removes it when it is.
    void flip(int entry);
    void add(int entry);
    void clear();
    bool isEmpty() const { return m_list.empty(); }
    qsizetype size() const { return qsizetype(m_list.size()); }
    const std::vector<int> &list() const { return m_list; }

private:
    std::vector<int> m_list;
    QSet<int> m_index;
};

// One file entry of a folder, with the values its display texts are made from.
struct EntryInfo
{
    quint64 size = 0;
    quint64 packed = 0;
    quint32 crc = 0;
    quint8 attributes = 0;
    bool encrypted = false;
    bool aes = false; // encrypted with AES (method 99)
    char date[18] = {}; // "MM/DD/YY HH:MM:SS" as the library gives it
};

// The file entries of one folder. Names are kept end to end in one buffer (a million entries
// would otherwise be a million separate strings).
struct FolderRecord
{
    QString Path;                 // "\Root/" or the stored folder path ending with "/"
    std::vector<EntryInfo> Infos; // one per entry, in directory order
    EntryToggles Toggles;

    bool hasFiles() const { return !m_ends.empty(); }
    int count() const { return int(m_ends.size()); }
    // The file name of entry i (the part after the folder path).
    QStringView nameView(int i) const
    {
        const quint32 start = i == 0 ? 0 : m_ends[size_t(i) - 1];
        return QStringView(m_names).mid(start, m_ends[size_t(i)] - start);
    }
    QString name(int i) const { return nameView(i).toString(); }
    // The index of the first entry of that name, or -1.
    int indexOf(QStringView name) const;
    // Every name, in order (tests, small folders).
    QStringList names() const;
    void appendEntry(QStringView name, const EntryInfo &info);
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
    // The path of entry i inside the zip file ("" for the top level, then the name).
    QString entryPath(int i) const;

private:
    QString m_names;             // every name, end to end
    std::vector<quint32> m_ends; // where each name ends in m_names
};

// What a zip file looked like on disk when it was read: a later difference means it changed.
struct ZipStamp
{
    qint64 size = 0;
    qint64 mtimeNs = 0;
    quint64 inode = 0;
    quint64 device = 0;

    bool operator==(const ZipStamp &) const = default;
    static ZipStamp of(const platform::FileStatus &status);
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
    ZipStamp Stamp;
    bool retired = false;

    FolderRecord *folder(const QString &path) const;
    std::shared_ptr<FolderRecord> sharedFolder(const QString &path) const;
    bool isChosen(const FolderRecord &folder, int entry) const
    {
        return ChosenFolders.contains(folder.Path) != folder.Toggles.contains(entry);
    }
};

} // namespace hb::studio
