// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ziplib/common/growjournal.h"

#include "platform/core/bytes.h"
#include "platform/core/fileio.h"
#include "platform/core/uniquefd.h"
#include "platform/ziplib/include/hbziplib.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace hb::ziplib {

namespace {

// The journal's first 8 bytes; parse rejects a file without them.
constexpr char kMagic[8] = {'H', 'B', 'G', 'R', 'O', 'W', '0', '1'};
// Bytes kept from the front of the file and from just before the old directory: growth never
// changes them, so they tell the zip from another file that got its inode.
constexpr uint64_t kProbe = 256;

// Device and inode name a file; the birth time, when the filesystem gives one, tells it apart from
// a later file that reuses the same inode.
struct Identity
{
    uint64_t device = 0;
    uint64_t inode = 0;
    uint32_t hasBirth = 0;
    int64_t birthSeconds = 0;
    uint32_t birthNanoseconds = 0;
};

// statx runs on the descriptor itself via an empty path and AT_EMPTY_PATH. If that fails, fstat
// gives device and inode only, with hasBirth left at 0.
bool identityOf(int fd, Identity *id)
{
    struct statx sx
    {
    };
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) == 0) {
        id->device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        id->inode = sx.stx_ino;
        id->hasBirth = (sx.stx_mask & STATX_BTIME) ? 1 : 0;
        id->birthSeconds = id->hasBirth ? sx.stx_btime.tv_sec : 0;
        id->birthNanoseconds = id->hasBirth ? sx.stx_btime.tv_nsec : 0;
        return true;
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return false;
    id->device = st.st_dev;
    id->inode = st.st_ino;
    return true;
}

// A file has at most one journal, named by its device and inode in hex.
std::string journalName(const Identity &id)
{
    char name[64];
    std::snprintf(name, sizeof name, "zip-growth-%llx-%llx", (unsigned long long)id.device,
                  (unsigned long long)id.inode);
    return name;
}

// The bytes growth leaves alone: the front of the file and what lies just before tailStart.
bool readProbes(int fd, uint64_t tailStart, std::string *head, std::string *before)
{
    // n = min(tailStart, 256). With tailStart 100, both probes are bytes 0 to 99; with tailStart
    // 0, both are empty and nothing is read.
    const uint64_t n = std::min(tailStart, kProbe);
    head->assign(size_t(n), '\0');
    before->assign(size_t(n), '\0');
    return n == 0 || (readFully(fd, 0, head->data(), head->size()) &&
                      readFully(fd, tailStart - n, before->data(), before->size()));
}

void appendBytes(std::string &out, const std::string &bytes)
{
    core::appendLe32(out, uint32_t(bytes.size()));
    out += bytes;
}

// tail holds the bytes from tailStart to the old end, which growth overwrites; oldSize is the
// file's length before growth.
struct Record
{
    Identity id;
    uint64_t oldSize = 0, tailStart = 0;
    std::string head, before, zipPath, tail;
};

// Fields are written little-endian in a fixed order that parse reads back. Strings carry a 32-bit
// length, the tail a 64-bit one, and a CRC-32 of everything before it ends the journal.
std::string serialize(const Record &r)
{
    std::string out(kMagic, sizeof kMagic);
    core::appendLe64(out, r.id.device);
    core::appendLe64(out, r.id.inode);
    core::appendLe32(out, r.id.hasBirth);
    core::appendLe64(out, uint64_t(r.id.birthSeconds));
    core::appendLe32(out, r.id.birthNanoseconds);
    core::appendLe64(out, r.oldSize);
    core::appendLe64(out, r.tailStart);
    appendBytes(out, r.head);
    appendBytes(out, r.before);
    appendBytes(out, r.zipPath);
    core::appendLe64(out, r.tail.size());
    out += r.tail;
    core::appendLe32(
        out, uint32_t(crc32(0, reinterpret_cast<const Bytef *>(out.data()), uInt(out.size()))));
    return out;
}

// Reads fields in order from a journal's bytes; every read is bounds-checked.
class Reader
{
public:
    explicit Reader(const std::string &bytes) : m_bytes(bytes) {}
    bool u32(uint32_t *v)
    {
        return take(4, [&](auto *p) { *v = core::le32(p); });
    }
    bool u64(uint64_t *v)
    {
        return take(8, [&](auto *p) { *v = core::le64(p); });
    }
    bool bytes(uint64_t size, std::string *out)
    {
        // The bound is written as remaining < size so that a huge size read from a damaged journal
        // cannot overflow m_pos + size.
        if (m_bytes.size() - m_pos < size)
            return false;
        out->assign(m_bytes, m_pos, size_t(size));
        m_pos += size_t(size);
        return true;
    }
    bool counted(std::string *out)
    {
        uint32_t n = 0;
        return u32(&n) && bytes(n, out);
    }
    size_t position() const { return m_pos; }

private:
    template <typename F> bool take(size_t n, F f)
    {
        if (m_bytes.size() - m_pos < n)
            return false;
        f(reinterpret_cast<const unsigned char *>(m_bytes.data() + m_pos));
        m_pos += n;
        return true;
    }
    const std::string &m_bytes;
    size_t m_pos = 0;
};

bool parse(const std::string &bytes, Record *r)
{
    // Magic and CRC are checked before any field, so a torn or partly written journal is rejected
    // as a whole.
    if (bytes.size() < sizeof kMagic + 4 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return false;
    const size_t body = bytes.size() - 4;
    const uint32_t crc =
        uint32_t(crc32(0, reinterpret_cast<const Bytef *>(bytes.data()), uInt(body)));
    if (crc != core::le32(reinterpret_cast<const unsigned char *>(bytes.data() + body)))
        return false;
    Reader in(bytes);
    std::string magic;
    uint64_t birth = 0, tailSize = 0;
    const bool ok = in.bytes(sizeof kMagic, &magic) && in.u64(&r->id.device) &&
                    in.u64(&r->id.inode) && in.u32(&r->id.hasBirth) && in.u64(&birth) &&
                    in.u32(&r->id.birthNanoseconds) && in.u64(&r->oldSize) &&
                    in.u64(&r->tailStart) && in.counted(&r->head) && in.counted(&r->before) &&
                    in.counted(&r->zipPath) && in.u64(&tailSize) && in.bytes(tailSize, &r->tail);
    r->id.birthSeconds = int64_t(birth);
    // Every byte up to the CRC must have been read, and the tail must reach exactly the old end.
    return ok && in.position() == body && r->tailStart + r->tail.size() == r->oldSize;
}

bool readWhole(int fd, std::string *out)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return false;
    out->assign(size_t(st.st_size), '\0');
    return readFully(fd, 0, out->data(), out->size());
}

// The journal belongs to this very file, and the file is what growth left of it.
bool fits(int fd, const Record &r)
{
    Identity now;
    if (!identityOf(fd, &now) || now.device != r.id.device || now.inode != r.id.inode)
        return false;
    // Birth times are compared only when both the journal and the file have one.
    if (now.hasBirth && r.id.hasBirth &&
        (now.birthSeconds != r.id.birthSeconds || now.birthNanoseconds != r.id.birthNanoseconds))
        return false;
    struct stat st
    {
    };
    // A file shorter than tailStart cannot be what growth left.
    if (::fstat(fd, &st) != 0 || uint64_t(st.st_size) < r.tailStart)
        return false;
    std::string head, before;
    return readProbes(fd, r.tailStart, &head, &before) && head == r.head && before == r.before;
}

// The journal is unlinked and the folder synced so the removal lasts; failures are not reported.
void drop(const std::string &folder, const std::string &path)
{
    ::unlink(path.c_str());
    core::syncFolder(folder);
}

} // namespace

ZipError GrowthJournal::write(int fd, const std::string &zipPath, uint64_t tailStart,
                              const std::string &tail)
{
    Record r;
    if (!identityOf(fd, &r.id))
        return {HB_ZE_TEMP, errno, "cannot identify the zip file " + zipPath};
    // The journal lives in the state folder, not beside the zip.
    const std::string folder = core::stateFolder(true);
    if (folder.empty())
        return {HB_ZE_TEMP, errno, "no state folder for the growth journal"};
    r.tailStart = tailStart;
    // For a 1000-byte zip grown from offset 900, tail holds the 100 bytes at 900 and oldSize is
    // 1000.
    r.oldSize = tailStart + tail.size();
    r.zipPath = zipPath;
    r.tail = tail;
    if (!readProbes(fd, tailStart, &r.head, &r.before))
        return {HB_ZE_READ, errno, "cannot read the zip file " + zipPath};
    const std::string bytes = serialize(r);
    const std::string path = folder + "/" + journalName(r.id);
    core::UniqueFd j(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!j)
        return {HB_ZE_TEMP, errno, "cannot create the growth journal " + path};
    // The journal reaches disk (data, close and folder entry) before write returns success.
    // restoreInterruptedGrowth therefore treats a journal it cannot parse as one written before
    // the zip was touched.
    if (!core::writeFully(j.get(), 0, bytes.data(), bytes.size()) || ::fsync(j.get()) != 0 ||
        !j.close() || !core::syncFolder(folder)) {
        // errno is saved before unlink can change it.
        const int err = errno;
        ::unlink(path.c_str());
        return {HB_ZE_TEMP, err, "cannot write the growth journal " + path};
    }
    // m_path is set only once the journal is durable, so remove does nothing after a failed write.
    m_path = path;
    return {};
}

ZipError GrowthJournal::remove()
{
    if (m_path.empty())
        return {};
    // A journal that is already gone counts as removed.
    if (::unlink(m_path.c_str()) != 0 && errno != ENOENT)
        return {HB_ZE_WRITE, errno, "cannot remove the growth journal " + m_path};
    const std::string folder = m_path.substr(0, m_path.rfind('/'));
    // m_path is cleared before the folder sync, so a second call does nothing even if the sync
    // fails.
    m_path.clear();
    // Were the removal lost, the next operation would take the grown zip back to its old end.
    if (!core::syncFolder(folder))
        return {HB_ZE_WRITE, errno, "cannot sync the state folder " + folder};
    return {};
}

bool growthJournalExists(int fd)
{
    Identity id;
    if (!identityOf(fd, &id))
        return false;
    const std::string folder = core::stateFolder(false);
    struct stat st
    {
    };
    // lstat checks the name without following a link.
    return !folder.empty() && ::lstat((folder + "/" + journalName(id)).c_str(), &st) == 0;
}

ZipError restoreInterruptedGrowth(int fd, const std::string &zipPath)
{
    Identity id;
    const std::string folder = core::stateFolder(false);
    // With no state folder, no identity or no journal, there is nothing to restore, and that
    // counts as success.
    if (folder.empty() || !identityOf(fd, &id))
        return {};
    const std::string path = folder + "/" + journalName(id);
    core::UniqueFd j(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!j)
        return {};
    std::string bytes;
    Record r;
    if (!readWhole(j.get(), &bytes) || !parse(bytes, &r) || !fits(fd, r)) {
        // Never completed (so the zip was not touched yet), or not this file's.
        drop(folder, path);
        return {};
    }
    const std::string failed = "cannot restore the zip file " + zipPath +
                               " after an interrupted growth (its journal is " + path + ")";
    // The zip is reopened by path for writing and must be the same device and inode as fd, so a
    // file that replaced the path is left untouched.
    core::UniqueFd w(::open(zipPath.c_str(), O_RDWR | O_CLOEXEC));
    struct stat st
    {
    };
    if (!w || ::fstat(w.get(), &st) != 0)
        return {HB_ZE_OPEN, errno, failed};
    if (st.st_dev != id.device || st.st_ino != id.inode)
        return {HB_ZE_OPEN, 0, failed};
    // The saved tail is written back, the file is cut to its old length (dropping what growth
    // added), and the result is synced. Only after that is the journal dropped; on failure it
    // stays so a later call can retry.
    if (!core::writeFully(w.get(), r.tailStart, r.tail.data(), r.tail.size()) ||
        ::ftruncate(w.get(), off_t(r.oldSize)) != 0 || ::fsync(w.get()) != 0)
        return {HB_ZE_WRITE, errno, failed};
    drop(folder, path);
    return {};
}

} // namespace hb::ziplib
