// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pkfactory/extractor/signature.h"

#include <mbedtls/oid.h>
#include <mbedtls/pk.h>
#include <mbedtls/x509_crt.h>

#include <cstdlib>
#include <cstring>

namespace hb::sfx {

namespace {

// Owns one mbedTLS certificate list, freeing it on every return path. Copying is deleted so that
// the same list is never freed twice.
class Chain
{
public:
    Chain() { mbedtls_x509_crt_init(&crt); }
    ~Chain() { mbedtls_x509_crt_free(&crt); }
    Chain(const Chain &) = delete;
    Chain &operator=(const Chain &) = delete;
    mbedtls_x509_crt crt;
};

// Returns the first common-name attribute of the subject. Failing that, it returns the whole
// subject in text form, capped by the 512-byte buffer, or "(unnamed)" when that text cannot be
// produced.
std::string signerName(const mbedtls_x509_crt &crt)
{
    for (const mbedtls_x509_name *n = &crt.subject; n; n = n->next) {
        if (MBEDTLS_OID_CMP(MBEDTLS_OID_AT_CN, &n->oid) == 0)
            return std::string(reinterpret_cast<const char *>(n->val.p), n->val.len);
    }
    char buffer[512];
    const int len = mbedtls_x509_dn_gets(buffer, sizeof buffer, &crt.subject);
    return len > 0 ? std::string(buffer, size_t(len)) : std::string("(unnamed)");
}

} // namespace

SignatureCheck checkSignature(int fd, uint64_t size, uint64_t slotStart,
                              const pkfactory::PackageBlock &block)
{
    SignatureCheck check;
    Chain chain;
    // Each DER certificate is appended to one list in order, so the first becomes the leaf whose
    // key verifies the signature. Any certificate that fails to parse returns a result with valid
    // and trusted false and no signer.
    for (const std::string &der : block.certificates) {
        if (mbedtls_x509_crt_parse_der(
                &chain.crt, reinterpret_cast<const unsigned char *>(der.data()), der.size()) != 0)
            return check;
    }
    if (block.certificates.empty())
        return check;
    check.signer = signerName(chain.crt);
    unsigned char digest[pkfactory::kDigestSize];
    // When the digest cannot be computed, the signer's name is already set but valid stays false.
    if (!pkfactory::packageDigest(fd, size, slotStart, digest))
        return check;
    // Verifies with the leaf's public key, with the digest given as SHA-512.
    check.valid = mbedtls_pk_verify(&chain.crt.pk, MBEDTLS_MD_SHA512, digest, sizeof digest,
                                    reinterpret_cast<const unsigned char *>(block.signature.data()),
                                    block.signature.size()) == 0;
    if (!check.valid)
        return check;
    // Certificates of the bundle that do not parse are left out; the rest still serve.
    const char *bundle = std::getenv("SSL_CERT_FILE");
    Chain trusted;
    mbedtls_x509_crt_parse_file(&trusted.crt,
                                bundle && *bundle ? bundle : "/etc/ssl/certs/ca-certificates.crt");
    uint32_t flags = 0;
    // A version of zero means no certificate of the bundle parsed, so nothing can be trusted.
    // Otherwise trust requires the whole chain to verify against the bundle with the default
    // profile and no revocation list.
    check.trusted =
        trusted.crt.version != 0 && mbedtls_x509_crt_verify(&chain.crt, &trusted.crt, nullptr,
                                                            nullptr, &flags, nullptr, nullptr) == 0;
    return check;
}

} // namespace hb::sfx
