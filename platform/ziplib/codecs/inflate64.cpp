// SPDX-License-Identifier: GPL-3.0-or-later
// Deflate64 ("enhanced deflate", method 9): deflate with a 64 KiB window, length symbol 285
// carrying 16 extra bits (lengths 3..65538) and distance codes 30 and 31 (up to 65536). Neither
// zlib nor libdeflate read it. A canonical Huffman decoder with a fast table for short codes.
#include "platform/ziplib/codecs/decoders.h"

#include <array>
#include <vector>

namespace hb::ziplib {

namespace {

// The window holds the last 64 KiB of output, the furthest a Deflate64 distance reaches. Because
// it is a power of two, positions wrap with a mask instead of a division.
constexpr unsigned kWindow = 1u << 16;
// This is the longest code length deflate allows. Huffman::build indexes its counts by length, so
// every length handed to it must be at most this.
constexpr int kMaxBits = 15;
// Codes of up to 9 bits decode with a single table lookup; longer ones go through the bit-by-bit
// path in decode.
constexpr int kFastBits = 9;

// Thrown for malformed compressed data. what points at a string literal, so it stays valid after
// the throw, and inflate64 copies it into detail.
struct DataError
{
    const char *what;
};
// Thrown when the raw input reports a read error. It is kept apart from data errors so that
// inflate64 can return InputError.
struct InputFailure
{
};
// Thrown when the output callback returns false; inflate64 turns it into Stopped.
struct OutputStopped
{
};

// Holds a canonical Huffman code for one alphabet: its symbols sorted by code length (ties by
// symbol number), a count per length for the slow decoder, and a 512-entry table for codes of at
// most kFastBits bits.
class Huffman
{
public:
    // lengths: code length per symbol (0 = unused). Incomplete codes are accepted (a single
    // distance code is legal); over-subscribed ones are not.
    void build(const uint8_t *lengths, int count)
    {
        std::array<int, kMaxBits + 1> counts{};
        for (int i = 0; i < count; ++i)
            counts[lengths[i]]++;
        // Unused symbols (length 0) take no code, so they must not count against the code space.
        counts[0] = 0;
        // left counts the codes still free at each length. It starts at one root, doubles at each
        // level and loses the codes used there. For example, three codes of length 1 give 2 - 3 =
        // -1, an over-subscribed code.
        int left = 1;
        for (int len = 1; len <= kMaxBits; ++len) {
            left = left * 2 - counts[len];
            if (left < 0)
                throw DataError{"over-subscribed Huffman code"};
        }
        // offs[len] is where symbols of that length begin in m_symbols. With two codes of length 1
        // and three of length 2, length 2 starts at index 2. The loop below advances these
        // offsets, so symbols of equal length stay in symbol order.
        std::array<int, kMaxBits + 2> offs{};
        for (int len = 1; len <= kMaxBits; ++len)
            offs[len + 1] = offs[len] + counts[len];
        m_symbols.assign(size_t(count), 0);
        for (int i = 0; i < count; ++i)
            if (lengths[i])
                m_symbols[size_t(offs[lengths[i]]++)] = uint16_t(i);
        m_counts = counts;
        // Fast table: index by the next kFastBits bits (LSB first), value = symbol << 4 | length.
        m_fast.assign(1u << kFastBits, 0);
        // Canonical codes of one length are consecutive and start from the previous length's next
        // code shifted left. With one code of length 1 and two of length 2, the codes are 0, then
        // (0 + 1) << 1 = 10 and 11.
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= kFastBits; ++len) {
            for (int k = 0; k < counts[len]; ++k) {
                const int c = code + k;
                // Reverse the code's bits: deflate sends Huffman codes most significant bit first.
                int rev = 0;
                for (int b = 0; b < len; ++b)
                    rev |= ((c >> b) & 1) << (len - 1 - b);
                // Every slot whose low len bits equal the reversed code gets the entry, since the
                // bits above it belong to the next symbol. A 3-bit code therefore fills every
                // eighth slot, 64 of the 512.
                for (unsigned fill = unsigned(rev); fill < (1u << kFastBits); fill += 1u << len)
                    m_fast[fill] = uint32_t(m_symbols[size_t(index + k)]) << 4 | uint32_t(len);
            }
            index += counts[len];
            first += counts[len];
            code = (code + counts[len]) << 1;
        }
        (void)first;
    }

    const std::array<int, kMaxBits + 1> &counts() const { return m_counts; }
    const std::vector<uint16_t> &symbols() const { return m_symbols; }
    const std::vector<uint32_t> &fast() const { return m_fast; }

private:
    std::array<int, kMaxBits + 1> m_counts{};
    std::vector<uint16_t> m_symbols;
    std::vector<uint32_t> m_fast;
};

class Inflater64
{
public:
    // in and out are kept by reference, so both must outlive the Inflater64. inflate64 creates it
    // and runs it within its own call.
    Inflater64(const RawInput &in, const PlainOutput &out) : m_in(in), m_out(out)
    {
        m_input.resize(64 * 1024);
        m_window.resize(kWindow);
    }

    void run()
    {
        bool last = false;
        while (!last) {
            // The block header's first bit marks the last block, and the next two bits give its
            // type; all bits arrive least significant first.
            last = bits(1);
            const unsigned type = bits(2);
            if (type == 0)
                stored();
            else if (type == 1)
                fixedBlock();
            else if (type == 2)
                dynamicBlock();
            else
                throw DataError{"invalid block type"};
        }
        // Output still in the window after the last block is delivered here, because put flushes
        // only at full pieces or window wraps.
        flush();
    }

private:
    uint8_t nextByte()
    {
        // Raw data is read in pieces of up to 64 KiB. Running out here, where more bits are
        // required, is a data error.
        if (m_pos == m_have) {
            const long n = m_in(m_input.data(), m_input.size());
            if (n < 0)
                throw InputFailure{};
            if (n == 0)
                throw DataError{"compressed data ends early"};
            m_have = size_t(n);
            m_pos = 0;
        }
        return m_input[m_pos++];
    }

    void need(int count)
    {
        while (m_bitCount < count) {
            // Each new byte enters above the bits already held, so the oldest unread bit is always
            // bit 0 of m_bitBuf.
            m_bitBuf |= uint64_t(nextByte()) << m_bitCount;
            m_bitCount += 8;
        }
    }

    unsigned bits(int count)
    {
        if (count == 0)
            return 0;
        need(count);
        const unsigned v = unsigned(m_bitBuf & ((1ull << count) - 1));
        m_bitBuf >>= count;
        m_bitCount -= count;
        return v;
    }

    // Fills the bit buffer as far as the input allows without failing at its end.
    void tryFill(int count)
    {
        while (m_bitCount < count) {
            if (m_pos == m_have) {
                const long n = m_in(m_input.data(), m_input.size());
                if (n < 0)
                    throw InputFailure{};
                // Reaching the end of input is not an error here: a stream's last code may be
                // shorter than kFastBits, so decode checks each code's length against the bits
                // actually held.
                if (n == 0)
                    return;
                m_have = size_t(n);
                m_pos = 0;
            }
            m_bitBuf |= uint64_t(m_input[m_pos++]) << m_bitCount;
            m_bitCount += 8;
        }
    }

    int decode(const Huffman &h)
    {
        tryFill(kFastBits);
        const uint32_t entry = h.fast()[size_t(m_bitBuf & ((1u << kFastBits) - 1))];
        // A slot is 0 only when no short code starts with these bits. A match also needs all of
        // its bits to be held, which can fail near the end of input.
        if (entry && int(entry & 15) <= m_bitCount) {
            const int len = int(entry & 15);
            m_bitBuf >>= len;
            m_bitCount -= len;
            return int(entry >> 4);
        }
        // Slow path, one bit at a time (codes longer than the table).
        int code = 0, first = 0, index = 0;
        // This path rebuilds the code one bit at a time, most significant first. At each length,
        // code - first is the code's rank among codes of that length; a rank below count gives the
        // symbol at index plus that rank.
        for (int len = 1; len <= kMaxBits; ++len) {
            code |= int(bits(1));
            const int count = h.counts()[size_t(len)];
            if (code - count < first)
                return h.symbols()[size_t(index + (code - first))];
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        // Reached when the bits match no code, which an incomplete code allows.
        throw DataError{"invalid Huffman code"};
    }

    void put(uint8_t byte)
    {
        // m_wpos counts every byte ever produced, so its low 16 bits are the position in the
        // window.
        m_window[m_wpos++ & (kWindow - 1)] = byte;
        // Flushing at each wrap and after every kDecodePiece bytes means no byte is overwritten
        // before it reaches out, and no piece exceeds kDecodePiece.
        if ((m_wpos & (kWindow - 1)) == 0 || m_wpos - m_flushed >= kDecodePiece)
            flush();
    }

    void flush()
    {
        while (m_flushed < m_wpos) {
            const size_t start = size_t(m_flushed & (kWindow - 1));
            size_t n = size_t(m_wpos - m_flushed);
            // A piece stops at the window's end; any remainder is sent on the next pass, starting
            // from position 0.
            n = std::min(n, size_t(kWindow) - start);
            if (!m_out(&m_window[start], n))
                throw OutputStopped{};
            m_flushed += n;
        }
    }

    void stored()
    {
        // Stored data starts on a byte boundary. Bytes enter the buffer whole, so the bit count
        // modulo 8 is exactly what remains of the current byte.
        m_bitBuf >>= (m_bitCount & 7);
        m_bitCount -= (m_bitCount & 7);
        // len and nlen are read through the bit buffer rather than from m_input, because the
        // buffer may already hold bytes fetched ahead.
        const unsigned len = bits(16);
        const unsigned nlen = bits(16);
        // nlen must be the ones' complement of len; for example, len 5 needs nlen 0xFFFA.
        if ((len ^ 0xFFFFu) != nlen)
            throw DataError{"stored block length damaged"};
        for (unsigned i = 0; i < len; ++i)
            put(uint8_t(bits(8)));
    }

    void codes(const Huffman &lit, const Huffman &dist)
    {
        // Slot 28 (symbol 285) is where Deflate64 differs from deflate: base 3 with 16 extra bits,
        // giving lengths 3 to 65538.
        static const uint16_t lbase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                           15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                           67, 83, 99, 115, 131, 163, 195, 227, 3};
        static const uint8_t lextra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
        // Codes 30 and 31 extend deflate's distances. The last, 49153 plus 14 extra bits, reaches
        // 65536, the whole window.
        static const uint32_t dbase[32] = {1,    2,    3,    4,     5,     7,     9,     13,
                                           17,   25,   33,   49,    65,    97,    129,   193,
                                           257,  385,  513,  769,   1025,  1537,  2049,  3073,
                                           4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
        static const uint8_t dextra[32] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3, 4,
                                           4,  5,  5,  6,  6,  7,  7,  8,  8,  9, 9,
                                           10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
        for (;;) {
            int sym = decode(lit);
            if (sym < 256) {
                put(uint8_t(sym));
                continue;
            }
            if (sym == 256)
                return;
            // Symbols 257 to 285 map to table slots 0 to 28. Symbols 286 and 287 exist in the
            // fixed code but are rejected here.
            sym -= 257;
            if (sym >= 29)
                throw DataError{"invalid length symbol"};
            const uint32_t len = lbase[sym] + bits(lextra[sym]);
            const int dsym = decode(dist);
            if (dsym >= 32)
                throw DataError{"invalid distance symbol"};
            const uint32_t d = dbase[dsym] + bits(dextra[dsym]);
            // A distance may reach neither before the first byte of output nor beyond the window.
            if (d > m_wpos || d > kWindow)
                throw DataError{"distance too far back"};
            // Bytes are copied one at a time so that an overlapping copy repeats recent output:
            // distance 1 with length 4 writes the previous byte four times.
            for (uint32_t i = 0; i < len; ++i)
                put(m_window[(m_wpos - d) & (kWindow - 1)]);
        }
    }

    void fixedBlock()
    {
        // The fixed tables are built on the first fixed block and reused for later ones.
        if (!m_fixedBuilt) {
            // The fixed literal/length code uses 8 bits for 0 to 143, 9 for 144 to 255, 7 for 256
            // to 279 and 8 for 280 to 287; all 32 distance codes take 5 bits.
            uint8_t l[288];
            for (int i = 0; i < 144; ++i)
                l[i] = 8;
            for (int i = 144; i < 256; ++i)
                l[i] = 9;
            for (int i = 256; i < 280; ++i)
                l[i] = 7;
            for (int i = 280; i < 288; ++i)
                l[i] = 8;
            m_fixedLit.build(l, 288);
            uint8_t d[32];
            for (auto &x : d)
                x = 5;
            m_fixedDist.build(d, 32);
            m_fixedBuilt = true;
        }
        codes(m_fixedLit, m_fixedDist);
    }

    void dynamicBlock()
    {
        static const uint8_t order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};
        // The header allows up to 288 length symbols, 32 distance symbols and 19 code-length
        // symbols. The check below keeps nlen + ndist within the 320 entries of all.
        const int nlen = int(bits(5)) + 257, ndist = int(bits(5)) + 1, ncode = int(bits(4)) + 4;
        if (nlen > 288 || ndist > 32)
            throw DataError{"bad code counts"};
        uint8_t lengths[320] = {};
        // Code-length code lengths arrive in this fixed order; any not sent stay 0.
        for (int i = 0; i < ncode; ++i)
            lengths[order[i]] = uint8_t(bits(3));
        Huffman lencode;
        lencode.build(lengths, 19);
        int index = 0;
        uint8_t all[320] = {};
        while (index < nlen + ndist) {
            int sym = decode(lencode);
            if (sym < 16) {
                all[index++] = uint8_t(sym);
                continue;
            }
            uint8_t len = 0;
            int repeat;
            // Symbol 16 repeats the previous length 3 to 6 times; 17 and 18 repeat zero 3 to 10
            // and 11 to 138 times. Because all holds both lists, a repeat may run from literal
            // lengths into distance lengths.
            if (sym == 16) {
                if (index == 0)
                    throw DataError{"repeat with no first length"};
                len = all[index - 1];
                repeat = 3 + int(bits(2));
            } else if (sym == 17) {
                repeat = 3 + int(bits(3));
            } else {
                repeat = 11 + int(bits(7));
            }
            if (index + repeat > nlen + ndist)
                throw DataError{"too many lengths"};
            while (repeat--)
                all[index++] = len;
        }
        // Without a code for symbol 256 the block could never end.
        if (all[256] == 0)
            throw DataError{"no end-of-block code"};
        Huffman lit, dist;
        lit.build(all, nlen);
        dist.build(all + nlen, ndist);
        codes(lit, dist);
    }

    const RawInput &m_in;
    const PlainOutput &m_out;
    std::vector<uint8_t> m_input;
    size_t m_have = 0, m_pos = 0;
    uint64_t m_bitBuf = 0;
    int m_bitCount = 0;
    std::vector<uint8_t> m_window;
    uint64_t m_wpos = 0, m_flushed = 0;
    Huffman m_fixedLit, m_fixedDist;
    bool m_fixedBuilt = false;
};

} // namespace

// detail is written only for data errors and is dereferenced without a check, so callers must pass
// a string.
DecodeStatus inflate64(const RawInput &in, const PlainOutput &out, std::string *detail)
{
    try {
        Inflater64 inflater(in, out);
        inflater.run();
        return DecodeStatus::Ok;
    } catch (const DataError &e) {
        *detail = e.what;
        return DecodeStatus::DataError;
    } catch (const InputFailure &) {
        return DecodeStatus::InputError;
    } catch (const OutputStopped &) {
        return DecodeStatus::Stopped;
    }
}

} // namespace hb::ziplib
