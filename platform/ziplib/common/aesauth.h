// SPDX-License-Identifier: GPL-3.0-or-later
// The authentication code of WinZip AES entries (HMAC-SHA1 over the encrypted data, key from
// PBKDF2-HMAC-SHA1 of the password). libzip checks it too, but for stored AE-2 entries its answer
// is lost among the CRC check those entries cannot pass, so the reader checks it itself there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hb::ziplib {

class Sha1
{
public:
    Sha1();
    void update(const unsigned char *data, size_t size);
    void finish(unsigned char digest[20]);

private:
    void block(const unsigned char *p);
    uint32_t m_h[5];
    unsigned char m_buffer[64];
    size_t m_used = 0;
    uint64_t m_length = 0;
};

void hmacSha1(const unsigned char *key, size_t keySize, const unsigned char *data, size_t size,
              unsigned char out[20]);
void pbkdf2HmacSha1(const std::string &password, const unsigned char *salt, size_t saltSize,
                    unsigned iterations, unsigned char *out, size_t outSize);

enum class AesCheck { Match, Mismatch, ReadError, Unsupported };

// Checks the entry's authentication code. dataStart is where the salt begins, compressedSize
// the whole stored size (salt, verifier, data, code); strength 1, 2, 3 for AES-128/192/256.
AesCheck checkAesAuthentication(int fd, uint64_t dataStart, uint64_t compressedSize, int strength,
                                const std::string &password);

} // namespace hb::ziplib
