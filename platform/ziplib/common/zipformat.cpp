// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/bytes.h"
#include "platform/ziplib/common/zipformat.h"

#include "platform/ziplib/common/names.h"
#include "platform/ziplib/include/hbziplib.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

namespace hb::ziplib {

namespace {

using core::le16;
using core::le32;
using core::le64;

// Packs the error code, the errno value (0 when there is none) and the text into one ZipError.
ZipError fail(int code, std::string text, int err = 0)
{
    return ZipError{code, err, std::move(text)};
}


} // namespace

// Loops because pread may return fewer bytes than asked, and retries on EINTR. The offset is
// advanced with the pointer, so the file position is neither used nor moved. An end of file before
// size bytes returns false with errno 0, so callers that pass errno on report no system error.
bool readFully(int fd, uint64_t offset, void *buffer, size_t size)
{
    auto *p = static_cast<char *>(buffer);
    while (size > 0) {
        const ssize_t n = pread(fd, p, size, off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = 0;
            return false;
        }
        p += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

namespace {

// Reads the file forward in windows, for the directory's records: a directory found through a
// wrong offset may run far, so it is never read in one piece.
class ForwardReader
{
public:
    // limit is the first offset that may not be read, here the end of the directory region.
    ForwardReader(int fd, uint64_t limit) : m_fd(fd), m_limit(limit) {}

    // The bytes [pos, pos + size), which must lie before the limit; null when they cannot be read.
    const unsigned char *at(uint64_t pos, size_t size)
    {
        // The test is written as size > limit - pos so that pos + size cannot overflow.
        if (pos > m_limit || size > m_limit - pos)
            return nullptr;
        // The window is reused when the bytes lie inside it. Otherwise a new window starts at pos:
        // at least 1 MiB or size, cut at the limit. For example, with limit 3 MiB, pos 2.5 MiB and
        // size 46, 0.5 MiB is read.
        if (pos < m_start || pos + size > m_start + m_buffer.size()) {
            const uint64_t want =
                std::min<uint64_t>(m_limit - pos, std::max<size_t>(size, 1u << 20));
            m_buffer.resize(size_t(want));
            m_start = pos;
            if (!readFully(m_fd, pos, m_buffer.data(), m_buffer.size())) {
                // The window is emptied on failure so that no later call returns bytes from it.
                m_buffer.clear();
                return nullptr;
            }
        }
        // The pointer stays valid only until the next call that has to load a new window.
        return m_buffer.data() + (pos - m_start);
    }

private:
    int m_fd;
    uint64_t m_limit;
    uint64_t m_start = 0;
    std::vector<unsigned char> m_buffer;
};

// One central directory record at h (46 bytes and its variable part) as an entry.
ZipError parseCentralRecord(const unsigned char *h, CentralEntry *out)
{
    // The caller has made sure that the 46 fixed bytes and the name, extra and comment lengths all
    // lie in the buffer. realMethod starts as the stored method and is replaced by the method an
    // AES block gives.
    CentralEntry &e = *out;
    const size_t nameLen = le16(h + 28), extraLen = le16(h + 30);
    e.madeBy = le16(h + 4);
    e.flags = le16(h + 8);
    e.method = le16(h + 10);
    e.realMethod = e.method;
    e.dosTime = le32(h + 12);
    e.crc = le32(h + 16);
    e.compressedSize = le32(h + 20);
    e.size = le32(h + 24);
    const uint16_t disk = le16(h + 34);
    e.internalAttributes = le16(h + 36);
    e.externalAttributes = le32(h + 38);
    e.localOffset = le32(h + 42);
    // The stored name bytes are kept as they are; the decoded name is derived from them below.
    e.rawName.assign(reinterpret_cast<const char *>(h + 46), nameLen);
    std::string_view unicodePath;
    const unsigned char *x = h + 46 + nameLen;
    const unsigned char *xEnd = x + extraLen;
    // Walks the extra field's blocks (id, length, data). A block whose length runs past the field
    // ends the walk, and a trailing piece shorter than 4 bytes is ignored.
    while (xEnd - x >= 4) {
        const uint16_t id = le16(x), len = le16(x + 2);
        const unsigned char *d = x + 4;
        if (size_t(xEnd - d) < len)
            break;
        if (id == 0x0001) { // Zip64: only the fields whose 32-bit value is saturated
            const unsigned char *f = d;
            const unsigned char *fEnd = d + len;
            // The 64-bit values follow in the order size, compressed size, offset, each present
            // only if its 32-bit field is 0xFFFFFFFF. A block for an entry whose only large value
            // is its offset therefore holds just the offset.
            if (e.size == 0xFFFFFFFFu && fEnd - f >= 8) {
                e.size = le64(f);
                f += 8;
            }
            if (e.compressedSize == 0xFFFFFFFFu && fEnd - f >= 8) {
                e.compressedSize = le64(f);
                f += 8;
            }
            if (e.localOffset == 0xFFFFFFFFu && fEnd - f >= 8) {
                e.localOffset = le64(f);
                f += 8;
            }
        } else if (id == 0x7075) {
            // When there are several such blocks, the last one is kept. It is handed to
            // decodeEntryName together with the flags.
            unicodePath = std::string_view(reinterpret_cast<const char *>(d), len);
        } else if (id == 0x9901 && len >= 7) {
            e.aesVersion = le16(d);
            e.aesStrength = d[4];
            e.realMethod = le16(d + 5);
        } else if (id == 0x5455 && len >= 5 && (d[0] & 1)) {
            e.extendedTime = int32_t(le32(d + 1));
            e.hasExtendedTime = true;
        }
        x = d + len;
    }
    // Disk 0 and the Zip64 marker 0xFFFF are both let through.
    if (disk != 0 && disk != 0xFFFF)
        return fail(HB_ZE_MVUSE, "entry in another volume of a multi-volume zip");
    // The name is decoded only after the walk, once any Unicode path block is known.
    e.name = decodeEntryName(e.rawName, e.flags, unicodePath);
    return {};
}

bool centralRecordAt(int fd, uint64_t pos, uint64_t limit)
{
    unsigned char sig[4];
    // False when fewer than 4 bytes remain before limit, when the read fails, or when the
    // signature differs.
    return pos + 4 <= limit && readFully(fd, pos, sig, 4) && le32(sig) == kCentralSig;
}

} // namespace

ZipError readArchiveDirectory(int fd, ArchiveDirectory *out)
{
    struct stat st
    {
    };
    // Fills out from the file. A 0-byte file yields no error and no directory read, before any
    // other check.
    if (fstat(fd, &st) != 0)
        return fail(HB_ZE_OPEN, "cannot read the zip file", errno);
    if (!S_ISREG(st.st_mode))
        return fail(HB_ZE_OPEN, "not a regular file");
    out->fileSize = uint64_t(st.st_size);
    out->warnings.clear();
    if (out->fileSize == 0)
        return {};
    // 22 bytes is the size of an end record without a comment, so a smaller file cannot be a zip.
    if (out->fileSize < 22)
        return fail(HB_ZE_FORM, "not a zip file");

    // The end record lies in the last 65,557 bytes (22 + the longest comment).
    const uint64_t tailSize = std::min<uint64_t>(out->fileSize, 22 + 65535);
    // For example, a 100-byte file gives a 100-byte tail starting at offset 0.
    const uint64_t tailStart = out->fileSize - tailSize;
    std::vector<unsigned char> tail(tailSize);
    if (!readFully(fd, tailStart, tail.data(), tail.size()))
        return fail(HB_ZE_READ, "cannot read the zip file", errno);
    int64_t endPos = -1;
    // The search runs backwards from the last offset where an end record fits (78 in a 100-byte
    // file). The match chosen is the last signature whose comment length stays inside the file.
    for (int64_t i = int64_t(tailSize) - 22; i >= 0; --i) {
        if (le32(&tail[size_t(i)]) != kEndSig)
            continue;
        const uint16_t commentLength = le16(&tail[size_t(i) + 20]);
        if (uint64_t(i) + 22 + commentLength <= tailSize) {
            endPos = i;
            break;
        }
    }
    if (endPos < 0) {
        // The first volume of a set begins with the spanning signature and has no end record.
        unsigned char head[8];
        // With no end record found, the file is tested for being the first part of a volume set,
        // only to give a more specific error.
        if (out->fileSize >= 8 && readFully(fd, 0, head, sizeof head) &&
            le32(head) == kSpanSignature && le32(head + 4) == kLocalSig)
            return fail(HB_ZE_MVUSE, "the zip file is the first part of a volume set");
        return fail(HB_ZE_FORM, "not a zip file (no end of central directory)");
    }
    const unsigned char *end = &tail[size_t(endPos)];
    const uint64_t endOffset = tailStart + uint64_t(endPos);
    out->comment.assign(reinterpret_cast<const char *>(end + 22), le16(end + 20));
    // Both the disk number and the disk holding the directory's start must be 0.
    if (le16(end + 4) != 0 || le16(end + 6) != 0)
        return fail(HB_ZE_MVUSE, "the zip file is one part of a multi-volume zip");
    // Bytes after the end record and its comment only cause a warning. For example, a comment of
    // 10 bytes with 5 more bytes after it gives "5 bytes after the end of the zip file".
    if (const uint64_t after = out->fileSize - (endOffset + 22 + out->comment.size()))
        out->warnings.push_back(std::to_string(after) + " bytes after the end of the zip file");

    // These are the 16- and 32-bit values of the end record; a Zip64 record replaces all three.
    uint64_t entryCount = le16(end + 10);
    uint64_t cdSize = le32(end + 12);
    uint64_t cdDeclared = le32(end + 16);
    uint64_t recordEnd = endOffset; // where the central directory is expected to end
    bool zip64 = false;

    // Zip64: the locator sits right in front of the end record.
    if (endOffset >= 20) {
        unsigned char loc[20];
        // The locator is 20 bytes directly before the end record. Its bytes 8..15 give the Zip64
        // record's offset.
        if (readFully(fd, endOffset - 20, loc, sizeof loc) && le32(loc) == kZip64LocatorSig) {
            // The record is usually right in front of the locator; its declared offset is tried
            // as well (it differs when a program was put in front without adjusting offsets).
            unsigned char rec[56];
            uint64_t recPos = 0;
            bool found = false;
            const uint64_t declared = le64(loc + 8);
            if (endOffset >= 20 + 56 && readFully(fd, endOffset - 20 - 56, rec, 56) &&
                le32(rec) == kZip64EndSig) {
                recPos = endOffset - 20 - 56;
                found = true;
            } else if (declared + 56 <= out->fileSize && readFully(fd, declared, rec, 56) &&
                       le32(rec) == kZip64EndSig) {
                recPos = declared;
                found = true;
            }
            if (!found)
                return fail(HB_ZE_FORM, "Zip64 end record not found");
            // The Zip64 record's entry count, directory size and directory offset lie at bytes 32,
            // 40 and 48.
            entryCount = le64(rec + 32);
            cdSize = le64(rec + 40);
            cdDeclared = le64(rec + 48);
            // The directory ends where the Zip64 record begins.
            recordEnd = recPos;
            zip64 = true;
        }
    }

    // Where the directory starts: right in front of its end, as long as its size says (what lies
    // before the archive is then a program in front, whose offsets were not adjusted), else at the
    // offset the end record gives.
    uint64_t start = 0;
    // sizeFits says that a directory ending at recordEnd would start at or after its declared
    // offset, the difference being a prefix. For example, with recordEnd 1100, cdSize 100 and
    // cdDeclared 900, start is 1000 and the prefix is 100.
    const bool sizeFits = cdSize <= recordEnd && recordEnd - cdSize >= cdDeclared;
    if (sizeFits && centralRecordAt(fd, recordEnd - cdSize, recordEnd)) {
        start = recordEnd - cdSize;
    } else if (centralRecordAt(fd, cdDeclared, recordEnd)) {
        start = cdDeclared;
    } else if (entryCount == 0 && cdSize == 0 && sizeFits) {
        start = recordEnd; // an archive without entries
    } else {
        return fail(HB_ZE_FORM, "central directory not found");
    }
    // The prefix is 0 when the declared offset was used. locateEntryData adds it to every local
    // offset.
    out->prefix = start - cdDeclared;
    out->centralOffset = start;

    // The records, one after the other, up to the first thing that is not one.
    out->entries.clear();
    // The reservation is capped at what the space could hold at 46 bytes per record, so a false
    // count cannot force a huge allocation.
    out->entries.reserve(size_t(std::min<uint64_t>(entryCount, (recordEnd - start) / 46)));
    ForwardReader reader(fd, recordEnd);
    uint64_t pos = start;
    while (pos + 4 <= recordEnd) {
        const unsigned char *h = reader.at(pos, 4);
        if (!h)
            return fail(HB_ZE_EOF, "cannot read the central directory", errno);
        // The first thing that is not a record ends the directory without error. A mismatch with
        // the end record shows up only in the warnings below.
        if (le32(h) != kCentralSig)
            break;
        if (recordEnd - pos < 46 || !(h = reader.at(pos, 46)))
            return fail(HB_ZE_FORM, "central directory damaged");
        // A record's length is its fixed part plus its name, extra field and comment.
        const size_t length = 46 + size_t(le16(h + 28)) + le16(h + 30) + le16(h + 32);
        if (recordEnd - pos < length || !(h = reader.at(pos, length)))
            return fail(HB_ZE_FORM, "central directory damaged");
        CentralEntry e;
        if (ZipError err = parseCentralRecord(h, &e))
            return err;
        out->entries.push_back(std::move(e));
        pos += length;
    }
    out->centralSize = pos - start;

    // Counts above 65,535 without Zip64 wrap around in some writers.
    const uint64_t found = out->entries.size();
    // Without Zip64, a count equal to the real one modulo 65,536 is accepted. For example, 70,000
    // entries recorded as 4,464 give no warning.
    if (found != entryCount && (zip64 || found % 0x10000 != entryCount))
        out->warnings.push_back("the end record gives " + std::to_string(entryCount) +
                                " entries, the central directory holds " + std::to_string(found));
    if (out->centralSize != cdSize)
        out->warnings.push_back("the end record gives the central directory's size as " +
                                std::to_string(cdSize) + " bytes, its records take " +
                                std::to_string(out->centralSize));
    else if (pos != recordEnd)
        out->warnings.push_back(std::to_string(recordEnd - pos) +
                                " bytes between the central directory and its end record");
    return {};
}

ZipError locateEntryData(int fd, const ArchiveDirectory &dir, const CentralEntry &entry,
                         uint64_t limit, uint64_t *dataStart)
{
    // limit is an offset as stored, so the prefix is added to it and to the local offset alike.
    // The data starts after the 30-byte local header and that header's own name and extra lengths,
    // which may differ from the central ones.
    const uint64_t at = dir.prefix + entry.localOffset;
    unsigned char h[30];
    if (at + 30 > dir.fileSize || !readFully(fd, at, h, sizeof h))
        return fail(HB_ZE_EOF, "local header past the end of the file", errno);
    if (le32(h) != kLocalSig)
        return fail(HB_ZE_FORM, "local header damaged");
    const uint64_t start = at + 30 + le16(h + 26) + le16(h + 28);
    // The test is written so that nothing overflows: both the start and start plus the compressed
    // size must stay at or before the limit.
    if (start > dir.prefix + limit || entry.compressedSize > dir.prefix + limit - start)
        return fail(HB_ZE_FORM, "entry data overlaps another entry or the directory");
    *dataStart = start;
    return {};
}

int64_t CentralEntry::mtime() const
{
    // The extended timestamp is used when there is one; otherwise the DOS time is converted as
    // local time.
    return hasExtendedTime ? extendedTime : dosTimeToUnix(dosTime);
}

void writeDosDateTimeText(uint32_t dosTime, char *out)
{
    // Listing a directory formats one of these per entry: written by hand, without printf.
    const unsigned date = dosTime >> 16, time = dosTime & 0xFFFF;
    // The date sits in the high half (year since 1980 in bits 9..15, month in bits 5..8, day in
    // bits 0..4). The time sits in the low half (hour, minute, seconds divided by 2). The output
    // is MM/DD/YY HH:MM:SS, 17 characters with no terminating zero. For example, a year field of
    // 44 gives 124 % 100 = 24.
    const unsigned fields[6] = {(date >> 5) & 0x0F,       date & 0x1F,
                                ((date >> 9) + 80) % 100, (time >> 11) & 0x1F,
                                (time >> 5) & 0x3F,       (time & 0x1F) * 2};
    static constexpr char kSeparators[6] = {'/', '/', ' ', ':', ':', 0};
    char *p = out;
    for (int i = 0; i < 6; ++i) {
        const unsigned v = fields[i] % 100; // every field is below 100
        *p++ = char('0' + v / 10);
        *p++ = char('0' + v % 10);
        if (kSeparators[i])
            *p++ = kSeparators[i];
    }
}

std::string dosDateTimeText(uint32_t dosTime)
{
    char buf[kDosDateTimeTextSize];
    writeDosDateTimeText(dosTime, buf);
    // Copies the whole buffer, as writeDosDateTimeText writes no terminator.
    return std::string(buf, sizeof buf);
}

int64_t dosTimeToUnix(uint32_t dosTime)
{
    const unsigned date = dosTime >> 16, time = dosTime & 0xFFFF;
    std::tm tm{};
    tm.tm_year = int((date >> 9) + 80);
    tm.tm_mon = int((date >> 5) & 0x0F) - 1;
    tm.tm_mday = int(date & 0x1F);
    tm.tm_hour = int((time >> 11) & 0x1F);
    tm.tm_min = int((time >> 5) & 0x3F);
    tm.tm_sec = int((time & 0x1F) * 2);
    // A tm_isdst of -1 lets mktime decide whether daylight saving applies.
    tm.tm_isdst = -1;
    // Day 0 and month 0, as in a DOS time of 0, become 1 January. A DOS time of 0 thus gives
    // midnight of 1 January 1980, local time.
    if (tm.tm_mday == 0)
        tm.tm_mday = 1;
    if (tm.tm_mon < 0)
        tm.tm_mon = 0;
    return int64_t(std::mktime(&tm));
}

uint8_t attributeByte(const CentralEntry &e)
{
    // For a non-Unix entry, the low 6 bits of the external attributes are taken as the attribute
    // byte, with the directory bit added for folders.
    if (!e.isUnix()) {
        uint8_t a = uint8_t(e.externalAttributes & 0x3F);
        if (e.isFolder())
            a |= HB_ATTR_DIRECTORY;
        return a;
    }
    const uint32_t mode = e.unixMode();
    uint8_t a = 0;
    // A Unix entry is a folder by its name or by its file type bits being those of a directory.
    const bool folder = e.isFolder() || (mode & 0170000) == 0040000;
    // A mode of 0 is treated as carrying no permission information, so the entry is not made
    // read-only.
    if (mode != 0 && !(mode & 0200))
        a |= HB_ATTR_READONLY;
    std::string_view n = e.name;
    if (!n.empty() && n.back() == '/')
        n.remove_suffix(1);
    const size_t slash = n.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? n : n.substr(slash + 1);
    // A leading dot in the last component makes the entry hidden. For example, ".git/" gives a
    // hidden directory.
    if (!last.empty() && last.front() == '.')
        a |= HB_ATTR_HIDDEN;
    a |= folder ? HB_ATTR_DIRECTORY : HB_ATTR_ARCHIVE;
    return a;
}

} // namespace hb::ziplib

extern "C" const char *hbZipErrorText(int code)
{
    static const char *const texts[] = {"Successful operation",
                                        "Busy, can't enter now",
                                        "Unexpected end of ZIP file",
                                        "ZIP file structure invalid",
                                        "Out of memory",
                                        "Internal logic error",
                                        "Entry too big to split",
                                        "Invalid comment format",
                                        "ZIP file invalid or insufficient memory",
                                        "User canceled operation",
                                        "Temporary file failure",
                                        "Input file read failure",
                                        "Nothing to do",
                                        "Missing or empty ZIP file",
                                        "Output file write failure, possible disk full",
                                        "Could not create output file",
                                        "Invalid combination of control parameters",
                                        "Could not complete operation",
                                        "File not found or no read permission",
                                        "Media error, disk not ready, or hardware error",
                                        "Invalid combination of multi-volume control parameters",
                                        "Improper use of a multi-volume ZIP file"};
    // The code indexes the table directly. Codes outside it, negative ones included, get the
    // general text.
    if (code >= 0 && code < int(sizeof texts / sizeof texts[0]))
        return texts[code];
    return "General failure.";
}
