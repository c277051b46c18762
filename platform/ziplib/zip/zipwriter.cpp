// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/bytes.h"
#include "platform/ziplib/zip/zipwriter.h"

#include "platform/core/fileio.h"
#include "platform/ziplib/include/hbziplib.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace hb::ziplib {

namespace {

// Signature of a data descriptor. finish() writes it after encrypted entries, and entrySpan()
// accepts a descriptor either with or without it.
constexpr uint32_t kDescriptorSig = 0x08074b50;
// The buffer holds at most 1 MiB. A write that would overflow it flushes first, and a write of at
// least this size then goes straight to the file.
constexpr size_t kBufferSize = 1u << 20;
// Consecutive raw copies are joined into one pending copy only while the joined total stays at or
// under 64 MiB.
constexpr uint64_t kCopyJoinLimit = 64ull << 20;
// Written data is handed to the disk in steps of this size while the run goes on, so that the
// flush that ends every write finds little left to wait for.
constexpr uint64_t kWritebackStep = 8ull << 20;
// Sizes from here on get Zip64 fields in the local header (the encryption header and stored
// blocks may add a little to a file's size).
constexpr uint64_t kZip64LocalFrom = 0xFFFFFFFFull - (1u << 20);

// Builds a ZipError from a result code, the errno value (0 when none applies) and a message.
ZipError fail(int code, std::string text, int err = 0)
{
    return ZipError{code, err, std::move(text)};
}

// Writes at an absolute offset, so the descriptor's file offset plays no part. errno is captured
// for the error.
ZipError writeAll(int fd, uint64_t at, const void *data, size_t size)
{
    if (!core::writeFully(fd, at, data, size))
        return fail(HB_ZE_WRITE, "cannot write the zip file", errno);
    return {};
}

} // namespace

// ---- ZipOutput -----------------------------------------------------------------------------

ZipOutput::ZipOutput(int fd, uint64_t position)
    : m_fd(fd), m_position(position), m_writebackFrom(position)
{
    // Reserved once so that filling the buffer up to kBufferSize never reallocates.
    m_buffer.reserve(kBufferSize);
}

ZipOutput::~ZipOutput() = default;

ZipError ZipOutput::write(const void *data, size_t size)
{
    // A pending copy sits at m_position, before the buffered bytes, so it has to be made first or
    // the buffer would land where the copy belongs.
    if (ZipError e = copyPending())
        return e;
    // Example: with 900 KiB buffered, a 200 KiB write would make 1100 KiB. The 900 KiB are
    // flushed, then the 200 KiB go into the empty buffer. A 2 MiB write instead goes to the file
    // directly after the flush.
    if (m_buffer.size() + size > kBufferSize) {
        if (ZipError e = flush())
            return e;
        if (size >= kBufferSize) {
            if (ZipError e = writeAll(m_fd, m_position, data, size))
                return e;
            m_position += size;
            startWriteback();
            return {};
        }
    }
    auto *p = static_cast<const unsigned char *>(data);
    m_buffer.insert(m_buffer.end(), p, p + size);
    return {};
}

ZipError ZipOutput::flush()
{
    // Order matters: the pending copy goes first, then the buffer behind it.
    if (ZipError e = copyPending())
        return e;
    if (m_buffer.empty())
        return {};
    if (ZipError e = writeAll(m_fd, m_position, m_buffer.data(), m_buffer.size()))
        return e;
    m_position += m_buffer.size();
    m_buffer.clear();
    startWriteback();
    return {};
}

void ZipOutput::startWriteback()
{
    // Example: with m_writebackFrom at 0, nothing starts at 5 MiB. At 9 MiB the range 0 to 9 MiB
    // is handed to the disk and m_writebackFrom becomes 9 MiB.
    if (m_position < m_writebackFrom + kWritebackStep)
        return;
    // Advisory: a failure shows at the flush that ends the run, which reports it.
    ::sync_file_range(m_fd, off_t(m_writebackFrom), off_t(m_position - m_writebackFrom),
                      SYNC_FILE_RANGE_WRITE);
    m_writebackFrom = m_position;
}

ZipError ZipOutput::patch(uint64_t at, const void *data, size_t size)
{
    // Bytes still in the buffer (the header of an entry written since the last flush) are
    // patched there, without a write of their own.
    if (at >= m_position && at + size <= m_position + m_buffer.size()) {
        std::memcpy(m_buffer.data() + (at - m_position), data, size);
        return {};
    }
    // Flushing first means bytes still buffered over the patched range cannot be written later on
    // top of the patch.
    if (ZipError e = flush())
        return e;
    return writeAll(m_fd, at, data, size);
}

ZipError ZipOutput::copyFrom(int srcFd, uint64_t offset, uint64_t size)
{
    // A join is possible only when nothing was written since the last copy (empty buffer), the
    // source is the same and continues right after it, and the total stays within the limit.
    // Example: bytes 0 to 10 MiB, then 10 to 15 MiB, become one 15 MiB copy.
    if (m_buffer.empty() && m_copySize > 0 && srcFd == m_copyFd &&
        offset == m_copyOffset + m_copySize && m_copySize + size <= kCopyJoinLimit) {
        m_copySize += size;
        return {};
    }
    // Otherwise any earlier pending copy and the buffer are written out. The new copy is only
    // recorded and is made by the next write, patch or flush.
    if (ZipError e = flush())
        return e;
    m_copyFd = srcFd;
    m_copyOffset = offset;
    m_copySize = size;
    return {};
}

ZipError ZipOutput::copyPending()
{
    if (m_copySize == 0)
        return {};
    const uint64_t size = m_copySize;
    m_copySize = 0; // made or failed: either way not made again
    const int srcFd = m_copyFd;
    // With explicit offsets, copy_file_range moves neither descriptor's file offset. in and out
    // track the progress instead.
    loff_t in = loff_t(m_copyOffset), out = loff_t(m_position);
    uint64_t left = size;
    while (left > 0) {
        const ssize_t n =
            copy_file_range(srcFd, &in, m_fd, &out, size_t(std::min<uint64_t>(left, 1u << 30)), 0);
        if (n > 0) {
            left -= uint64_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            return fail(HB_ZE_EOF, "the zip file ended early");
        // Across file systems or on file systems without it: copy through a buffer.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
            std::vector<unsigned char> buf(1u << 20);
            // The fallback continues from in and out, so bytes the kernel already copied are not
            // copied twice.
            while (left > 0) {
                const size_t step = size_t(std::min<uint64_t>(left, buf.size()));
                if (!readFully(srcFd, uint64_t(in), buf.data(), step))
                    return fail(HB_ZE_READ, "cannot read the zip file", errno);
                if (ZipError e = writeAll(m_fd, uint64_t(out), buf.data(), step))
                    return e;
                in += loff_t(step);
                out += loff_t(step);
                left -= step;
            }
            break;
        }
        // Out of space counts as a write failure. Any other errno is reported as a read failure.
        return fail(errno == ENOSPC ? HB_ZE_WRITE : HB_ZE_READ, "cannot copy an entry", errno);
    }
    // m_position only advances on success. After a failure m_copySize is already 0, so position()
    // falls back to where the copy began.
    m_position += size;
    return {};
}

ZipError ZipOutput::truncateTo(uint64_t position)
{
    // Flushing first stops buffered bytes past the new end from being written after the truncate.
    if (ZipError e = flush())
        return e;
    if (ftruncate(m_fd, off_t(position)) != 0)
        return fail(HB_ZE_WRITE, "cannot truncate the zip file", errno);
    // The next write then continues at the cut.
    m_position = position;
    return {};
}

// ---- EntryWriter ---------------------------------------------------------------------------

EntryWriter::EntryWriter(ZipOutput &out, OutEntry &entry, int64_t mtime, uint64_t sizeHint,
                         const std::string *password)
    : m_out(out), m_entry(entry), m_password(password), m_zip64Local(sizeHint >= kZip64LocalFrom)
{
    // The entry's extra is replaced by the extended time field alone.
    m_entry.extra = extendedTimeField(mtime);
    if (m_password) {
        // Bit 0 marks the entry as encrypted, and bit 3 says the CRC and sizes follow the data in
        // a descriptor.
        m_entry.flags |= 0x0001 | 0x0008;
    }
    // 4.5 is the version needed for Zip64 fields, 2.0 otherwise.
    m_entry.versionNeeded = m_zip64Local ? 45 : 20;
}

ZipError EntryWriter::begin()
{
    // Taken from the running position, which counts a pending copy and buffered bytes, so it is
    // where this header will land.
    m_entry.localOffset = m_out.position();
    std::string h;
    core::appendLe32(h, kLocalSig);
    core::appendLe16(h, m_entry.versionNeeded);
    core::appendLe16(h, m_entry.flags);
    core::appendLe16(h, m_entry.method);
    core::appendLe32(h, m_entry.dosTime);
    // CRC and sizes: patched, or in the data descriptor. Until patched, the CRC cannot be that of
    // the empty data the zero sizes claim, so a repair after a writer died here never takes the
    // half-written entry for an empty file.
    core::appendLe32(h, m_password ? 0 : 0xFFFFFFFFu);
    // With Zip64 local fields, both 32-bit sizes are 0xFFFFFFFF and the real sizes go in the Zip64
    // extra field.
    core::appendLe32(h, m_zip64Local ? 0xFFFFFFFFu : 0);
    core::appendLe32(h, m_zip64Local ? 0xFFFFFFFFu : 0);
    core::appendLe16(h, uint32_t(m_entry.rawName.size()));
    std::string extra = m_entry.extra;
    // The Zip64 field goes before the time field, so finish() finds its sizes at a fixed place
    // right after the name.
    if (m_zip64Local) {
        std::string z;
        core::appendLe16(z, 0x0001);
        core::appendLe16(z, 16);
        core::appendLe64(z, 0);
        core::appendLe64(z, 0);
        extra = z + extra;
    }
    core::appendLe16(h, uint32_t(extra.size()));
    h += m_entry.rawName;
    h += extra;
    if (ZipError e = m_out.write(h.data(), h.size()))
        return e;
    if (m_password) {
        m_cipher = std::make_unique<core::PkwareCipher>(*m_password);
        unsigned char header[12];
        // Eleven random bytes, followed by the check byte, make the 12-byte encryption header.
        if (getrandom(header, 11, 0) != 11) {
            // getrandom does not fail for 11 bytes once the pool is ready; fall back to the clock.
            const uint64_t t = uint64_t(std::time(nullptr)) ^ uint64_t(getpid()) << 20;
            for (int i = 0; i < 11; ++i)
                header[i] = uint8_t(t >> (i % 8 * 8)) ^ uint8_t(i * 37);
        }
        // With a data descriptor the check byte is the high byte of the DOS time.
        header[11] = uint8_t((m_entry.dosTime >> 8) & 0xFF);
        m_cipher->encrypt(header, sizeof header);
        if (ZipError e = m_out.write(header, sizeof header))
            return e;
        // The encryption header counts towards the compressed size.
        m_written += sizeof header;
    }
    return {};
}

ZipError EntryWriter::data(const unsigned char *bytes, size_t size)
{
    if (m_cipher) {
        // The cipher encrypts in place and the input is const, so the bytes are encrypted in a
        // scratch copy.
        m_scratch.assign(bytes, bytes + size);
        m_cipher->encrypt(m_scratch.data(), size);
        bytes = m_scratch.data();
    }
    if (ZipError e = m_out.write(bytes, size))
        return e;
    m_written += size;
    return {};
}

ZipError EntryWriter::finish(uint32_t crc, uint64_t size)
{
    m_entry.crc = crc;
    m_entry.size = size;
    m_entry.compressedSize = m_written;
    const bool big = size >= 0xFFFFFFFFull || m_written >= 0xFFFFFFFFull;
    // A header written without Zip64 fields has no room for sizes of 4 GiB or more, so the entry
    // is refused.
    if (big && !m_zip64Local)
        return fail(HB_ZE_LOGIC, "entry grew past 4 GiB without Zip64 fields");
    // Encrypted entries keep their header as written (CRC 0) and carry the CRC and sizes in the
    // descriptor that follows the data.
    if (m_cipher) {
        std::string d;
        core::appendLe32(d, kDescriptorSig);
        core::appendLe32(d, crc);
        if (m_zip64Local) {
            core::appendLe64(d, m_written);
            core::appendLe64(d, size);
        } else {
            core::appendLe32(d, uint32_t(m_written));
            core::appendLe32(d, uint32_t(size));
        }
        return m_out.write(d.data(), d.size());
    }
    // Patch CRC and sizes into the local header.
    unsigned char fields[12];
    // CRC, compressed size and uncompressed size sit together at offset 14 of the local header.
    core::putLe32(fields, crc);
    core::putLe32(fields + 4, m_zip64Local ? 0xFFFFFFFFu : uint32_t(m_written));
    core::putLe32(fields + 8, m_zip64Local ? 0xFFFFFFFFu : uint32_t(size));
    // The header (at least 30 bytes) and the data must lie between the header's offset and the
    // running position. Anything shorter means the output was cut below the entry.
    if (m_out.position() - m_entry.localOffset < 30 + m_written)
        return fail(HB_ZE_LOGIC, "entry position lost");
    if (ZipError e = m_out.patch(m_entry.localOffset + 14, fields, sizeof fields))
        return e;
    if (m_zip64Local) {
        std::string z;
        core::appendLe64(z, size);
        core::appendLe64(z, m_written);
        // The Zip64 sizes start after the 30-byte header, the name and the field's 4-byte tag and
        // length. Example: offset 1000 with an 8-byte name gives 1042.
        const uint64_t at = m_entry.localOffset + 30 + m_entry.rawName.size() + 4;
        if (ZipError e = m_out.patch(at, z.data(), z.size()))
            return e;
    }
    return {};
}

// ---- Central directory ---------------------------------------------------------------------

ZipError writeCentralDirectory(ZipOutput &out, const std::vector<OutEntry> &entries,
                               const std::string &comment, uint32_t lastVolume)
{
    // cdStart is the running position, pending copy and buffer included.
    const std::string bytes = centralDirectoryBytes(entries, comment, out.position(), lastVolume);
    if (ZipError err = out.write(bytes.data(), bytes.size()))
        return err;
    // Ends with a flush, as every complete write does.
    return out.flush();
}

std::string centralDirectoryBytes(const std::vector<OutEntry> &entries, const std::string &comment,
                                  uint64_t cdStart, uint32_t lastVolume)
{
    std::string r;
    for (const OutEntry &e : entries) {
        std::string z;
        // Only the values that overflow 32 bits go into the Zip64 field, in the order uncompressed
        // size, compressed size, offset.
        if (e.size >= 0xFFFFFFFFull)
            core::appendLe64(z, e.size);
        if (e.compressedSize >= 0xFFFFFFFFull)
            core::appendLe64(z, e.compressedSize);
        if (e.localOffset >= 0xFFFFFFFFull)
            core::appendLe64(z, e.localOffset);
        std::string extra;
        if (!z.empty()) {
            core::appendLe16(extra, 0x0001);
            core::appendLe16(extra, uint32_t(z.size()));
            extra += z;
        }
        extra += e.extra;
        // When the fields exceed the 16-bit length, only the Zip64 field is kept (or nothing), and
        // the copied fields are dropped.
        if (extra.size() > 0xFFFF)
            extra = extra.substr(0, z.empty() ? 0 : z.size() + 4);
        core::appendLe32(r, kCentralSig);
        core::appendLe16(r, e.madeBy);
        // Entries with a Zip64 field need at least version 4.5.
        core::appendLe16(r, z.empty() ? e.versionNeeded : std::max<uint16_t>(e.versionNeeded, 45));
        core::appendLe16(r, e.flags);
        core::appendLe16(r, e.method);
        core::appendLe32(r, e.dosTime);
        core::appendLe32(r, e.crc);
        core::appendLe32(r, uint32_t(std::min<uint64_t>(e.compressedSize, 0xFFFFFFFFull)));
        core::appendLe32(r, uint32_t(std::min<uint64_t>(e.size, 0xFFFFFFFFull)));
        core::appendLe16(r, uint32_t(e.rawName.size()));
        core::appendLe16(r, uint32_t(extra.size()));
        core::appendLe16(r, uint32_t(std::min<size_t>(e.comment.size(), 0xFFFF)));
        core::appendLe16(r, uint32_t(e.diskStart)); // sets never reach 65,535 volumes
        core::appendLe16(r, e.internalAttributes);
        core::appendLe32(r, e.externalAttributes);
        core::appendLe32(r, uint32_t(std::min<uint64_t>(e.localOffset, 0xFFFFFFFFull)));
        r += e.rawName;
        r += extra;
        r += e.comment.substr(0, 0xFFFF);
    }
    const uint64_t cdSize = r.size();
    const uint64_t cdEnd = cdStart + cdSize;
    const uint64_t count = entries.size();
    // Zip64 end records are added when the count, the directory size or its start no longer fits
    // the classic end record.
    const bool zip64 = count >= 0xFFFF || cdSize >= 0xFFFFFFFFull || cdStart >= 0xFFFFFFFFull;
    std::string &t = r;
    if (zip64) {
        core::appendLe32(t, kZip64EndSig);
        // 44 is the size of the Zip64 end record after its signature and this size field.
        core::appendLe64(t, 44);
        core::appendLe16(t, 45);
        core::appendLe16(t, 45);
        core::appendLe32(t, lastVolume);
        core::appendLe32(t, lastVolume);
        core::appendLe64(t, count);
        core::appendLe64(t, count);
        core::appendLe64(t, cdSize);
        core::appendLe64(t, cdStart);
        core::appendLe32(t, kZip64LocatorSig);
        core::appendLe32(t, lastVolume);
        // The Zip64 end record starts right after the directory, so the locator points at cdEnd.
        core::appendLe64(t, cdEnd);
        // The total number of volumes, one more than the 0-based last volume.
        core::appendLe32(t, lastVolume + 1);
    }
    core::appendLe32(t, kEndSig);
    core::appendLe16(t, uint32_t(lastVolume));
    core::appendLe16(t, uint32_t(lastVolume));
    // Counts of 65,535 or more are clamped, and readers take the real value from the Zip64 record.
    core::appendLe16(t, uint32_t(std::min<uint64_t>(count, 0xFFFF)));
    core::appendLe16(t, uint32_t(std::min<uint64_t>(count, 0xFFFF)));
    core::appendLe32(t, uint32_t(std::min<uint64_t>(cdSize, 0xFFFFFFFFull)));
    core::appendLe32(t, uint32_t(std::min<uint64_t>(cdStart, 0xFFFFFFFFull)));
    core::appendLe16(t, uint32_t(comment.size()));
    t += comment;
    return r;
}

ZipError readCentralExtras(int fd, const ArchiveDirectory &dir, std::vector<CentralExtras> *out)
{
    out->clear();
    out->reserve(dir.entries.size());
    // The whole directory is read at once, with its size and offset taken from dir.
    std::vector<unsigned char> cd(dir.centralSize);
    if (!cd.empty() && !readFully(fd, dir.centralOffset, cd.data(), cd.size()))
        return fail(HB_ZE_READ, "cannot read the central directory", errno);
    size_t pos = 0;
    for (size_t i = 0; i < dir.entries.size(); ++i) {
        // pos never exceeds cd.size(), so the subtraction cannot wrap. Each record needs 46 fixed
        // bytes starting with the signature.
        if (cd.size() - pos < 46 || core::le32(&cd[pos]) != kCentralSig)
            return fail(HB_ZE_FORM, "central directory damaged");
        const unsigned char *h = &cd[pos];
        const size_t nameLen = core::le16(h + 28), extraLen = core::le16(h + 30),
                     commentLen = core::le16(h + 32);
        if (cd.size() - pos < 46 + nameLen + extraLen + commentLen)
            return fail(HB_ZE_FORM, "central directory damaged");
        CentralExtras x;
        x.versionNeeded = core::le16(h + 6);
        const unsigned char *p = h + 46 + nameLen, *end = p + extraLen;
        // Walks the extra fields. A field whose length runs past the end stops the walk, and the
        // rest is dropped. Zip64 fields are left out because centralDirectoryBytes() builds them
        // anew.
        while (end - p >= 4) {
            const uint16_t id = core::le16(p), len = core::le16(p + 2);
            if (size_t(end - p - 4) < len)
                break;
            if (id != 0x0001)
                x.extra.append(reinterpret_cast<const char *>(p), 4 + len);
            p += 4 + len;
        }
        x.comment.assign(reinterpret_cast<const char *>(h + 46 + nameLen + extraLen), commentLen);
        out->push_back(std::move(x));
        pos += 46 + nameLen + extraLen + commentLen;
    }
    return {};
}

ZipError entrySpan(int fd, const ArchiveDirectory &dir, const CentralEntry &entry, uint64_t *start,
                   uint64_t *length)
{
    // The directory's offset without the program prefix bounds where the entry's data may be
    // found.
    const uint64_t limit = dir.centralOffset - dir.prefix;
    uint64_t dataStart = 0;
    if (ZipError e = locateEntryData(fd, dir, entry, limit, &dataStart))
        return e;
    uint64_t end = dataStart + entry.compressedSize;
    if (entry.flags & 0x0008) {
        // A data descriptor follows: with or without its signature, 32- or 64-bit sizes.
        const bool wide = entry.size >= 0xFFFFFFFFull || entry.compressedSize >= 0xFFFFFFFFull;
        unsigned char sig[4] = {};
        size_t len = wide ? 20 : 12;
        // The optional signature is only looked for when its four bytes fit before the directory.
        if (end + 4 <= dir.centralOffset && readFully(fd, end, sig, 4) &&
            core::le32(sig) == kDescriptorSig)
            len += 4;
        if (end + len > dir.centralOffset)
            return fail(HB_ZE_FORM, "data descriptor past the directory");
        end += len;
    }
    *start = dir.prefix + entry.localOffset;
    *length = end - *start;
    return {};
}

OutEntry outEntryFor(const CentralEntry &entry, const CentralExtras &extras, uint64_t newOffset)
{
    OutEntry o;
    o.rawName = entry.rawName;
    o.madeBy = entry.madeBy;
    // The version needed comes from the raw record, because CentralEntry does not keep it.
    o.versionNeeded = extras.versionNeeded;
    o.flags = entry.flags;
    o.method = entry.method;
    o.dosTime = entry.dosTime;
    o.crc = entry.crc;
    o.compressedSize = entry.compressedSize;
    o.size = entry.size;
    // Only the offset differs from the original. diskStart stays 0.
    o.localOffset = newOffset;
    o.internalAttributes = entry.internalAttributes;
    o.externalAttributes = entry.externalAttributes;
    o.extra = extras.extra;
    o.comment = extras.comment;
    return o;
}

uint32_t unixToDosTime(int64_t t)
{
    const time_t tt = time_t(t);
    std::tm tm{};
    if (!localtime_r(&tt, &tm) || tm.tm_year < 80)
        return (0u << 9 | 1u << 5 | 1u) << 16;
    if (tm.tm_year > 207)
        tm.tm_year = 207;
    // DOS dates count years from 1980, months from 1 and seconds in steps of two. Example: tm_year
    // 124 gives 44 in bits 9 to 15, and 47 seconds give 23.
    const uint32_t date = uint32_t((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    const uint32_t time = uint32_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    return date << 16 | time;
}

std::string extendedTimeField(int64_t mtime)
{
    std::string s;
    core::appendLe16(s, 0x5455);
    // Length 5 is the flags byte (1: modification time present) plus the 4-byte time.
    core::appendLe16(s, 5);
    s += char(1);
    // The field holds a signed 32-bit time, so values outside that range are clamped to its ends.
    const int64_t clamped = std::clamp<int64_t>(mtime, INT32_MIN, INT32_MAX);
    core::appendLe32(s, uint32_t(int32_t(clamped)));
    return s;
}

} // namespace hb::ziplib
