// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/sha1.h"

#include <mbedtls/md.h>
#include <mbedtls/pkcs5.h>

#include <new>
#include <stdexcept>

namespace hb::core {

namespace {

// An mbedTLS message digest context for SHA-1, with or without HMAC.
struct MdContext
{
    // A non-zero hmac makes mbedtls_md_setup also allocate the HMAC pads, which the hmac_* calls
    // need.
    explicit MdContext(bool hmac)
    {
        mbedtls_md_init(&ctx);
        const int rc = mbedtls_md_setup(&ctx, mbedtls_md_info_from_type(MBEDTLS_MD_SHA1), hmac);
        // An allocation failure becomes std::bad_alloc; any other non-zero code, such as SHA-1
        // missing from the mbedTLS build, a runtime_error.
        if (rc == MBEDTLS_ERR_MD_ALLOC_FAILED)
            throw std::bad_alloc();
        if (rc != 0)
            throw std::runtime_error("SHA-1 is not available in mbedTLS");
    }
    ~MdContext() { mbedtls_md_free(&ctx); }
    // Copying is deleted because the context owns allocated state that the destructor frees once.
    MdContext(const MdContext &) = delete;
    MdContext &operator=(const MdContext &) = delete;
    mbedtls_md_context_t ctx;
};

} // namespace

// mbedTLS fails these calls only for a context that was not set up, which the constructors
// ensure; their results are not looked at again.

struct Sha1::State
{
    MdContext md{false};
};

// The State member sets the context up; starting it here lets update() be called at once.
Sha1::Sha1() : m(std::make_unique<State>())
{
    mbedtls_md_starts(&m->md.ctx);
}

Sha1::~Sha1() = default;

void Sha1::update(const unsigned char *data, size_t size)
{
    mbedtls_md_update(&m->md.ctx, data, size);
}

void Sha1::finish(unsigned char digest[kSha1Size])
{
    mbedtls_md_finish(&m->md.ctx, digest);
    // Starting again right after finishing lets the same object hash a new message without another
    // setup.
    mbedtls_md_starts(&m->md.ctx);
}

struct HmacSha1::State
{
    MdContext md{true};
};

HmacSha1::HmacSha1(const unsigned char *key, size_t keySize) : m(std::make_unique<State>())
{
    mbedtls_md_hmac_starts(&m->md.ctx, key, keySize);
}

HmacSha1::~HmacSha1() = default;

void HmacSha1::update(const unsigned char *data, size_t size)
{
    mbedtls_md_hmac_update(&m->md.ctx, data, size);
}

void HmacSha1::finish(unsigned char code[kSha1Size])
{
    mbedtls_md_hmac_finish(&m->md.ctx, code);
    // hmac_reset restarts with the same key, so the next finish() covers only data given after
    // this one.
    mbedtls_md_hmac_reset(&m->md.ctx);
}

void pbkdf2HmacSha1(std::string_view password, const unsigned char *salt, size_t saltSize,
                    unsigned iterations, unsigned char *out, size_t outSize)
{
    // A fresh HMAC context for each call, freed on return and also when the throw below leaves.
    MdContext md(true);
    // mbedTLS takes the output length as a 32-bit value, hence the cast of outSize.
    const int rc = mbedtls_pkcs5_pbkdf2_hmac(
        &md.ctx, reinterpret_cast<const unsigned char *>(password.data()), password.size(), salt,
        saltSize, iterations, uint32_t(outSize), out);
    if (rc != 0)
        throw std::runtime_error("PBKDF2 failed in mbedTLS");
}

} // namespace hb::core
