// SPDX-License-Identifier: GPL-3.0-or-later
// WinZip AES decryption (AE-1 and AE-2) of one zip entry on mbedTLS. The entry's stored data is
// a salt (8, 12 or 16 bytes for AES-128, -192, -256), a 2-byte password verifier, the data
// encrypted with AES in counter mode (a 16-byte little-endian counter starting at 1) and a 10-byte
// authentication code: the start of HMAC-SHA1 over the encrypted data. The keys of both and the
// verifier come from PBKDF2-HMAC-SHA1 of the password and the salt, 1000 rounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace hb::core {

class WinZipAesDecryptor
{
public:
    static constexpr size_t kVerifierSize = 2;
    static constexpr size_t kCodeSize = 10;
    // The salt size of a strength (1, 2, 3); 0 for a strength that does not exist.
    static size_t saltSize(int strength);

    WinZipAesDecryptor();
    ~WinZipAesDecryptor();
    WinZipAesDecryptor(const WinZipAesDecryptor &) = delete;
    WinZipAesDecryptor &operator=(const WinZipAesDecryptor &) = delete;

    // Derives the keys; false when the strength does not exist or the stored verifier does not
    // match (a wrong password, or by chance one in 65,536 wrong passwords passes).
    bool start(std::string_view password, int strength, const unsigned char *salt,
               const unsigned char verifier[kVerifierSize]);
    // Decrypts the next piece of data in place, adding it to the authentication code first.
    void decrypt(unsigned char *data, size_t size);
    // Whether the stored code matches the data decrypted so far.
    bool authentic(const unsigned char code[kCodeSize]);

private:
    struct State;
    std::unique_ptr<State> m;
};

} // namespace hb::core
