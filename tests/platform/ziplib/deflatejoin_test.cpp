// SPDX-License-Identifier: GPL-3.0-or-later
// Joining libdeflate streams: pieces compressed on their own, every one but the last made to
// continue, inflate as one stream to the whole input, at every level and for data of every kind.
#include "platform/ziplib/zip/deflatejoin.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <string>
#include <vector>

using hb::ziplib::makeJoinable;

namespace {

// Each piece is compressed as a raw deflate stream with no zlib header, sized first by
// libdeflate's bound and then cut to the bytes actually written; levels 1 to 12 are libdeflate's
// range, so 10 and 12 in the test below reach levels zlib lacks.
std::vector<unsigned char> compress(const std::string &data, int level)
{
    libdeflate_compressor *c = libdeflate_alloc_compressor(level);
    std::vector<unsigned char> out(libdeflate_deflate_compress_bound(c, data.size()));
    out.resize(libdeflate_deflate_compress(c, data.data(), data.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}

// Window bits of -15 make zlib read raw deflate, matching compress(); output is drained through a
// 64 KiB buffer until inflate stops returning Z_OK, and *ended is set only when the final block
// was reached with no input left over, so a stream lacking a final block and one with bytes after
// it both report false.
std::string inflateAll(const std::vector<unsigned char> &stream, bool *ended)
{
    z_stream zs{};
    inflateInit2(&zs, -15);
    std::string out;
    std::vector<unsigned char> buf(1 << 16);
    zs.next_in = const_cast<unsigned char *>(stream.data());
    zs.avail_in = uInt(stream.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = buf.data();
        zs.avail_out = uInt(buf.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(reinterpret_cast<char *>(buf.data()), buf.size() - zs.avail_out);
        // Running out of input before a final block gives Z_BUF_ERROR with nothing left to feed,
        // and without this break the loop would end anyway but never distinguish that from a real
        // error.
        if (rc == Z_BUF_ERROR && zs.avail_in == 0)
            break;
    }
    *ended = rc == Z_STREAM_END && zs.avail_in == 0;
    inflateEnd(&zs);
    return out;
}

// A fixed seed and linear congruential step make every kind produce the same bytes on every run,
// so a failure for a given kind and level always reproduces.
std::string sample(int kind, size_t size)
{
    std::string s;
    uint32_t x = 12345;
    while (s.size() < size) {
        x = x * 1103515245u + 12345u;
        switch (kind) {
        case 0: // text
            s += "word" + std::to_string(x % 1000) + (x % 7 ? " " : "\n");
            break;
        case 1: // noise: stored blocks
            s += char(x >> 24);
            break;
        case 2: // long runs: long matches
            s += std::string(x % 300, char('a' + x % 3));
            break;
        case 3: // mixed
            s += (x & 1) ? std::string(1, char(x >> 24)) : "repeated phrase ";
            break;
        default: { // skewed: rare bytes get codes longer than the walk's tables hold
            int rank = 0;
            // Rank counts the low one bits of x, capped at 40, so each further letter is about
            // half as likely as the one before: x ending in binary 0111 gives rank 3 and the
            // letter 'D'.
            for (uint32_t bits = x; (bits & 1) && rank < 40; bits >>= 1)
                ++rank;
            s += char('A' + rank);
            if (x % 97 == 0)
                s += "phrase seen before" + std::to_string(x % 13);
        }
        }
    }
    // The last addition may overshoot, such as a run of up to 299 letters, so the string is cut
    // back to exactly size bytes.
    s.resize(size);
    return s;
}

} // namespace

TEST(DeflateJoin, PiecesJoinIntoTheWholeInput)
{
    for (int kind = 0; kind < 5; ++kind) {
        for (int level : {1, 4, 6, 10, 12}) {
            const std::string data = sample(kind, 700000);
            std::vector<unsigned char> joined;
            // The sizes add up to 700100, so with 700000 bytes the sixth piece is clipped by the
            // min below to 134363; the tiny and 64 KiB pieces test joins near block and window
            // boundaries.
            const size_t pieceSizes[] = {1, 100, 65536, 200000, 300000, 134463};
            size_t at = 0, p = 0;
            while (at < data.size()) {
                const size_t n = std::min(pieceSizes[p++ % 6], data.size() - at);
                std::vector<unsigned char> piece = compress(data.substr(at, n), level);
                at += n;
                // Only a piece followed by another is made joinable; the last one keeps its final
                // block so the joined stream ends, which inflateAll checks.
                if (at < data.size()) {
                    ASSERT_TRUE(makeJoinable(piece)) << kind << " " << level;
                }
                joined.insert(joined.end(), piece.begin(), piece.end());
            }
            bool ended = false;
            EXPECT_EQ(inflateAll(joined, &ended), data) << "kind " << kind << " level " << level;
            EXPECT_TRUE(ended);
        }
    }
}

TEST(DeflateJoin, EmptyInputAndGarbage)
{
    // Even empty input compresses to a final block, which must be turned into one that continues.
    std::vector<unsigned char> empty = compress("", 6);
    ASSERT_TRUE(makeJoinable(empty));
    std::vector<unsigned char> last = compress("tail", 6);
    empty.insert(empty.end(), last.begin(), last.end());
    bool ended = false;
    EXPECT_EQ(inflateAll(empty, &ended), "tail");
    EXPECT_TRUE(ended);
    // All ones read as a final block of the reserved type, which makeJoinable must reject and
    // leave byte for byte as it was.
    std::vector<unsigned char> garbage = {0xFF, 0xFF, 0xFF, 0xFF}; // reserved block type
    const auto before = garbage;
    EXPECT_FALSE(makeJoinable(garbage));
    EXPECT_EQ(garbage, before);
    std::vector<unsigned char> cut = compress(sample(0, 50000), 6);
    // Half a stream has no final block to change, so it must also be refused.
    cut.resize(cut.size() / 2);
    EXPECT_FALSE(makeJoinable(cut));
}
