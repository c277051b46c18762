// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/winzipaes.h"

#include "platform/core/sha1.h"

#include <mbedtls/aes.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

namespace hb::core {

namespace {

constexpr unsigned kRounds = 1000;
constexpr size_t kBlock = 16;

// mbedTLS fills its AES tables (and looks for AES-NI) at the first key set up, without a lock:
// the first one is made here, once.
void prepareAes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        mbedtls_aes_context ctx;
        mbedtls_aes_init(&ctx);
        // The key's value does not matter; only the first key setup fills the tables.
        const unsigned char key[16] = {};
        mbedtls_aes_setkey_enc(&ctx, key, 128);
        mbedtls_aes_free(&ctx);
    });
}

} // namespace

struct WinZipAesDecryptor::State
{
    State() { mbedtls_aes_init(&aes); }
    ~State() { mbedtls_aes_free(&aes); }
    mbedtls_aes_context aes;
    std::optional<HmacSha1> mac;
    // Incremented before each block is made, so the first block uses counter 1.
    unsigned char counter[kBlock] = {};
    unsigned char stream[kBlock] = {};
    // Starting at kBlock means no stream bytes are left, so the first decrypt() makes a new block.
    size_t used = kBlock; // bytes of stream already used
};

size_t WinZipAesDecryptor::saltSize(int strength)
{
    // Any other strength, including 0 and negative values, gives 0, which start() takes as
    // unknown.
    return strength >= 1 && strength <= 3 ? size_t(4 + 4 * strength) : 0;
}

WinZipAesDecryptor::WinZipAesDecryptor() : m(std::make_unique<State>()) {}

WinZipAesDecryptor::~WinZipAesDecryptor() = default;

bool WinZipAesDecryptor::start(std::string_view password, int strength, const unsigned char *salt,
                               const unsigned char verifier[kVerifierSize])
{
    const size_t saltBytes = saltSize(strength);
    if (saltBytes == 0)
        return false;
    const size_t keySize = 2 * saltBytes; // 16, 24, 32
    // Room for the largest case: two 32-byte keys for AES-256 plus the verifier, 66 bytes; AES-128
    // fills 34 of them.
    unsigned char keys[2 * 32 + kVerifierSize];
    // The output is split in order: the AES key, then the HMAC key, then the 2 verifier bytes.
    pbkdf2HmacSha1(password, salt, saltBytes, kRounds, keys, 2 * keySize + kVerifierSize);
    const bool match = std::memcmp(keys + 2 * keySize, verifier, kVerifierSize) == 0;
    // decrypt() and authentic() need a start() that returned true, since mac stays empty until
    // then.
    if (match) {
        prepareAes();
        mbedtls_aes_setkey_enc(&m->aes, keys, unsigned(keySize * 8));
        m->mac.emplace(keys + keySize, keySize);
        // Resetting the counter and the stream lets a started object be started again for another
        // entry.
        std::memset(m->counter, 0, sizeof m->counter);
        m->used = kBlock;
    }
    // The derived keys are wiped from the stack whether or not they matched.
    std::memset(keys, 0, sizeof keys);
    return match;
}

void WinZipAesDecryptor::decrypt(unsigned char *data, size_t size)
{
    // The HMAC is fed the encrypted bytes before they are overwritten, since the code covers the
    // stored data.
    m->mac->update(data, size);
    size_t i = 0;
    // Stream bytes left over from the previous call are used first, so pieces of any size decrypt
    // as one stream.
    while (i < size && m->used < kBlock)
        data[i++] ^= m->stream[m->used++];
    while (i < size) {
        // The counter is little endian: the carry runs towards the last byte.
        for (size_t k = 0; k < kBlock && ++m->counter[k] == 0; ++k) {
        }
        mbedtls_aes_crypt_ecb(&m->aes, MBEDTLS_AES_ENCRYPT, m->counter, m->stream);
        // A short last piece uses only n bytes and keeps the rest: 20 bytes from a fresh start use
        // one full block, then 4 bytes of a second with used = 4.
        const size_t n = std::min(kBlock, size - i);
        for (size_t k = 0; k < n; ++k)
            data[i + k] ^= m->stream[k];
        i += n;
        m->used = n;
    }
}

bool WinZipAesDecryptor::authentic(const unsigned char code[kCodeSize])
{
    unsigned char computed[kSha1Size];
    // finish() also restarts the HMAC with the same key, so a later call covers only data
    // decrypted after this one.
    m->mac->finish(computed);
    // Constant time: the code is compared as a whole.
    unsigned char diff = 0;
    // Only the first 10 of the 20 HMAC bytes are compared.
    for (size_t i = 0; i < kCodeSize; ++i)
        diff |= computed[i] ^ code[i];
    return diff == 0;
}

} // namespace hb::core
