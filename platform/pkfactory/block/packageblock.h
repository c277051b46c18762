// SPDX-License-Identifier: GPL-3.0-or-later
// The package block between the extractor and the zip (pkfactory.h, "The package"): its records,
// where it starts (the end of the extractor's ELF image), and the digest the signature covers.
// Shared by the factory, which writes it, and the extractor, which reads its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hb::pkfactory {

enum class PackageKind : uint8_t { Standard = 0, Enhanced = 1, Setup = 2 };

constexpr char kBlockMagic[8] = {'H', 'B', 'S', 'F', 'X', 'P', 'K', '1'};
constexpr size_t kSignatureSlotSize = 1024;
constexpr size_t kDigestSize = 64; // SHA-512

struct PackageBlock
{
    PackageKind kind = PackageKind::Standard;
    std::string info; // shown before extracting
    std::string setupText;
    std::string logo;    // file bytes
    std::string picture; // file bytes
    bool unixModes = false;
    std::string setupProgram; // relative to the unpacked files; empty: none
    std::string setupArgument;
    bool privateFolder = false;
    std::string software;
    std::string url;
    std::vector<std::string> certificates; // DER, the signer's first; empty: unsigned
    bool signatureSlot = false;            // the block ends with the slot
    std::string signature;                 // as found in the slot

    bool isSigned() const { return signatureSlot; }
};

// The block's bytes; a signed block ends with a zeroed slot whose offset in the block is
// *slotOffset (when not null).
std::string encodeBlock(const PackageBlock &block, uint64_t *slotOffset);

// Reads the block at the start of data (size bytes available, it may be followed by more);
// false when it is not a well-formed block. *blockSize and *slotOffset (offset of the slot's
// 1024 bytes in the block, 0 when unsigned) are set.
bool decodeBlock(const unsigned char *data, size_t size, PackageBlock *out, uint64_t *blockSize,
                 uint64_t *slotOffset);

// The slot's content for a signature (at most kSignatureSlotSize - 2 bytes).
std::string slotContent(const std::string &signature);

// Where the ELF image of the program open on fd ends (its section header table, last section or
// last segment, whichever ends last); 0 when fd does not hold a 64-bit ELF file.
uint64_t elfImageEnd(int fd);

// The digest the signature covers, over the first size bytes of the file open on fd with the
// kSignatureSlotSize bytes at slotStart read as zeros: the file is cut into pieces of
// kDigestPiece bytes (the last one shorter), each piece is hashed with SHA-512 (on several
// threads), and the result is SHA-512 of: size (u64 LE), kDigestPiece (u32 LE), the pieces'
// digests in order. False with errno set when the file cannot be read.
constexpr uint64_t kDigestPiece = 16u << 20;
bool packageDigest(int fd, uint64_t size, uint64_t slotStart, unsigned char digest[kDigestSize]);

} // namespace hb::pkfactory
