// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/core/zipdirectory.h"

#include "common/unzipfile.h"
#include "platform/filenames.h"
#include "studio/core/studiologging.h"
#include "studio/core/zipmessages.h"

#include <QDateTime>
#include <QFileInfo>

#include <cstring>
#include <unistd.h>

namespace hb::studio {

namespace {

quint32 le32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

bool cancelled(const std::atomic<bool> *cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

// Closes the descriptor when the reading ends, whichever way.
class FdCloser
{
public:
    explicit FdCloser(int fd) : m_fd(fd) {}
    ~FdCloser()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FdCloser(const FdCloser &) = delete;
    FdCloser &operator=(const FdCloser &) = delete;

private:
    int m_fd;
};

// The folder nodes of the tree, each folder once, in order of first appearance; folders that
// hold no entry of their own are made on the way.
std::unique_ptr<Node> buildTree(const ZipDirectory &dir)
{
    auto zip = std::make_unique<Node>();
    zip->kind = NodeKind::Zip;
    zip->text = fileNameOfPath(dir.path);
    zip->data = dir.path;
    QHash<QString, Node *> made; // folder path prefix -> its node
    for (const auto &folder : dir.Folders) {
        if (folder->Path == rootFolderPath())
            continue;
        Node *at = zip.get();
        qsizetype start = 0;
        const QString &path = folder->Path;
        while (start < path.size()) {
            qsizetype end = path.indexOf(u'/', start);
            if (end < 0)
                end = path.size();
            const QString prefix = path.left(end + 1);
            Node *next = made.value(prefix);
            if (!next) {
                auto node = std::make_unique<Node>();
                node->kind = NodeKind::Folder;
                node->text = path.mid(start, end - start);
                node->parent = at;
                node->row = at->childCount();
                next = node.get();
                at->children.push_back(std::move(node));
                made.insert(prefix, next);
            }
            at = next;
            start = end + 1;
        }
    }
    return zip;
}

} // namespace

ZipDirectory readZipDirectory(const QString &path, const QStringList &libraryFolders,
                              const std::atomic<bool> *cancel)
{
    ZipDirectory dir;
    dir.path = path;
    const int fd = platform::openRegularFile(path, &dir.error);
    if (fd < 0) {
        qCDebug(lcStudio) << "not opened as a zip file:" << path << dir.error;
        return dir;
    }
    FdCloser closer(fd);
    const platform::FileStatus status = platform::fileStatus(fd);
    dir.Stamp = ZipStamp::of(status);
    dir.tree = buildTree(dir);
    if (status.size == 0) {
        dir.ok = true; // a zip file without entries: no date, no totals
        return dir;
    }

    // The library reads the very file opened above: through its descriptor's name, which any
    // file name reaches and which cannot be swapped for another file meanwhile.
    const QString fdPath = QStringLiteral("/proc/self/fd/") + QString::number(fd);
    const bool viaFd = QFileInfo::exists(fdPath);
    const auto reader = libraryFolders.isEmpty() ? std::make_unique<TUnzipFile>()
                                                 : std::make_unique<TUnzipFile>(libraryFolders);
    TUnzipFile &zip = *reader;
    zip.lpszZipFile = viaFd ? fdPath : path;
    zip.wUnzipSubOptions = TUnzipFile::USO_MINORCANCEL;
    // A wait for another process's lock on the zip ends when the reading is cancelled.
    zip.OnMajorCallback = [cancel](const QString &, int) { return cancelled(cancel); };
    zip.OnMinorCallback = [cancel](const QString &, int) { return cancelled(cancel); };
    zip.OnMessageCallback = [&dir, &fdPath, viaFd](int number, int boxType, qint64 p1, qint64 p2,
                                                   QString &text, QString &title, int &result) {
        if (number == 13)
            return 1; // the per-item information message: nothing to show
        mainWindowZipMessage(number, boxType, p1, p2, text, title, result);
        if (viaFd)
            text.replace(fdPath, dir.path);
        dir.messages.push_back({boxType, title, text});
        return 1; // shown later by the user-interface thread; the default answer stands
    };

    if (!zip.Run(HB_OP_COUNT))
        return dir;
    dir.EntryCount = zip.count;
    FolderRecord *folder = nullptr; // the folder of the previous entry: entries come grouped
    for (qint64 i = 0; i < dir.EntryCount; ++i) {
        if ((i & 4095) == 0 && cancelled(cancel))
            return dir;
        if (!zip.Run(HB_OP_NEXT_MEMBER))
            return dir;
        const QString name = zip.memberName();
        const qsizetype slash = name.lastIndexOf(u'/');
        const QStringView folderPath = QStringView(name).left(slash + 1);
        const bool root = folderPath.isEmpty();
        if (!folder || (root ? folder->Path != rootFolderPath() : folder->Path != folderPath)) {
            const QString key = root ? rootFolderPath() : folderPath.toString();
            folder = nullptr;
            if (auto it = dir.FolderPaths.constFind(key); it != dir.FolderPaths.constEnd())
                folder = dir.Folders[size_t(*it)].get();
            if (!folder) {
                dir.FolderPaths.insert(key, int(dir.Folders.size()));
                dir.Folders.push_back(std::make_shared<FolderRecord>());
                folder = dir.Folders.back().get();
                folder->Path = key;
            }
        }
        if (slash + 1 == name.size())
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
        info.aes = info.encrypted && (quint8(raw[10]) | quint8(raw[11]) << 8) == 99;
        dir.TotalPacked += qint64(info.packed);
        dir.TotalSize += qint64(info.size);
        folder->appendEntry(QStringView(name).mid(slash + 1), info);
    }
    dir.DateText = shortDateLongTime(QDateTime::fromMSecsSinceEpoch(status.mtimeNs / 1000000));
    dir.tree = buildTree(dir);
    dir.ok = true;
    return dir;
}

} // namespace hb::studio
