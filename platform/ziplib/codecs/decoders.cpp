// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ziplib/codecs/decoders.h"

#include <bzlib.h>
#include <libdeflate.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <memory>
#include <vector>

namespace hb::ziplib {

namespace {

// Each read from the raw input asks for at most this many bytes.
constexpr size_t kInPiece = 64 * 1024;
// The largest dictionary an LZMA or xz entry may ask for; larger asks are refused instead of
// letting an archive decide how much memory each thread takes.
constexpr uint64_t kMaxDictionary = 64ull << 20; // within the 80 MiB share of extract.cpp
// xz streams get this as liblzma's memory limit; a stream that needs more fails with
// LZMA_MEMLIMIT_ERROR.
constexpr uint64_t kXzMemLimit = 80ull << 20;

// Method 0 copies bytes through unchanged until the input returns 0. A negative count is an input
// error, and false from out stops the copy.
DecodeStatus decodeStored(const RawInput &in, const PlainOutput &out)
{
    std::vector<unsigned char> buf(kDecodePiece);
    for (;;) {
        const long n = in(buf.data(), buf.size());
        if (n < 0)
            return DecodeStatus::InputError;
        if (n == 0)
            return DecodeStatus::Ok;
        if (!out(buf.data(), size_t(n)))
            return DecodeStatus::Stopped;
    }
}

DecodeStatus decodeDeflate(const RawInput &in, const PlainOutput &out, std::string *detail)
{
    z_stream z{};
    // -MAX_WBITS selects raw deflate with no zlib header or checksum, which is how zip entries
    // store it.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return DecodeStatus::DataError;
    // The guard runs inflateEnd on every return once initialisation has succeeded.
    std::unique_ptr<z_stream, void (*)(z_stream *)> guard(&z, [](z_stream *s) { inflateEnd(s); });
    std::vector<unsigned char> ibuf(kInPiece), obuf(kDecodePiece);
    bool inputEnded = false;
    for (;;) {
        // New input is fetched only after the previous piece is used up. Once the input returns 0,
        // no more reads are made.
        if (z.avail_in == 0 && !inputEnded) {
            const long n = in(ibuf.data(), ibuf.size());
            if (n < 0)
                return DecodeStatus::InputError;
            inputEnded = n == 0;
            z.next_in = ibuf.data();
            z.avail_in = uInt(n);
        }
        z.next_out = obuf.data();
        z.avail_out = uInt(obuf.size());
        const int rc = inflate(&z, Z_NO_FLUSH);
        const size_t got = obuf.size() - z.avail_out;
        // Output is passed on before rc is checked, so the bytes from the call that reaches the
        // end mark are delivered too.
        if (got && !out(obuf.data(), got))
            return DecodeStatus::Stopped;
        if (rc == Z_STREAM_END)
            return DecodeStatus::Ok;
        // Z_BUF_ERROR means no progress was possible. With the input ended and used up, the stream
        // stopped before its end mark.
        if (rc == Z_BUF_ERROR && inputEnded && z.avail_in == 0) {
            *detail = "compressed data ends early";
            return DecodeStatus::DataError;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            *detail = z.msg ? z.msg : "invalid deflate data";
            return DecodeStatus::DataError;
        }
    }
}

DecodeStatus decodeBzip2(const RawInput &in, const PlainOutput &out, std::string *detail)
{
    bz_stream b{};
    // The zeros ask for no verbosity and the normal mode rather than the small-memory one.
    if (BZ2_bzDecompressInit(&b, 0, 0) != BZ_OK)
        return DecodeStatus::DataError;
    std::unique_ptr<bz_stream, void (*)(bz_stream *)> guard(
        &b, [](bz_stream *s) { BZ2_bzDecompressEnd(s); });
    std::vector<char> ibuf(kInPiece), obuf(kDecodePiece);
    bool inputEnded = false;
    for (;;) {
        if (b.avail_in == 0 && !inputEnded) {
            const long n = in(reinterpret_cast<unsigned char *>(ibuf.data()), ibuf.size());
            if (n < 0)
                return DecodeStatus::InputError;
            inputEnded = n == 0;
            b.next_in = ibuf.data();
            b.avail_in = unsigned(n);
        }
        b.next_out = obuf.data();
        b.avail_out = unsigned(obuf.size());
        const int rc = BZ2_bzDecompress(&b);
        const size_t got = obuf.size() - b.avail_out;
        if (got && !out(reinterpret_cast<unsigned char *>(obuf.data()), got))
            return DecodeStatus::Stopped;
        if (rc == BZ_STREAM_END)
            return DecodeStatus::Ok;
        if (rc != BZ_OK) {
            *detail = "invalid bzip2 data";
            return DecodeStatus::DataError;
        }
        // BZ_OK also comes back without progress, so input that has ended and been used up, with
        // no output, means a cut stream.
        if (inputEnded && b.avail_in == 0 && got == 0) {
            *detail = "compressed data ends early";
            return DecodeStatus::DataError;
        }
    }
}

// Both LZMA forms run through one liblzma loop; LZMA entries without an end mark stop at the
// size the directory gives.
DecodeStatus runLzma(lzma_stream &s, const RawInput &in, const PlainOutput &out,
                     uint64_t expectedSize, bool stopAtSize, std::vector<uint8_t> &ibuf,
                     std::string *detail)
{
    std::vector<uint8_t> obuf(kDecodePiece);
    uint64_t produced = 0;
    bool inputEnded = false;
    for (;;) {
        if (s.avail_in == 0 && !inputEnded) {
            const long n = in(ibuf.data(), ibuf.size());
            if (n < 0)
                return DecodeStatus::InputError;
            inputEnded = n == 0;
            s.next_in = ibuf.data();
            s.avail_in = size_t(n);
        }
        s.next_out = obuf.data();
        s.avail_out = obuf.size();
        // LZMA_FINISH once the input has ended lets liblzma report whether the stream is complete.
        const lzma_ret rc = lzma_code(&s, inputEnded ? LZMA_FINISH : LZMA_RUN);
        const size_t got = obuf.size() - s.avail_out;
        produced += got;
        if (got && !out(obuf.data(), got))
            return DecodeStatus::Stopped;
        if (rc == LZMA_STREAM_END)
            return DecodeStatus::Ok;
        // For an LZMA1 entry without an end mark, the entry is complete once all input has been
        // read and used and exactly expectedSize bytes have come out.
        if (stopAtSize && produced == expectedSize && (inputEnded || rc == LZMA_OK) &&
            s.avail_in == 0 && inputEnded)
            return DecodeStatus::Ok;
        // A memory error can come from the xz memory limit or a failed allocation; either is
        // reported as a data error with its own text.
        if (rc == LZMA_MEMLIMIT_ERROR || rc == LZMA_MEM_ERROR) {
            *detail = "the entry needs too much memory to decode";
            return DecodeStatus::DataError;
        }
        if (rc != LZMA_OK && rc != LZMA_BUF_ERROR) {
            // An error after exactly expectedSize bytes is taken as the end of an entry without an
            // end mark.
            if (stopAtSize && produced == expectedSize)
                return DecodeStatus::Ok;
            *detail = "invalid LZMA data";
            return DecodeStatus::DataError;
        }
        // LZMA_BUF_ERROR means no progress over repeated calls; short of the expected size, that
        // is a cut stream.
        if (rc == LZMA_BUF_ERROR || (inputEnded && s.avail_in == 0 && got == 0)) {
            if (stopAtSize && produced == expectedSize)
                return DecodeStatus::Ok;
            *detail = "compressed data ends early";
            return DecodeStatus::DataError;
        }
    }
}

DecodeStatus decodeLzma(const RawInput &in, const PlainOutput &out, uint64_t expectedSize,
                        std::string *detail)
{
    // The zip form: 2 bytes version, 2 bytes properties size (5), the properties, then LZMA1.
    std::vector<uint8_t> ibuf(kInPiece);
    size_t have = 0;
    // Exactly 9 header bytes are read, in a loop because the input may return fewer than asked.
    while (have < 9) {
        const long n = in(ibuf.data() + have, 9 - have);
        if (n < 0)
            return DecodeStatus::InputError;
        if (n == 0) {
            *detail = "LZMA header missing";
            return DecodeStatus::DataError;
        }
        have += size_t(n);
    }
    // The properties size is little-endian, so 5 means byte 2 is 5 and byte 3 is 0.
    if (ibuf[2] != 5 || ibuf[3] != 0) {
        *detail = "LZMA header damaged";
        return DecodeStatus::DataError;
    }
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    // The five property bytes at offset 4 are decoded into options that liblzma allocates; the
    // guard frees them on every return.
    if (lzma_properties_decode(&filters[0], nullptr, ibuf.data() + 4, 5) != LZMA_OK) {
        *detail = "LZMA properties damaged";
        return DecodeStatus::DataError;
    }
    auto *options = static_cast<lzma_options_lzma *>(filters[0].options);
    std::unique_ptr<void, void (*)(void *)> optionsGuard(options, free);
    // A dictionary larger than the data is never used; cap it so memory follows the entry.
    const uint64_t useful = std::max<uint64_t>(expectedSize, 4096);
    if (options->dict_size > useful)
        options->dict_size = uint32_t(useful);
    if (options->dict_size > kMaxDictionary) {
        *detail = "LZMA dictionary too large";
        return DecodeStatus::DataError;
    }
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&s, filters) != LZMA_OK) {
        *detail = "LZMA decoder refused the properties";
        return DecodeStatus::DataError;
    }
    std::unique_ptr<lzma_stream, void (*)(lzma_stream *)> guard(&s, lzma_end);
    // The header bytes in ibuf are already used; avail_in is 0, so runLzma starts by reading fresh
    // compressed data into the same buffer.
    return runLzma(s, in, out, expectedSize, true, ibuf, detail);
}

DecodeStatus decodeXz(const RawInput &in, const PlainOutput &out, uint64_t expectedSize,
                      std::string *detail)
{
    lzma_stream s = LZMA_STREAM_INIT;
    // With flags 0, decoding ends at the end of the first xz stream. expectedSize is not used to
    // stop.
    if (lzma_stream_decoder(&s, kXzMemLimit, 0) != LZMA_OK)
        return DecodeStatus::DataError;
    std::unique_ptr<lzma_stream, void (*)(lzma_stream *)> guard(&s, lzma_end);
    std::vector<uint8_t> ibuf(kInPiece);
    return runLzma(s, in, out, expectedSize, false, ibuf, detail);
}

DecodeStatus decodeZstd(const RawInput &in, const PlainOutput &out, std::string *detail)
{
    std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx *)> ctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!ctx)
        return DecodeStatus::DataError;
    // A window log of at most 26 limits frames to a 64 MiB window; a frame asking for more fails
    // with an error instead of allocating.
    ZSTD_DCtx_setParameter(ctx.get(), ZSTD_d_windowLogMax, 26);
    std::vector<unsigned char> ibuf(kInPiece), obuf(kDecodePiece);
    ZSTD_inBuffer input{ibuf.data(), 0, 0};
    bool inputEnded = false;
    // last starts non-zero so empty input is not taken as a finished frame. ZSTD_decompressStream
    // returns 0 once a frame is fully decoded and flushed.
    size_t last = 1;
    for (;;) {
        if (input.pos == input.size && !inputEnded) {
            const long n = in(ibuf.data(), ibuf.size());
            if (n < 0)
                return DecodeStatus::InputError;
            inputEnded = n == 0;
            input = {ibuf.data(), size_t(n), 0};
        }
        // Success needs the input used up and the last call to have reported a finished frame;
        // otherwise the data ends early.
        if (inputEnded && input.pos == input.size) {
            if (last == 0)
                return DecodeStatus::Ok;
            *detail = "compressed data ends early";
            return DecodeStatus::DataError;
        }
        ZSTD_outBuffer output{obuf.data(), obuf.size(), 0};
        last = ZSTD_decompressStream(ctx.get(), &output, &input);
        if (ZSTD_isError(last)) {
            *detail = ZSTD_getErrorName(last);
            return DecodeStatus::DataError;
        }
        if (output.pos && !out(obuf.data(), output.pos))
            return DecodeStatus::Stopped;
    }
}

} // namespace

// These are the method numbers decodeStream handles; every other number gives false.
bool canDecode(int method)
{
    switch (method) {
    case 0:
    case 8:
    case 9:
    case 12:
    case 14:
    case 93:
    case 95:
        return true;
    default:
        return false;
    }
}

DecodeStatus decodeStream(int method, const RawInput &in, const PlainOutput &out,
                          uint64_t expectedSize, std::string *detail)
{
    switch (method) {
    case 0:
        return decodeStored(in, out);
    case 8:
        return decodeDeflate(in, out, detail);
    case 9:
        return inflate64(in, out, detail);
    case 12:
        return decodeBzip2(in, out, detail);
    case 14:
        return decodeLzma(in, out, expectedSize, detail);
    case 93:
        return decodeZstd(in, out, detail);
    case 95:
        return decodeXz(in, out, expectedSize, detail);
    default:
        *detail = "compression method " + std::to_string(method) + " not supported";
        return DecodeStatus::Unsupported;
    }
}

// m_d is null when libdeflate could not allocate; inflate then reports DataError for every call.
WholeInflater::WholeInflater() : m_d(libdeflate_alloc_decompressor()) {}

WholeInflater::~WholeInflater()
{
    if (m_d)
        libdeflate_free_decompressor(m_d);
}

DecodeStatus WholeInflater::inflate(const unsigned char *in, size_t inSize, unsigned char *out,
                                    size_t outSize)
{
    if (!m_d)
        return DecodeStatus::DataError;
    size_t used = 0, produced = 0;
    const auto rc =
        libdeflate_deflate_decompress_ex(m_d, in, inSize, out, outSize, &used, &produced);
    // The whole entry is decoded in one call into a buffer of its exact size. Fewer than outSize
    // bytes produced counts as DataError.
    if (rc != LIBDEFLATE_SUCCESS || produced != outSize)
        return DecodeStatus::DataError;
    return DecodeStatus::Ok;
}

uint32_t crc32Update(uint32_t crc, const unsigned char *data, size_t size)
{
    // Continues a running CRC-32: start with crc 0 and pass each piece in order.
    return libdeflate_crc32(crc, data, size);
}

} // namespace hb::ziplib
