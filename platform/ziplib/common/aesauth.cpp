// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ziplib/common/aesauth.h"

#include "platform/ziplib/common/zipformat.h"

#include <cstring>
#include <vector>

namespace hb::ziplib {

namespace {

// n must be between 1 and 31; this file uses only 1, 5 and 30.
uint32_t rol(uint32_t v, int n)
{
    return (v << n) | (v >> (32 - n));
}

// HMAC-SHA1 with the key's pads prepared once, for the many rounds of PBKDF2.
class Hmac
{
public:
    // Pads are prepared once and their hashed block is kept in m_inner and m_outer. Each later MAC
    // then copies these states instead of hashing the pads again.
    Hmac(const unsigned char *key, size_t keySize)
    {
        unsigned char k[64] = {};
        // HMAC hashes keys longer than SHA-1's 64-byte block down to 20 bytes; any key is
        // zero-padded to 64.
        if (keySize > 64) {
            Sha1 h;
            h.update(key, keySize);
            h.finish(k);
        } else {
            std::memcpy(k, key, keySize);
        }
        unsigned char ipad[64], opad[64];
        for (int i = 0; i < 64; ++i) {
            ipad[i] = k[i] ^ 0x36;
            opad[i] = k[i] ^ 0x5c;
        }
        m_inner.update(ipad, 64);
        m_outer.update(opad, 64);
    }
    // Returns a copy, so each message starts from the same inner state.
    Sha1 start() const { return m_inner; }
    // Computes H(opad block, H(ipad block, message)). The caller's inner state is consumed by
    // finish.
    void finish(Sha1 &inner, unsigned char out[20]) const
    {
        unsigned char d[20];
        inner.finish(d);
        Sha1 outer = m_outer;
        outer.update(d, 20);
        outer.finish(out);
    }

private:
    Sha1 m_inner, m_outer;
};

} // namespace

// These are SHA-1's standard initial state words.
Sha1::Sha1() : m_h{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0} {}

void Sha1::block(const unsigned char *p)
{
    uint32_t w[80];
    // Message words are read big-endian and then expanded to 80 words.
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 |
               uint32_t(p[4 * i + 2]) << 8 | p[4 * i + 3];
    for (int i = 16; i < 80; ++i)
        w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = m_h[0], b = m_h[1], c = m_h[2], d = m_h[3], e = m_h[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        // Each of the 80 rounds mixes one word, using the function and constant of its group of 20
        // rounds.
        const uint32_t t = rol(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = t;
    }
    m_h[0] += a;
    m_h[1] += b;
    m_h[2] += c;
    m_h[3] += d;
    m_h[4] += e;
}

void Sha1::update(const unsigned char *data, size_t size)
{
    m_length += size;
    while (size > 0) {
        // When nothing is buffered, whole 64-byte blocks are hashed straight from data without
        // copying.
        if (m_used == 0 && size >= 64) {
            block(data);
            data += 64;
            size -= 64;
            continue;
        }
        const size_t n = std::min(size, 64 - m_used);
        std::memcpy(m_buffer + m_used, data, n);
        m_used += n;
        data += n;
        size -= n;
        if (m_used == 64) {
            block(m_buffer);
            m_used = 0;
        }
    }
}

void Sha1::finish(unsigned char digest[20])
{
    // The bit length is taken before padding, because update adds the padding to m_length.
    const uint64_t bits = m_length * 8;
    const unsigned char pad = 0x80;
    update(&pad, 1);
    const unsigned char zero = 0;
    // Zeros run until 56 bytes of the block are used, leaving 8 for the length. A 56-byte message
    // spills into a second block, since 0x80 makes 57 and the zeros wrap through 64 to 56.
    while (m_used != 56)
        update(&zero, 1);
    unsigned char len[8];
    // The length is appended as a 64-bit big-endian bit count, which completes the last block.
    for (int i = 0; i < 8; ++i)
        len[i] = uint8_t(bits >> (56 - 8 * i));
    update(len, 8);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = uint8_t(m_h[i] >> (24 - 8 * j));
}

void hmacSha1(const unsigned char *key, size_t keySize, const unsigned char *data, size_t size,
              unsigned char out[20])
{
    Hmac h(key, keySize);
    Sha1 inner = h.start();
    inner.update(data, size);
    h.finish(inner, out);
}

// PBKDF2 produces 20 bytes per block: T = U1 xor U2 xor ... xor Uc, where U1 = HMAC(salt, block
// index) and each later U is the HMAC of the previous one. The last block is truncated to fit
// outSize.
void pbkdf2HmacSha1(const std::string &password, const unsigned char *salt, size_t saltSize,
                    unsigned iterations, unsigned char *out, size_t outSize)
{
    const Hmac h(reinterpret_cast<const unsigned char *>(password.data()), password.size());
    for (uint32_t blockIndex = 1; outSize > 0; ++blockIndex) {
        unsigned char be[4] = {uint8_t(blockIndex >> 24), uint8_t(blockIndex >> 16),
                               uint8_t(blockIndex >> 8), uint8_t(blockIndex)};
        Sha1 s = h.start();
        s.update(salt, saltSize);
        s.update(be, 4);
        unsigned char u[20], t[20];
        h.finish(s, u);
        std::memcpy(t, u, 20);
        // With iterations 0 or 1 this loop does not run, and T is U1.
        for (unsigned i = 1; i < iterations; ++i) {
            Sha1 r = h.start();
            r.update(u, 20);
            h.finish(r, u);
            for (int k = 0; k < 20; ++k)
                t[k] ^= u[k];
        }
        const size_t n = std::min<size_t>(20, outSize);
        std::memcpy(out, t, n);
        out += n;
        outSize -= n;
    }
}

// An entry holds salt, a 2-byte password verifier, the encrypted data and a 10-byte code. The code
// is compared with the first 10 bytes of HMAC-SHA1 over the encrypted data alone.
AesCheck checkAesAuthentication(int fd, uint64_t dataStart, uint64_t compressedSize, int strength,
                                const std::string &password)
{
    if (strength < 1 || strength > 3)
        return AesCheck::Unsupported;
    // The key is 16, 24 or 32 bytes, and the salt is half of it; strength 3, for example, gives a
    // 32-byte key and a 16-byte salt.
    const size_t keySize = size_t(8 + 8 * strength); // 16, 24, 32
    const size_t saltSize = keySize / 2;
    // Entries too short to hold even the salt, verifier and code cannot match.
    if (compressedSize < saltSize + 2 + 10)
        return AesCheck::Mismatch;
    unsigned char salt[16];
    if (!readFully(fd, dataStart, salt, saltSize))
        return AesCheck::ReadError;
    unsigned char keys[66];
    // The derived bytes are the encryption key, then the MAC key, then the 2-byte verifier: at
    // most 66 bytes, the size of keys.
    pbkdf2HmacSha1(password, salt, saltSize, 1000, keys, 2 * keySize + 2);
    const Hmac mac(keys + keySize, keySize);
    Sha1 inner = mac.start();
    // With strength 3, the data starts 18 bytes after dataStart and runs for compressedSize - 28
    // bytes.
    uint64_t left = compressedSize - saltSize - 2 - 10;
    uint64_t pos = dataStart + saltSize + 2;
    std::vector<unsigned char> buffer(64 * 1024);
    while (left > 0) {
        const size_t n = size_t(std::min<uint64_t>(left, buffer.size()));
        if (!readFully(fd, pos, buffer.data(), n))
            return AesCheck::ReadError;
        inner.update(buffer.data(), n);
        pos += n;
        left -= n;
    }
    // After the loop, pos points at the 10-byte code that ends the entry.
    unsigned char computed[20], stored[10];
    mac.finish(inner, computed);
    if (!readFully(fd, pos, stored, sizeof stored))
        return AesCheck::ReadError;
    return std::memcmp(computed, stored, 10) == 0 ? AesCheck::Match : AesCheck::Mismatch;
}

} // namespace hb::ziplib
