// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pkfactory/block/packageblock.h"

#include "platform/core/bytes.h"

#include <mbedtls/sha512.h>

#include <elf.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace hb::pkfactory {

namespace {

// These numbers are written into blocks, so each must keep its value; the decoder skips tags it
// does not know.
enum Tag : uint16_t {
    TagKind = 1,
    TagInfo = 2,
    TagSetupText = 3,
    TagLogo = 4,
    TagPicture = 5,
    TagModes = 6,
    TagSetupProgram = 7,
    TagSetupArgument = 8,
    TagPrivateFolder = 9,
    TagSoftware = 10,
    TagUrl = 11,
    TagCertificate = 20,
    TagSignature = 30
};

// The size field sits at offset 8, right after the magic, which encodeBlock patches and
// decodeBlock reads there.
constexpr size_t kHeaderSize = 12;  // magic + u32 size
constexpr size_t kRecordHeader = 6; // u16 tag + u32 length

// A record is the tag as little-endian u16, the value's length as little-endian u32, then the
// value bytes: kind 1 is 01 00 01 00 00 00 01.
void putRecord(std::string &out, uint16_t tag, const std::string &value)
{
    unsigned char head[kRecordHeader];
    core::putLe16(head, tag);
    core::putLe32(head + 2, uint32_t(value.size()));
    out.append(reinterpret_cast<const char *>(head), sizeof head);
    out += value;
}

// pread may return fewer bytes than asked, so the loop continues from where it stopped; EINTR is
// retried, and end of file before size bytes fails with errno set to EIO so callers can report it.
bool preadFully(int fd, uint64_t offset, void *buffer, size_t size)
{
    auto *p = static_cast<unsigned char *>(buffer);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        p += n;
        offset += uint64_t(n);
        size -= size_t(n);
    }
    return true;
}

} // namespace

// Kind, info and modes are always written; other optional fields only when non-empty, and the
// setup argument and private-folder flag only with a setup program.
std::string encodeBlock(const PackageBlock &block, uint64_t *slotOffset)
{
    std::string out(kBlockMagic, sizeof kBlockMagic);
    out.append(4, '\0'); // the size, patched below
    putRecord(out, TagKind, std::string(1, char(block.kind)));
    putRecord(out, TagInfo, block.info);
    if (!block.setupText.empty())
        putRecord(out, TagSetupText, block.setupText);
    if (!block.logo.empty())
        putRecord(out, TagLogo, block.logo);
    if (!block.picture.empty())
        putRecord(out, TagPicture, block.picture);
    putRecord(out, TagModes, std::string(1, char(block.unixModes ? 1 : 0)));
    if (!block.setupProgram.empty()) {
        putRecord(out, TagSetupProgram, block.setupProgram);
        putRecord(out, TagSetupArgument, block.setupArgument);
        putRecord(out, TagPrivateFolder, std::string(1, char(block.privateFolder ? 1 : 0)));
    }
    if (!block.software.empty())
        putRecord(out, TagSoftware, block.software);
    if (!block.url.empty())
        putRecord(out, TagUrl, block.url);
    for (const std::string &der : block.certificates)
        putRecord(out, TagCertificate, der);
    // The slot is written all zeros as the last record, and its offset from the block's start is
    // reported so a signature can be put into it later without re-encoding.
    if (block.signatureSlot) {
        putRecord(out, TagSignature, std::string(kSignatureSlotSize, '\0'));
        if (slotOffset)
            *slotOffset = out.size() - kSignatureSlotSize;
    } else if (slotOffset) {
        *slotOffset = 0;
    }
    // The size counts the header and every record, so it is patched only after the last record is
    // appended.
    core::putLe32(reinterpret_cast<unsigned char *>(out.data()) + 8, uint32_t(out.size()));
    return out;
}

// size may cover more than the block; bytes past the block's own size are ignored, and blockSize
// tells how many it takes.
bool decodeBlock(const unsigned char *data, size_t size, PackageBlock *out, uint64_t *blockSize,
                 uint64_t *slotOffset)
{
    *out = PackageBlock();
    *slotOffset = 0;
    if (size < kHeaderSize || std::memcmp(data, kBlockMagic, sizeof kBlockMagic) != 0)
        return false;
    const uint32_t total = core::le32(data + 8);
    // The stated size must cover at least the header and fit within the bytes given.
    if (total < kHeaderSize || total > size)
        return false;
    *blockSize = total;
    size_t pos = kHeaderSize;
    while (pos < total) {
        // Lengths are checked against total - pos rather than pos + length, so a huge length
        // cannot wrap around.
        if (total - pos < kRecordHeader)
            return false;
        const uint16_t tag = core::le16(data + pos);
        const uint32_t length = core::le32(data + pos + 2);
        pos += kRecordHeader;
        if (length > total - pos)
            return false;
        const std::string value(reinterpret_cast<const char *>(data + pos), length);
        // flag is the value's byte for one-byte records and 0 otherwise, so a longer modes or
        // private-folder record reads as false.
        const uint8_t flag = length == 1 ? uint8_t(value[0]) : 0;
        switch (tag) {
        case TagKind:
            // The kind must be one byte between 0 and 2.
            if (length != 1 || flag > 2)
                return false;
            out->kind = PackageKind(flag);
            break;
        case TagInfo:
            out->info = value;
            break;
        case TagSetupText:
            out->setupText = value;
            break;
        case TagLogo:
            out->logo = value;
            break;
        case TagPicture:
            out->picture = value;
            break;
        case TagModes:
            out->unixModes = flag != 0;
            break;
        case TagSetupProgram:
            out->setupProgram = value;
            break;
        case TagSetupArgument:
            out->setupArgument = value;
            break;
        case TagPrivateFolder:
            out->privateFolder = flag != 0;
            break;
        case TagSoftware:
            out->software = value;
            break;
        case TagUrl:
            out->url = value;
            break;
        case TagCertificate:
            out->certificates.push_back(value);
            break;
        case TagSignature: {
            // The slot is the block's last record.
            if (length != kSignatureSlotSize || pos + length != total)
                return false;
            // The slot holds the signature's length as little-endian u16, then its bytes, then
            // zeros; slotOffset is the value's offset from the block's start, as encodeBlock
            // reports it.
            const uint16_t n = core::le16(data + pos);
            if (n > kSignatureSlotSize - 2)
                return false;
            out->signatureSlot = true;
            out->signature.assign(reinterpret_cast<const char *>(data + pos + 2), n);
            *slotOffset = pos;
            break;
        }
        default:
            // Unknown records are skipped by their length, so blocks with more records still
            // decode.
            break; // a later layout's record
        }
        pos += length;
    }
    return true;
}

// A 3-byte signature gives 03 00, its three bytes, then zeros; one too long for the slot gives an
// all-zero slot, which decodes as an empty signature.
std::string slotContent(const std::string &signature)
{
    std::string slot(kSignatureSlotSize, '\0');
    if (signature.size() > kSignatureSlotSize - 2)
        return slot;
    core::putLe16(reinterpret_cast<unsigned char *>(slot.data()), uint16_t(signature.size()));
    std::memcpy(slot.data() + 2, signature.data(), signature.size());
    return slot;
}

// Only 64-bit little-endian ELF is read; any other file or a failed read gives 0. The result is
// the furthest byte covered by the ELF header, the two header tables, the segments' file bytes and
// the sections that occupy file space.
uint64_t elfImageEnd(int fd)
{
    Elf64_Ehdr eh;
    if (!preadFully(fd, 0, &eh, sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB)
        return 0;
    uint64_t end = sizeof eh;
    // A table is used only when its entry size matches the struct; otherwise it is skipped.
    if (eh.e_phnum && eh.e_phentsize == sizeof(Elf64_Phdr)) {
        std::vector<Elf64_Phdr> ph(eh.e_phnum);
        if (!preadFully(fd, eh.e_phoff, ph.data(), ph.size() * sizeof(Elf64_Phdr)))
            return 0;
        end = std::max<uint64_t>(end, eh.e_phoff + ph.size() * sizeof(Elf64_Phdr));
        for (const Elf64_Phdr &p : ph)
            end = std::max<uint64_t>(end, p.p_offset + p.p_filesz);
    }
    if (eh.e_shnum && eh.e_shentsize == sizeof(Elf64_Shdr)) {
        std::vector<Elf64_Shdr> sh(eh.e_shnum);
        if (!preadFully(fd, eh.e_shoff, sh.data(), sh.size() * sizeof(Elf64_Shdr)))
            return 0;
        end = std::max<uint64_t>(end, eh.e_shoff + sh.size() * sizeof(Elf64_Shdr));
        for (const Elf64_Shdr &s : sh)
            if (s.sh_type != SHT_NOBITS)
                end = std::max<uint64_t>(end, s.sh_offset + s.sh_size);
    }
    return end;
}

namespace {

// SHA-512 of the bytes [from, from + length) of the file, the slot's bytes read as zeros.
bool pieceDigest(int fd, uint64_t from, uint64_t length, uint64_t slotStart,
                 unsigned char digest[kDigestSize])
{
    mbedtls_sha512_context ctx;
    mbedtls_sha512_init(&ctx);
    mbedtls_sha512_starts_ret(&ctx, 0);
    // The buffer is at most 1 MiB, smaller for a shorter piece.
    std::vector<unsigned char> buffer(std::min<uint64_t>(length, 1u << 20));
    const uint64_t end = from + length;
    const uint64_t slotEnd = slotStart + kSignatureSlotSize;
    bool ok = true;
    for (uint64_t pos = from; pos < end;) {
        const size_t n = size_t(std::min<uint64_t>(buffer.size(), end - pos));
        if (!preadFully(fd, pos, buffer.data(), n)) {
            ok = false;
            break;
        }
        // slotStart 0 means no slot; otherwise the slot's overlap with this chunk is zeroed, so
        // the digest does not depend on what is written into the slot: for a chunk [1000, 2000)
        // and a slot starting at 1990, bytes 1990 to 1999 are zeroed.
        if (slotStart && slotStart < pos + n && slotEnd > pos) {
            const uint64_t zeroFrom = std::max(slotStart, pos);
            const uint64_t zeroTo = std::min(slotEnd, pos + n);
            std::memset(buffer.data() + (zeroFrom - pos), 0, size_t(zeroTo - zeroFrom));
        }
        mbedtls_sha512_update_ret(&ctx, buffer.data(), n);
        pos += n;
    }
    if (ok)
        mbedtls_sha512_finish_ret(&ctx, digest);
    mbedtls_sha512_free(&ctx);
    return ok;
}

} // namespace

bool packageDigest(int fd, uint64_t size, uint64_t slotStart, unsigned char digest[kDigestSize])
{
    // Pieces are rounded up, so 2.5 pieces' worth of bytes gives 3; an empty file still has one
    // empty piece.
    const uint64_t pieces = std::max<uint64_t>(1, (size + kDigestPiece - 1) / kDigestPiece);
    std::vector<unsigned char> digests(size_t(pieces) * kDigestSize);
    std::atomic<uint64_t> nextPiece{0};
    std::atomic<bool> failed{false};
    std::atomic<int> failure{0};
    auto work = [&] {
        // Threads take piece numbers from the atomic counter and each writes only its own digest
        // slot, so no lock is needed; after a failure no thread takes a new piece.
        for (uint64_t i; !failed && (i = nextPiece++) < pieces;) {
            const uint64_t from = i * kDigestPiece;
            if (!pieceDigest(fd, from, std::min<uint64_t>(kDigestPiece, size - from), slotStart,
                             digests.data() + i * kDigestSize)) {
                // errno belongs to each thread, so the failing thread's value is kept here and
                // restored on the calling thread below.
                failure = errno;
                failed = true;
            }
        }
    };
    // The pieces are independent: every processor hashes some (at most 8 threads); a package of
    // one piece is hashed on the calling thread alone.
    const uint64_t helpers =
        std::min<uint64_t>({pieces, std::max(1u, std::thread::hardware_concurrency()), 8}) - 1;
    // helpers is the thread count less one because the calling thread also works: 3 pieces on 16
    // processors gives 2 helpers.
    std::vector<std::thread> threads;
    try {
        for (uint64_t i = 0; i < helpers; ++i)
            threads.emplace_back(work);
    } catch (const std::system_error &) {
        // Fewer helpers than processors: the threads that started share the pieces.
    }
    // The calling thread works too and joins the helpers only once no pieces remain.
    work();
    for (std::thread &t : threads)
        t.join();
    if (failed) {
        errno = failure;
        return false;
    }
    // The outer digest binds the file's size and the piece size to the pieces' digests in order.
    unsigned char head[12];
    // The head is the file's size as 8 little-endian bytes followed by the piece size as 4
    // little-endian bytes.
    for (int i = 0; i < 8; ++i)
        head[i] = static_cast<unsigned char>(size >> (8 * i));
    for (int i = 0; i < 4; ++i)
        head[8 + i] = static_cast<unsigned char>(uint32_t(kDigestPiece) >> (8 * i));
    mbedtls_sha512_context ctx;
    mbedtls_sha512_init(&ctx);
    mbedtls_sha512_starts_ret(&ctx, 0);
    mbedtls_sha512_update_ret(&ctx, head, sizeof head);
    mbedtls_sha512_update_ret(&ctx, digests.data(), digests.size());
    mbedtls_sha512_finish_ret(&ctx, digest);
    mbedtls_sha512_free(&ctx);
    return true;
}

} // namespace hb::pkfactory
