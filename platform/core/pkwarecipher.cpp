// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/pkwarecipher.h"

#include <array>

namespace hb::core {

namespace {

// The CRC-32 table (polynomial 0xEDB88320) the key schedule steps with.
constexpr std::array<uint32_t, 256> kCrcTable = [] {
    std::array<uint32_t, 256> table{};
    // Each entry is the reflected CRC-32 of the single byte n: eight shifts, XORing the polynomial
    // in whenever the bit shifted out is 1, so table[0] stays 0.
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

} // namespace

// The keys start from fixed constants and take in the password one byte at a time; an empty
// password leaves them at those constants.
PkwareCipher::PkwareCipher(std::string_view password)
    : m_keys{0x12345678u, 0x23456789u, 0x34567890u}
{
    for (char c : password)
        update(static_cast<unsigned char>(c));
}

void PkwareCipher::update(unsigned char plain)
{
    m_keys[0] = (m_keys[0] >> 8) ^ kCrcTable[(m_keys[0] ^ plain) & 0xFF];
    // Key 1 takes the low byte of the new key 0 and steps a linear congruential generator;
    // unsigned arithmetic wraps modulo 2^32.
    m_keys[1] = (m_keys[1] + (m_keys[0] & 0xFF)) * 134775813u + 1;
    // Key 2 is stepped with the top byte of key 1, so the three keys must be updated in this
    // order.
    m_keys[2] = (m_keys[2] >> 8) ^ kCrcTable[(m_keys[2] ^ (m_keys[1] >> 24)) & 0xFF];
}

unsigned char PkwareCipher::streamByte() const
{
    // Only the low 16 bits of key 2 count, and OR 2 makes temp at least 2 before the product is
    // taken.
    const uint32_t temp = (m_keys[2] | 2) & 0xFFFF;
    return uint8_t((temp * (temp ^ 1)) >> 8);
}

void PkwareCipher::encrypt(unsigned char *data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        // The keys are updated with the plain byte, so it is saved before data[i] is overwritten.
        const unsigned char plain = data[i];
        data[i] = plain ^ streamByte();
        update(plain);
    }
}

void PkwareCipher::decrypt(unsigned char *data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        data[i] ^= streamByte();
        // data[i] now holds the plain byte, so the keys follow the same sequence encrypt()
        // produced.
        update(data[i]);
    }
}

} // namespace hb::core
