// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ziplib/zip/deflatejoin.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace hb::ziplib {

namespace {

constexpr int kTableBits = 10;

struct Huffman
{
    uint16_t table[1 << kTableBits]; // (symbol << 4) | length, 0 = longer code
    uint16_t count[16];
    uint16_t symbols[320];
};

class BitReader
{
public:
    BitReader(const unsigned char *data, size_t size) : m_data(data), m_size(size) {}

    uint64_t position() const { return m_pos; }
    bool overrun() const { return m_pos > uint64_t(m_size) * 8; }

    uint32_t peek(int n) const
    {
        const uint64_t byte = m_pos >> 3;
        uint64_t v = 0;
        if (byte + 8 <= m_size) {
            std::memcpy(&v, m_data + byte, 8); // little endian, as the bits are packed
        } else {
            // Bytes past the end read as zero.
            for (int i = 0; i < 8; ++i) {
                const uint64_t at = byte + uint64_t(i);
                if (at < m_size)
                    v |= uint64_t(m_data[at]) << (8 * i);
            }
        }
        return uint32_t((v >> (m_pos & 7)) & ((1ull << n) - 1));
    }
    void skip(uint64_t n) { m_pos += n; }
    uint32_t bits(int n)
    {
        if (n == 0)
            return 0;
        const uint32_t v = peek(n);
        m_pos += uint64_t(n);
        return v;
    }
    void alignToByte() { m_pos = (m_pos + 7) & ~uint64_t(7); }

private:
    const unsigned char *m_data;
    size_t m_size;
    uint64_t m_pos = 0;
};

uint32_t reverse(uint32_t code, int length)
{
    uint32_t r = 0;
    for (int i = 0; i < length; ++i) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return r;
}

bool build(Huffman &h, const uint8_t *lengths, int n)
{
    std::memset(&h, 0, sizeof h);
    for (int s = 0; s < n; ++s)
        ++h.count[lengths[s]];
    h.count[0] = 0;
    uint16_t offsets[16] = {};
    for (int len = 1; len < 15; ++len)
        offsets[len + 1] = uint16_t(offsets[len] + h.count[len]);
    int left = 1;
    for (int len = 1; len < 16; ++len) {
        left <<= 1;
        left -= h.count[len];
        if (left < 0)
            return false; // over-subscribed
    }
    for (int s = 0; s < n; ++s)
        if (lengths[s])
            h.symbols[offsets[lengths[s]]++] = uint16_t(s);
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (int len = 1; len < 16; ++len) {
        next[len] = code;
        code = (code + h.count[len]) << 1;
    }
    for (int s = 0; s < n; ++s) {
        const int len = lengths[s];
        if (!len)
            continue;
        const uint32_t c = next[len]++;
        if (len > kTableBits)
            continue;
        const uint32_t r = reverse(c, len);
        for (uint32_t fill = r; fill < (1u << kTableBits); fill += 1u << len)
            h.table[fill] = uint16_t(s << 4 | len);
    }
    return true;
}

// A symbol, or -1 when the bits do not form a code.
int decode(BitReader &in, const Huffman &h)
{
    const uint16_t e = h.table[in.peek(kTableBits)];
    if (e) {
        in.skip(e & 15);
        return e >> 4;
    }
    // Codes longer than the table: one bit at a time, in canonical order.
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
        code |= int(in.bits(1));
        const int count = h.count[len];
        if (code - count < first)
            return h.symbols[index + (code - first)];
        index += count;
        first += count;
        first <<= 1;
        code <<= 1;
    }
    return -1;
}

const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

bool walkSymbols(BitReader &in, const Huffman &lit, const Huffman &dist, uint64_t limit)
{
    for (;;) {
        if (in.position() > limit)
            return false;
        const int sym = decode(in, lit);
        if (sym < 0)
            return false;
        if (sym < 256)
            continue;
        if (sym == 256)
            return true;
        if (sym > 285)
            return false;
        in.skip(kLengthExtra[sym - 257]);
        const int d = decode(in, dist);
        if (d < 0 || d > 29)
            return false;
        in.skip(kDistanceExtra[d]);
    }
}

} // namespace

bool makeJoinable(std::vector<unsigned char> &stream)
{
    BitReader in(stream.data(), stream.size());
    const uint64_t limit = uint64_t(stream.size()) * 8;
    static const auto fixed = [] {
        struct Tables
        {
            Huffman lit, dist;
        } t;
        uint8_t lengths[320];
        for (int i = 0; i < 144; ++i)
            lengths[i] = 8;
        for (int i = 144; i < 256; ++i)
            lengths[i] = 9;
        for (int i = 256; i < 280; ++i)
            lengths[i] = 7;
        for (int i = 280; i < 288; ++i)
            lengths[i] = 8;
        build(t.lit, lengths, 288);
        for (int i = 0; i < 30; ++i)
            lengths[i] = 5;
        build(t.dist, lengths, 30);
        return t;
    }();
    auto lit = std::make_unique<Huffman>();
    auto dist = std::make_unique<Huffman>();
    uint64_t finalStart = 0;
    for (;;) {
        const uint64_t start = in.position();
        const uint32_t isFinal = in.bits(1);
        const uint32_t type = in.bits(2);
        if (type == 0) {
            in.alignToByte();
            const uint32_t len = in.bits(16);
            const uint32_t nlen = in.bits(16);
            if ((len ^ 0xFFFF) != nlen)
                return false;
            in.skip(uint64_t(len) * 8);
        } else if (type == 1) {
            if (!walkSymbols(in, fixed.lit, fixed.dist, limit))
                return false;
        } else if (type == 2) {
            const int hlit = int(in.bits(5)) + 257;
            const int hdist = int(in.bits(5)) + 1;
            const int hclen = int(in.bits(4)) + 4;
            static const uint8_t order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                              11, 4,  12, 3, 13, 2, 14, 1, 15};
            uint8_t clLengths[19] = {};
            for (int i = 0; i < hclen; ++i)
                clLengths[order[i]] = uint8_t(in.bits(3));
            Huffman cl;
            if (hlit > 286 || hdist > 30 || !build(cl, clLengths, 19))
                return false;
            uint8_t lengths[320] = {};
            int n = 0;
            while (n < hlit + hdist) {
                const int sym = decode(in, cl);
                if (sym < 0 || in.position() > limit)
                    return false;
                if (sym < 16) {
                    lengths[n++] = uint8_t(sym);
                    continue;
                }
                int repeat = 0;
                uint8_t value = 0;
                if (sym == 16) {
                    if (n == 0)
                        return false;
                    value = lengths[n - 1];
                    repeat = 3 + int(in.bits(2));
                } else if (sym == 17) {
                    repeat = 3 + int(in.bits(3));
                } else {
                    repeat = 11 + int(in.bits(7));
                }
                if (n + repeat > hlit + hdist)
                    return false;
                while (repeat--)
                    lengths[n++] = value;
            }
            if (lengths[256] == 0 || !build(*lit, lengths, hlit) ||
                !build(*dist, lengths + hlit, hdist))
                return false;
            if (!walkSymbols(in, *lit, *dist, limit))
                return false;
        } else {
            return false;
        }
        if (in.overrun())
            return false;
        if (isFinal) {
            finalStart = start;
            break;
        }
    }
    const uint64_t end = in.position();
    stream[size_t(finalStart >> 3)] &= uint8_t(~(1u << (finalStart & 7)));
    // A non-final stored block of length 0: three zero bits, then the byte boundary.
    const uint64_t alignedEnd = (end + 3 + 7) & ~uint64_t(7);
    stream.resize(size_t(alignedEnd >> 3), 0);
    if (end & 7)
        stream[size_t(end >> 3)] &= uint8_t((1u << (end & 7)) - 1);
    for (uint64_t b = (end >> 3) + ((end & 7) ? 1 : 0); b < (alignedEnd >> 3); ++b)
        stream[size_t(b)] = 0;
    const unsigned char marker[4] = {0x00, 0x00, 0xFF, 0xFF};
    stream.insert(stream.end(), marker, marker + 4);
    return true;
}

} // namespace hb::ziplib
