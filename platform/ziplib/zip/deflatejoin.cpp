// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ziplib/zip/deflatejoin.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace hb::ziplib {

namespace {

constexpr int kTableBits = 10;
// The walk's tables: 11 bits cover nearly every code libdeflate writes.
constexpr int kWalkBits = 11;

// What the walk does with a code found in its table: the bits it skips are the code's and the
// extra bits that follow it (the values do not matter, only where the next code starts).
enum WalkKind : uint16_t {
    kSlow = 0,    // a longer code or none: decoded bit by bit
    kLiteral = 1, // a literal (or, in a distance table, a valid distance)
    kLength = 2,  // a length: a distance follows
    kEndOfBlock = 3,
};

struct Huffman
{
    uint16_t table[1 << kTableBits]; // (symbol << 4) | length, 0 = longer code
    uint16_t count[16];
    uint16_t symbols[320];
    uint16_t walk[1 << kWalkBits]; // kind << 5 | bits to skip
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

const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

enum class Alphabet { LitLen, Distance, CodeLengths };

// The walk entry of a symbol whose code has len bits.
uint16_t walkEntry(Alphabet alphabet, int symbol, int len)
{
    if (alphabet == Alphabet::Distance) {
        if (symbol >= 30)
            return kSlow; // invalid: the slow decode refuses it
        return uint16_t(kLiteral << 5 | (len + kDistanceExtra[symbol]));
    }
    if (symbol < 256)
        return uint16_t(kLiteral << 5 | len);
    if (symbol == 256)
        return uint16_t(kEndOfBlock << 5 | len);
    if (symbol <= 285)
        return uint16_t(kLength << 5 | (len + kLengthExtra[symbol - 257]));
    return kSlow; // invalid: the slow decode refuses it
}

bool build(Huffman &h, const uint8_t *lengths, int n, Alphabet alphabet = Alphabet::CodeLengths)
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
        if (len > kWalkBits)
            continue;
        const uint32_t r = reverse(c, len);
        if (alphabet != Alphabet::CodeLengths) {
            const uint16_t entry = walkEntry(alphabet, s, len);
            for (uint32_t fill = r; fill < (1u << kWalkBits); fill += 1u << len)
                h.walk[fill] = entry;
        }
        if (len > kTableBits)
            continue;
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

// One symbol (and its distance) the slow way, bit by bit where needed: 1 for a literal or a
// length and distance, 0 at the end of the block, -1 when the data does not parse.
int walkOneSlowly(BitReader &in, const Huffman &lit, const Huffman &dist)
{
    const int sym = decode(in, lit);
    if (sym < 0)
        return -1;
    if (sym < 256)
        return 1;
    if (sym == 256)
        return 0;
    if (sym > 285)
        return -1;
    in.skip(kLengthExtra[sym - 257]);
    const int d = decode(in, dist);
    if (d < 0 || d > 29)
        return -1;
    in.skip(kDistanceExtra[d]);
    return 1;
}

// Walks the codes of one block to its end. While 8 bytes can be loaded, the codes are taken from
// a bit buffer that holds at least 40 bits at each step, by the walk tables: a literal is one
// look, a length with its distance two (at most 11 + 5 + 11 + 13 = 40 bits, as the tables hold
// codes of up to 11 bits). Longer codes, and the last bytes, go the slow way.
bool walkSymbols(BitReader &in, const Huffman &lit, const Huffman &dist, uint64_t limit,
                 const unsigned char *data, size_t size)
{
    constexpr uint64_t kMask = (1u << kWalkBits) - 1;
    for (;;) {
        const uint64_t start = in.position();
        const unsigned char *next = data + (start >> 3);
        if ((start >> 3) + 8 <= size) {
            uint64_t buffer = 0;
            unsigned have = 0;
            const auto refill = [&] {
                uint64_t v;
                std::memcpy(&v, next, 8); // little endian, as the bits are packed
                buffer |= v << have;
                next += (63 - have) >> 3;
                have |= 56;
            };
            refill();
            buffer >>= start & 7;
            have -= unsigned(start & 7);
            bool ended = false, slow = false;
            while (!ended && !slow) {
                if (have < 40) {
                    if (next + 8 > data + size)
                        break;
                    refill();
                }
                const uint16_t e = lit.walk[buffer & kMask];
                unsigned skip = e & 31;
                switch (e >> 5) {
                case kLiteral:
                    break;
                case kLength: {
                    const uint16_t d = dist.walk[(buffer >> skip) & kMask];
                    if (d >> 5 == kLiteral)
                        skip += d & 31;
                    else
                        slow = true;
                    break;
                }
                case kEndOfBlock:
                    ended = true;
                    break;
                default:
                    slow = true;
                }
                if (!slow) {
                    buffer >>= skip;
                    have -= skip;
                }
            }
            in.skip(uint64_t(next - data) * 8 - have - start);
            if (ended)
                return true;
        }
        if (in.position() > limit)
            return false;
        const int r = walkOneSlowly(in, lit, dist);
        if (r < 0)
            return false;
        if (r == 0)
            return true;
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
        build(t.lit, lengths, 288, Alphabet::LitLen);
        for (int i = 0; i < 30; ++i)
            lengths[i] = 5;
        build(t.dist, lengths, 30, Alphabet::Distance);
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
            if (!walkSymbols(in, fixed.lit, fixed.dist, limit, stream.data(), stream.size()))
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
            if (lengths[256] == 0 || !build(*lit, lengths, hlit, Alphabet::LitLen) ||
                !build(*dist, lengths + hlit, hdist, Alphabet::Distance))
                return false;
            if (!walkSymbols(in, *lit, *dist, limit, stream.data(), stream.size()))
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
