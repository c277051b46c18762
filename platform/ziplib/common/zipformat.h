// SPDX-License-Identifier: GPL-3.0-or-later
// The zip container as the libraries read it themselves: end records, the central directory with
// its extra fields (Zip64, Unicode Path, AES, extended time) and local headers, with the offsets,
// prefixes and overlap checks. Nothing in a header is trusted for size or position before it is
// checked against the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hb::ziplib {

// Record signatures.
constexpr uint32_t kLocalSig = 0x04034b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kZip64EndSig = 0x06064b50;
constexpr uint32_t kZip64LocatorSig = 0x07064b50;
// The first four bytes of a set's first volume.
constexpr uint32_t kSpanSignature = 0x08074b50;

// One failure: a return code of the libraries' table, errno (0 when none) and a text.
struct ZipError
{
    int code = 0;
    int sysErrno = 0;
    std::string text;
    explicit operator bool() const { return code != 0; }
};

struct CentralEntry
{
    uint16_t madeBy = 0;
    uint16_t flags = 0;
    uint16_t method = 0;     // as stored (99 for AES)
    uint16_t realMethod = 0; // under AES, the method from the AES field
    uint16_t aesVersion = 0; // 1 AE-1, 2 AE-2, 0 not AES
    uint8_t aesStrength = 0; // 1 AES-128, 2 AES-192, 3 AES-256
    uint16_t internalAttributes = 0;
    uint32_t dosTime = 0; // time in the low half, date in the high half
    uint32_t crc = 0;
    uint32_t externalAttributes = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint64_t localOffset = 0; // relative to the archive's start (prefix not included)
    int64_t extendedTime = 0; // the extended time field's modification time, when present
    bool hasExtendedTime = false;
    // Seconds since the epoch: the extended time field, else the DOS time read as local time
    // (worked out on demand: converting local times costs more than reading the directory).
    int64_t mtime() const;
    std::string rawName;
    std::string name; // decoded to UTF-8
    bool encrypted() const { return flags & 1u; }
    bool isFolder() const { return !name.empty() && name.back() == '/'; }
    bool isUnix() const { return (madeBy >> 8) == 3 || (madeBy >> 8) == 19; }
    uint32_t unixMode() const { return isUnix() ? externalAttributes >> 16 : 0; }
};

struct ArchiveDirectory
{
    uint64_t fileSize = 0;
    uint64_t prefix = 0;        // bytes in front of the archive (a self-extractor program)
    uint64_t centralOffset = 0; // where the central directory starts in the file
    uint64_t centralSize = 0;   // the bytes its records take, as read
    std::string comment; // raw bytes
    std::vector<CentralEntry> entries;
    // What was read past: an end record whose counts do not fit the directory, bytes after the
    // end record. Each text names the fault; callers send them as warnings.
    std::vector<std::string> warnings;
};

// Reads the directory of the zip file open on fd. A file of 0 bytes is an archive without
// entries. Archives behind a program (offsets adjusted or not) are found through their end record.
//
// As Info-ZIP's unzip reads it: the directory starts where the end record's size puts it (in front
// of the end record; bytes before that are a program in front) or, when no directory record is
// there, at the offset the end record gives. It is read record by record up to the first thing
// that is not a directory record; the end record's entry count and size are hints, and a
// directory that differs from them is read with a warning. Only a directory that cannot be found
// or read that way is HB_ZE_FORM.
ZipError readArchiveDirectory(int fd, ArchiveDirectory *out);

// Where an entry's data starts in the file, from its local header; checks that the data lies
// inside [localOffset, limit) with limit the next entry's header or the central directory.
ZipError locateEntryData(int fd, const ArchiveDirectory &dir, const CentralEntry &entry,
                         uint64_t limit, uint64_t *dataStart);

// "MM/DD/YY HH:MM:SS" of a DOS date-time (time low, date high): kDosDateTimeTextSize characters
// written to out (no ending zero), or returned.
constexpr size_t kDosDateTimeTextSize = 17;
void writeDosDateTimeText(uint32_t dosTime, char *out);
std::string dosDateTimeText(uint32_t dosTime);
// Seconds since the epoch of a DOS date-time read as local time.
int64_t dosTimeToUnix(uint32_t dosTime);

// The attribute byte (1 R, 2 H, 4 S, 8 V, 16 D, 32 A): DOS and Windows entries keep their low
// byte; Unix entries get R when the owner write bit is off, H for a name starting with ".", D for
// folders, A for every file.
uint8_t attributeByte(const CentralEntry &entry);

// Reads exactly size bytes at offset; false with errno set on a short read or failure.
bool readFully(int fd, uint64_t offset, void *buffer, size_t size);

} // namespace hb::ziplib
