// SPDX-License-Identifier: GPL-3.0-or-later
// SHA-1, HMAC-SHA1 and PBKDF2-HMAC-SHA1 on mbedTLS: what WinZip AES encryption derives its keys
// and its authentication code with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace hb::core {

constexpr size_t kSha1Size = 20;

class Sha1
{
public:
    Sha1();
    ~Sha1();
    Sha1(const Sha1 &) = delete;
    Sha1 &operator=(const Sha1 &) = delete;
    void update(const unsigned char *data, size_t size);
    // The digest of everything given since construction (or the last finish()), which starts over.
    void finish(unsigned char digest[kSha1Size]);

private:
    struct State;
    std::unique_ptr<State> m;
};

class HmacSha1
{
public:
    HmacSha1(const unsigned char *key, size_t keySize);
    ~HmacSha1();
    HmacSha1(const HmacSha1 &) = delete;
    HmacSha1 &operator=(const HmacSha1 &) = delete;
    void update(const unsigned char *data, size_t size);
    // The code of everything given since construction (or the last finish()), which starts over
    // with the same key.
    void finish(unsigned char code[kSha1Size]);

private:
    struct State;
    std::unique_ptr<State> m;
};

void pbkdf2HmacSha1(std::string_view password, const unsigned char *salt, size_t saltSize,
                    unsigned iterations, unsigned char *out, size_t outSize);

} // namespace hb::core
