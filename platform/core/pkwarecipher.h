// SPDX-License-Identifier: GPL-3.0-or-later
// The traditional PKWARE stream cipher of zip entries ("ZipCrypto"): three 32-bit keys set from
// the password and updated with every plain byte. An encrypted entry starts with a 12-byte header
// whose last byte, once decrypted, checks the password.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hb::core {

class PkwareCipher
{
public:
    static constexpr size_t kHeaderSize = 12;

    explicit PkwareCipher(std::string_view password);
    void encrypt(unsigned char *data, size_t size);
    void decrypt(unsigned char *data, size_t size);

private:
    void update(unsigned char plain);
    unsigned char streamByte() const;
    uint32_t m_keys[3];
};

} // namespace hb::core
