// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ziplib/unzip/volumeset.h"

#include "platform/core/bytes.h"
#include "platform/core/fileio.h"
#include "platform/mounts/holding.h"
#include "platform/ziplib/common/media.h"
#include "platform/ziplib/zip/zipwriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>

namespace hb::ziplib {

namespace {

using core::le16;
using core::le32;
using core::le64;

constexpr uint32_t kSingleSpanSignature = 0x30304b50; // "PK00": a set that fitted one volume
// Size of the copy buffer in append: 1 MiB per read.
constexpr size_t kStep = 1u << 20;

ZipError fail(int code, std::string text, int err = 0)
{
    return ZipError{code, err, std::move(text)};
}

// What the end records of the last part say.
struct SetEnd
{
    uint32_t lastDisk = 0;
    uint32_t cdDisk = 0;
    uint64_t entries = 0;
    uint64_t cdSize = 0;
    uint64_t cdOffset = 0; // in the volume cdDisk
    std::string comment;
};

ZipError readSetEnd(int fd, SetEnd *end)
{
    struct stat st
    {
    };
    if (fstat(fd, &st) != 0)
        return fail(HB_ZE_READ, "cannot read the zip file", errno);
    const uint64_t size = uint64_t(st.st_size);
    // The end record is 22 bytes plus a comment of at most 65535, so it lies in the last 22+65535
    // bytes, or in the whole file when that is smaller.
    const uint64_t tailSize = std::min<uint64_t>(size, 22 + 65535);
    std::vector<unsigned char> tail(tailSize);
    if (!readFully(fd, size - tailSize, tail.data(), tail.size()))
        return fail(HB_ZE_READ, "cannot read the zip file", errno);
    // The scan runs backwards from the last offset where a 22-byte record fits. The first
    // candidate with the signature whose comment ends inside the tail wins. For example, a
    // 100-byte file gives tailSize 100 and the scan starts at i 78.
    for (int64_t i = int64_t(tailSize) - 22; i >= 0; --i) {
        const unsigned char *e = &tail[size_t(i)];
        if (le32(e) != kEndSig || uint64_t(i) + 22 + le16(e + 20) > tailSize)
            continue;
        end->lastDisk = le16(e + 4);
        end->cdDisk = le16(e + 6);
        end->entries = le16(e + 10);
        end->cdSize = le32(e + 12);
        end->cdOffset = le32(e + 16);
        end->comment.assign(reinterpret_cast<const char *>(e + 22), le16(e + 20));
        const uint64_t endOffset = size - tailSize + uint64_t(i);
        unsigned char loc[20], rec[56];
        // The Zip64 locator is the 20 bytes directly before the end record, and the 56-byte Zip64
        // end record is read from directly before the locator. Its wider fields replace the 16-
        // and 32-bit ones.
        if (endOffset >= 20 + 56 && readFully(fd, endOffset - 20, loc, 20) &&
            le32(loc) == kZip64LocatorSig) {
            if (!readFully(fd, endOffset - 20 - 56, rec, 56) || le32(rec) != kZip64EndSig)
                return fail(HB_ZE_FORM, "Zip64 end record not found");
            end->lastDisk = le32(rec + 16);
            end->cdDisk = le32(rec + 20);
            end->entries = le64(rec + 32);
            end->cdSize = le64(rec + 40);
            end->cdOffset = le64(rec + 48);
        }
        return {};
    }
    return fail(HB_ZE_FORM, "not a zip file (no end of central directory)");
}

// The name of part number (1-based) of the set whose last part is path: name.z01 ...
std::string partPath(const std::string &path, uint32_t number)
{
    // An extension counts only when the last dot follows the last slash. The suffix is upper-case
    // when the extension starts with 'Z'. Numbers get at least two digits: "/a/set.zip" with 3
    // gives "/a/set.z03", "SET.ZIP" with 12 gives "SET.Z12", and "/a.b/set" with 1 gives
    // "/a.b/set.z01".
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExtension ? path.substr(0, dot) : path;
    const bool upper = hasExtension && path.size() > dot + 1 && path[dot + 1] == 'Z';
    std::string digits = std::to_string(number);
    if (digits.size() < 2)
        digits.insert(0, "0");
    return stem + (upper ? ".Z" : ".z") + digits;
}

core::UniqueFd unnamedTemporary(ZipError *e)
{
    // The folder is TMPDIR when set and non-empty, else /tmp. An O_TMPFILE file has no name. Where
    // that open fails, mkostemp's file is unlinked at once, so it vanishes when closed. On failure
    // *e is set and an empty fd is returned.
    const char *tmp = std::getenv("TMPDIR");
    const std::string folder = tmp && *tmp ? tmp : "/tmp";
    core::UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd)
        return fd;
    std::string pattern = folder + "/.hbunzip-set-XXXXXX";
    fd.reset(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd) {
        *e = fail(HB_ZE_TEMP, "cannot make a file in " + folder, errno);
        return fd;
    }
    ::unlink(pattern.c_str());
    return fd;
}

// Appends the whole file open on from to the joined file at *at.
ZipError append(int from, int to, uint64_t *at, const std::string &name)
{
    std::vector<unsigned char> buf(kStep);
    // The source is read from offset 0 until pread returns 0, with EINTR retried. *at advances
    // with every write, so successive calls place the volumes end to end.
    for (uint64_t pos = 0;;) {
        const ssize_t n = ::pread(from, buf.data(), buf.size(), off_t(pos));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(HB_ZE_READ, "cannot read " + name, errno);
        if (n == 0)
            return {};
        if (!core::writeFully(to, *at, buf.data(), size_t(n)))
            return fail(HB_ZE_TEMP, "cannot write the joined copy of the volume set", errno);
        pos += uint64_t(n);
        *at += uint64_t(n);
    }
}

// One central record as the writer of the joined directory takes it; *disk and the offset in
// its volume.
bool parseRecord(const unsigned char *h, size_t room, OutEntry *e, uint32_t *disk, size_t *length)
{
    // A record has 46 fixed bytes, and its name, extra field and comment must all fit in room
    // before anything is read.
    if (room < 46 || le32(h) != kCentralSig)
        return false;
    const size_t nameLen = le16(h + 28), extraLen = le16(h + 30), commentLen = le16(h + 32);
    if (room < 46 + nameLen + extraLen + commentLen)
        return false;
    e->madeBy = le16(h + 4);
    e->versionNeeded = le16(h + 6);
    e->flags = le16(h + 8);
    e->method = le16(h + 10);
    e->dosTime = le32(h + 12);
    e->crc = le32(h + 16);
    e->compressedSize = le32(h + 20);
    e->size = le32(h + 24);
    *disk = le16(h + 34);
    e->internalAttributes = le16(h + 36);
    e->externalAttributes = le32(h + 38);
    e->localOffset = le32(h + 42);
    e->rawName.assign(reinterpret_cast<const char *>(h + 46), nameLen);
    const unsigned char *x = h + 46 + nameLen, *xEnd = x + extraLen;
    // Each extra field has a 4-byte header, and one that overruns the extra area stops the walk.
    // The Zip64 extended-information field holds only the values whose 32-bit field is all ones,
    // in the order size, compressed size, offset, disk. Every other field is kept verbatim.
    while (xEnd - x >= 4) {
        const uint16_t id = le16(x), len = le16(x + 2);
        const unsigned char *d = x + 4, *dEnd = d + len;
        if (dEnd > xEnd)
            break;
        if (id == 0x0001) {
            if (e->size == 0xFFFFFFFFu && dEnd - d >= 8) {
                e->size = le64(d);
                d += 8;
            }
            if (e->compressedSize == 0xFFFFFFFFu && dEnd - d >= 8) {
                e->compressedSize = le64(d);
                d += 8;
            }
            if (e->localOffset == 0xFFFFFFFFu && dEnd - d >= 8) {
                e->localOffset = le64(d);
                d += 8;
            }
            if (*disk == 0xFFFF && dEnd - d >= 4)
                *disk = le32(d);
        } else {
            e->extra.append(reinterpret_cast<const char *>(x), 4 + len);
        }
        x = dEnd;
    }
    e->comment.assign(reinterpret_cast<const char *>(h + 46 + nameLen + extraLen), commentLen);
    *length = 46 + nameLen + extraLen + commentLen;
    return true;
}

ZipError readRecords(int fd, uint64_t at, const SetEnd &end, std::vector<OutEntry> *entries,
                     std::vector<uint32_t> *disks)
{
    // Sizes come from the archive: checked against the file before anything is allocated.
    struct stat st
    {
    };
    // Written as cdSize > size - at, after checking at <= size, so the sum cannot overflow before
    // the allocation.
    if (fstat(fd, &st) != 0 || at > uint64_t(st.st_size) || end.cdSize > uint64_t(st.st_size) - at)
        return fail(HB_ZE_FORM, "the directory of the volume set lies outside its parts");
    std::vector<unsigned char> cd(size_t(end.cdSize));
    if (!cd.empty() && !readFully(fd, at, cd.data(), cd.size()))
        return fail(HB_ZE_FORM, "the directory of the volume set cannot be read", errno);
    size_t pos = 0;
    // Exactly end.entries records are parsed. One running past the directory's bytes fails in
    // parseRecord's room check.
    for (uint64_t i = 0; i < end.entries; ++i) {
        OutEntry e;
        uint32_t disk = 0;
        size_t length = 0;
        if (!parseRecord(cd.data() + pos, cd.size() - pos, &e, &disk, &length))
            return fail(HB_ZE_FORM, "the directory of the volume set is damaged");
        // Rejecting disks beyond lastDisk keeps m_bases[disks[i]] in range, since m_bases gets
        // lastDisk+1 entries.
        if (disk > end.lastDisk)
            return fail(HB_ZE_FORM, "an entry names a volume the set does not have");
        entries->push_back(std::move(e));
        disks->push_back(disk);
        pos += length;
    }
    return {};
}

class Joiner
{
public:
    Joiner(const std::string &path, int lastFd, Messenger *msg, const SetEnd &end)
        : m_path(path), m_lastFd(lastFd), m_msg(msg), m_end(end)
    {
    }

    ZipError join(core::UniqueFd *joined)
    {
        ZipError e;
        m_joined = unnamedTemporary(&e);
        if (e)
            return e;
        struct stat st
        {
        };
        const std::string first = partPath(m_path, 1);
        // A regular file named as part 1 beside the last part means every part is read from that
        // folder. Otherwise the set is read from removable media.
        const bool inFolder = ::stat(first.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        if (inFolder)
            e = fromFolder();
        else
            e = fromMedia(first);
        if (!e)
            e = rewriteDirectory();
        // *joined is given the file only when every step succeeded.
        if (!e)
            *joined = std::move(m_joined);
        return e;
    }

private:
    ZipError fromFolder()
    {
        // Parts 1..lastDisk are read by name, and the last part, disk lastDisk, is the file
        // already open. Each volume's start is recorded before its data, so m_bases[d] is where
        // 0-based disk d begins. For example, parts of 100 and 200 bytes and a 50-byte last part
        // give bases {0,100,300} and m_size 350.
        for (uint32_t k = 1; k <= m_end.lastDisk; ++k) {
            const std::string part = partPath(m_path, k);
            core::UniqueFd fd(::open(part.c_str(), O_RDONLY | O_CLOEXEC));
            if (!fd)
                return fail(HB_ZE_OPEN,
                            "part " + std::to_string(k) + " of the volume set is missing: " + part,
                            errno);
            m_bases.push_back(m_size);
            if (ZipError e = append(fd.get(), m_joined.get(), &m_size, part))
                return e;
        }
        m_bases.push_back(m_size);
        return append(m_lastFd, m_joined.get(), &m_size, m_path);
    }

    ZipError fromMedia(const std::string &first)
    {
        Medium medium;
        std::string reason;
        if (ZipError e = removableMediumAt(m_path, &medium, &reason))
            return e;
        // A reason means the path is not on a usable removable medium. That, or no messenger to
        // ask with, is reported as a missing part 1.
        if (!reason.empty() || !m_msg)
            return fail(HB_ZE_OPEN, "part 1 of the volume set is missing: " + first, ENOENT);
        // The directory is read from the last part before any other medium is asked for, so it
        // must be there.
        if (m_end.cdDisk != m_end.lastDisk)
            return fail(HB_ZE_FORM, "the directory of the volume set is not on its last medium");
        // The directory, for checking each medium, and the last part, kept while the others
        // are asked for.
        std::vector<uint32_t> disks;
        std::vector<OutEntry> entries;
        if (ZipError e = readRecords(m_lastFd, m_end.cdOffset, m_end, &entries, &disks))
            return e;
        ZipError e;
        // The last part is copied now, so that after the other media have been swapped in it can
        // still be appended last from this copy.
        core::UniqueFd last = unnamedTemporary(&e);
        uint64_t lastSize = 0;
        if (!e)
            e = append(m_lastFd, last.get(), &lastSize, m_path);
        if (e)
            return e;
        const VolumePlace place = volumePlaceOf(medium, mounts::resolvePath(m_path));
        for (uint32_t k = 1; k <= m_end.lastDisk; ++k) {
            reason.clear();
            // This loop asks for medium k until one holds part k or the question fails. reason
            // carries why the previous offer was refused into the next question, and it is cleared
            // for each new part.
            for (;;) {
                std::string answer;
                ZipError failure;
                // askForMedium returning false means its own failure, when set, or a cancel
                // reported as an abort at medium k.
                if (!askForMedium(*m_msg, m_path, k, medium.mountPoint, reason, &answer, &failure))
                    return failure ? failure
                                   : fail(HB_ZE_ABORT, "reading the volume set " + m_path +
                                                           " was cancelled at medium " +
                                                           std::to_string(k));
                Medium offered;
                if (ZipError me = removableMediumAt(answer, &offered, &reason))
                    return me;
                if (!reason.empty())
                    continue;
                medium = offered;
                const std::string part = place.on(medium);
                core::UniqueFd fd(::open(part.c_str(), O_RDONLY | O_CLOEXEC));
                // holdsPart takes the 0-based disk, so medium k is disk k-1.
                if (!fd || !holdsPart(fd.get(), k - 1, entries, disks)) {
                    reason = "The medium " + medium.description + " does not hold medium " +
                             std::to_string(k) + " of " + m_path + ".";
                    continue;
                }
                m_bases.push_back(m_size);
                if (ZipError ae = append(fd.get(), m_joined.get(), &m_size, part))
                    return ae;
                break;
            }
        }
        m_bases.push_back(m_size);
        return append(last.get(), m_joined.get(), &m_size, m_path);
    }

    // The file is that volume: the first begins with the spanning signature, and the local
    // header of each entry the directory puts there is there, with the entry's name.
    static bool holdsPart(int fd, uint32_t disk, const std::vector<OutEntry> &entries,
                          const std::vector<uint32_t> &disks)
    {
        unsigned char h[30];
        // Only the first volume is checked for a leading signature. Every volume is checked for a
        // local header, name length and name at each offset its entries give.
        if (disk == 0) {
            if (!readFully(fd, 0, h, 4) ||
                (le32(h) != kSpanSignature && le32(h) != kSingleSpanSignature))
                return false;
        }
        for (size_t i = 0; i < entries.size(); ++i) {
            if (disks[i] != disk)
                continue;
            const OutEntry &e = entries[i];
            if (!readFully(fd, e.localOffset, h, sizeof h) || le32(h) != kLocalSig ||
                le16(h + 26) != e.rawName.size())
                return false;
            std::string name(e.rawName.size(), '\0');
            if (!readFully(fd, e.localOffset + 30, name.data(), name.size()) || name != e.rawName)
                return false;
        }
        return true;
    }

    // The directory again, with offsets in the joined file and no volumes, in place of the
    // old one and its end records.
    ZipError rewriteDirectory()
    {
        // This is where the old directory starts in the joined file. For example, bases
        // {0,100,300} with cdDisk 2 and cdOffset 20 give 320.
        const uint64_t cdStart = m_bases[m_end.cdDisk] + m_end.cdOffset;
        std::vector<OutEntry> entries;
        std::vector<uint32_t> disks;
        if (ZipError e = readRecords(m_joined.get(), cdStart, m_end, &entries, &disks))
            return e;
        for (size_t i = 0; i < entries.size(); ++i) {
            // Offsets become joined-file offsets and every entry is put on disk 0. For example,
            // offset 10 on disk 1 becomes 110.
            entries[i].localOffset += m_bases[disks[i]];
            entries[i].diskStart = 0;
        }
        // Cutting at cdStart drops the old directory and its end records, and the new directory is
        // then written from that point.
        if (ftruncate(m_joined.get(), off_t(cdStart)) != 0)
            return fail(HB_ZE_TEMP, "cannot write the joined copy of the volume set", errno);
        ZipOutput out(m_joined.get(), cdStart);
        return writeCentralDirectory(out, entries, m_end.comment);
    }

    std::string m_path;
    int m_lastFd;
    Messenger *m_msg;
    SetEnd m_end;
    core::UniqueFd m_joined;
    uint64_t m_size = 0;
    std::vector<uint64_t> m_bases; // where each volume starts in the joined file
};

} // namespace

ZipError joinVolumeSet(const std::string &path, int lastFd, Messenger *msg, core::UniqueFd *joined,
                       bool *notLastPart)
{
    SetEnd end;
    *notLastPart = false;
    // An unreadable end, a lastDisk of 0 (a single-file zip), or a cdDisk beyond lastDisk all mean
    // this is not the last part of a set. That error is dropped and success is returned.
    if (ZipError e = readSetEnd(lastFd, &end);
        e || end.lastDisk == 0 || end.cdDisk > end.lastDisk) {
        *notLastPart = true;
        return {};
    }
    Joiner joiner(path, lastFd, msg, end);
    return joiner.join(joined);
}

} // namespace hb::ziplib
