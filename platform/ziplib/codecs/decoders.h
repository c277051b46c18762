// SPDX-License-Identifier: GPL-3.0-or-later
// Decoders for the compression methods the reader meets, all fed with an entry's raw data
// (already decrypted) and giving its plain data in pieces of at most 64 KiB: store (0),
// deflate (8), Deflate64 (9), bzip2 (12), LZMA (14), Zstandard (93) and xz (95).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct libdeflate_decompressor;

namespace hb::ziplib {

// Reads up to size bytes of raw data; 0 at its end, -1 on a read error.
using RawInput = std::function<long(unsigned char *buffer, size_t size)>;
// Takes a piece of plain data; false stops decoding (cancel, write error, data too long).
using PlainOutput = std::function<bool(const unsigned char *data, size_t size)>;

enum class DecodeStatus { Ok, DataError, InputError, Stopped, Unsupported };

constexpr size_t kDecodePiece = 64 * 1024;

bool canDecode(int method);

// Decodes one entry. expectedSize is the size the directory gives: decoders whose stream has no
// end mark stop there, and no decoder keeps a dictionary larger than it needs for that size.
DecodeStatus decodeStream(int method, const RawInput &in, const PlainOutput &out,
                          uint64_t expectedSize, std::string *detail);

// Deflate64 on its own (codecs/inflate64.cpp).
DecodeStatus inflate64(const RawInput &in, const PlainOutput &out, std::string *detail);

// Decodes a whole deflate or stored entry held in memory into out, which must be exactly the
// entry's size; data that would be longer or shorter is a data error. Uses libdeflate.
class WholeInflater
{
public:
    WholeInflater();
    ~WholeInflater();
    WholeInflater(const WholeInflater &) = delete;
    WholeInflater &operator=(const WholeInflater &) = delete;
    DecodeStatus inflate(const unsigned char *in, size_t inSize, unsigned char *out,
                         size_t outSize);

private:
    ::libdeflate_decompressor *m_d;
};

uint32_t crc32Update(uint32_t crc, const unsigned char *data, size_t size);

} // namespace hb::ziplib
