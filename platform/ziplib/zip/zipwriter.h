// SPDX-License-Identifier: GPL-3.0-or-later
// The zip container as the writer lays it out: local headers, entry data (optionally under
// traditional PKWARE encryption), raw copies of entries of an existing archive, the central
// directory and the end records (Zip64 where a count, size or offset needs it).
//
// Offsets in the central directory are positions in the file, program prefix included, so a
// self-extractor written here has its offsets adjusted and every reader opens it.
#pragma once

#include "platform/core/pkwarecipher.h"
#include "platform/ziplib/common/zipformat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hb::ziplib {

// One entry as the central directory will describe it.
struct OutEntry
{
    std::string rawName;
    uint16_t madeBy = 0x031E; // Unix, 3.0
    uint16_t versionNeeded = 20;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t dosTime = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint64_t localOffset = 0; // position in the file (in its volume, for a volume set)
    uint32_t diskStart = 0;   // the volume holding the local header (0 outside sets)
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    std::string extra;   // central extra fields without a Zip64 field
    std::string comment; // the entry's comment, raw
};

// Writes at a running position of a file open for writing, through a buffer. Nothing is sure
// to be in the file before flush() (which a complete write ends with) returned without failure.
class ZipOutput
{
public:
    ZipOutput(int fd, uint64_t position);
    ~ZipOutput();
    ZipOutput(const ZipOutput &) = delete;
    ZipOutput &operator=(const ZipOutput &) = delete;

    int fd() const { return m_fd; }
    uint64_t position() const { return m_position + m_copySize + m_buffer.size(); }
    ZipError write(const void *data, size_t size);
    ZipError flush();
    // Writes at an earlier position (in the buffer when it is still there, else after a
    // flush); the running position stays.
    ZipError patch(uint64_t at, const void *data, size_t size);
    // Copies size bytes from another file's offset to the running position. Copies that follow
    // each other in both files (the entries of an archive kept in order) are made as one, up to
    // 64 MiB, when the next write, patch or flush needs them; a failure of the copy is returned
    // there.
    ZipError copyFrom(int srcFd, uint64_t offset, uint64_t size);
    // Drops everything from position on (a stored rewrite of an entry that did not shrink).
    ZipError truncateTo(uint64_t position);

private:
    ZipError copyPending();
    void startWriteback();

    int m_fd;
    uint64_t m_position; // where the pending copy, and then the buffer, go
    // A copy not made yet, at m_position (the buffer is empty meanwhile).
    int m_copyFd = -1;
    uint64_t m_copyOffset = 0, m_copySize = 0;
    std::vector<unsigned char> m_buffer;
    uint64_t m_writebackFrom = 0;
};

// Writes one new entry: header, data, and then either the patched header or, for encrypted
// entries, a data descriptor (their check byte comes from the time, so the CRC may come last).
class EntryWriter
{
public:
    // entry.rawName, flags (UTF-8 bit), method, dosTime, externalAttributes and extra are used;
    // mtime goes into an extended time field. sizeHint decides whether the local header
    // reserves Zip64 sizes.
    EntryWriter(ZipOutput &out, OutEntry &entry, int64_t mtime, uint64_t sizeHint,
                const std::string *password);
    ZipError begin();
    ZipError data(const unsigned char *bytes, size_t size);
    ZipError finish(uint32_t crc, uint64_t size);
    uint64_t dataWritten() const { return m_written; }

private:
    ZipOutput &m_out;
    OutEntry &m_entry;
    const std::string *m_password;
    bool m_zip64Local;
    uint64_t m_written = 0;
    std::vector<unsigned char> m_scratch;
    std::unique_ptr<core::PkwareCipher> m_cipher;
};

// The central directory and end records for entries at the running position. comment is raw
// (at most 65,535 bytes; checked by the caller). lastVolume is the number (0-based) of the volume
// they are written on, the last of a set; the directory is then wholly on that volume.
ZipError writeCentralDirectory(ZipOutput &out, const std::vector<OutEntry> &entries,
                               const std::string &comment, uint32_t lastVolume = 0);
// The bytes writeCentralDirectory() writes for entries whose directory starts at cdStart.
std::string centralDirectoryBytes(const std::vector<OutEntry> &entries, const std::string &comment,
                                  uint64_t cdStart, uint32_t lastVolume = 0);

// The raw central records of an archive read with readArchiveDirectory, in the same order:
// everything CentralEntry does not keep (extra fields without Zip64, comment, version needed).
struct CentralExtras
{
    uint16_t versionNeeded = 20;
    std::string extra;
    std::string comment;
};
ZipError readCentralExtras(int fd, const ArchiveDirectory &dir, std::vector<CentralExtras> *out);

// Where an existing entry's bytes (local header, data, data descriptor) start and how long they
// are, checked against the file.
ZipError entrySpan(int fd, const ArchiveDirectory &dir, const CentralEntry &entry, uint64_t *start,
                   uint64_t *length);

// An OutEntry that describes an existing entry copied to newOffset.
OutEntry outEntryFor(const CentralEntry &entry, const CentralExtras &extras, uint64_t newOffset);

// DOS date-time (time low, date high) of a Unix time, local time; 1980-01-01 for earlier times.
uint32_t unixToDosTime(int64_t t);

// The extended time field (0x5455) with the modification time.
std::string extendedTimeField(int64_t mtime);

} // namespace hb::ziplib
