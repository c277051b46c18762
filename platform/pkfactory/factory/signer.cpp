// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pkfactory/factory/signer.h"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace hb::pkfactory {

namespace {

// Loads a PEM certificate chain and private key with OpenSSL, signs digests and verifies
// signatures. The deleter types let every OpenSSL object be freed on each early return. load must
// succeed before sign returns anything. signatureVerifies stands alone, needing only a DER
// certificate. prepareContext is shared by signing and verifying so both use the same digest and
// padding.
struct BioFree
{
    void operator()(BIO *b) const { BIO_free(b); }
};
struct X509Free
{
    void operator()(X509 *x) const { X509_free(x); }
};
struct PkeyCtxFree
{
    void operator()(EVP_PKEY_CTX *c) const { EVP_PKEY_CTX_free(c); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// A key with a passphrase is refused: nobody is there to type it.
int noPassphrase(char *, int, int, void *)
{
    return -1;
}

// i2d_X509 allocates the buffer itself when *der starts null; it is copied into a string and
// freed, and an empty string means the encoding failed.
std::string derOf(X509 *cert)
{
    unsigned char *der = nullptr;
    const int n = i2d_X509(cert, &der);
    if (n <= 0)
        return {};
    std::string out(reinterpret_cast<const char *>(der), size_t(n));
    OPENSSL_free(der);
    return out;
}

// RSA, or ECDSA on a curve the extractor verifies.
bool supportedKind(EVP_PKEY *key)
{
    const int id = EVP_PKEY_get_base_id(key);
    if (id == EVP_PKEY_RSA)
        return EVP_PKEY_get_bits(key) >= 2048;
    if (id != EVP_PKEY_EC)
        return false;
    char curve[64] = {};
    size_t length = 0;
    // The call writes the curve name and its length. Both OpenSSL's short names and the NIST names
    // are accepted for the same three curves.
    if (!EVP_PKEY_get_utf8_string_param(key, "group", curve, sizeof curve, &length))
        return false;
    const std::string name(curve, length);
    return name == "prime256v1" || name == "secp384r1" || name == "secp521r1" || name == "P-256" ||
           name == "P-384" || name == "P-521";
}

bool prepareContext(EVP_PKEY_CTX *ctx, EVP_PKEY *key)
{
    // Declaring SHA-512 lets RSA with PKCS #1 v1.5 padding wrap the digest with its SHA-512
    // identifier, and it tells both sides how long the digest is.
    if (EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha512()) <= 0)
        return false;
    if (EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA &&
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) <= 0)
        return false;
    return true;
}

} // namespace

struct Signer::Key
{
    EVP_PKEY *pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

Signer::Signer() = default;
Signer::~Signer() = default;

bool Signer::load(const std::string &certificatePath, const std::string &keyPath, std::string *why)
{
    ERR_clear_error();
    m_certificates.clear();
    BioPtr certBio(BIO_new_file(certificatePath.c_str(), "rb"));
    if (!certBio) {
        *why = "cannot read the certificate " + certificatePath;
        return false;
    }
    X509Ptr signerCert;
    // Every certificate in the file is kept as DER in file order, but only the first is kept as an
    // X509, to check the key against.
    while (X509 *cert = PEM_read_bio_X509(certBio.get(), nullptr, noPassphrase, nullptr)) {
        m_certificates.push_back(derOf(cert));
        if (!signerCert)
            signerCert.reset(cert);
        else
            X509_free(cert);
    }
    // The read loop ends when PEM_read_bio_X509 fails at the file's end, which queues an error;
    // clearing it keeps it out of later OpenSSL calls.
    ERR_clear_error();
    if (!signerCert || m_certificates.front().empty()) {
        *why = "no PEM certificate in " + certificatePath;
        return false;
    }
    BioPtr keyBio(BIO_new_file(keyPath.c_str(), "rb"));
    if (!keyBio) {
        *why = "cannot read the private key " + keyPath;
        return false;
    }
    auto key = std::make_unique<Key>();
    key->pkey = PEM_read_bio_PrivateKey(keyBio.get(), nullptr, noPassphrase, nullptr);
    ERR_clear_error();
    if (!key->pkey) {
        *why = "no PEM private key without a passphrase in " + keyPath;
        return false;
    }
    if (!supportedKind(key->pkey)) {
        *why = "the private key is neither RSA (2048 bits or more) nor ECDSA on P-256, P-384 "
               "or P-521";
        return false;
    }
    if (X509_check_private_key(signerCert.get(), key->pkey) != 1) {
        ERR_clear_error();
        *why = "the private key does not belong to the certificate";
        return false;
    }
    // The key replaces the previous one only after every check has passed.
    m_key = std::move(key);
    return true;
}

std::string Signer::sign(const unsigned char digest[kDigestSize]) const
{
    if (!m_key)
        return {};
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new(m_key->pkey, nullptr));
    size_t length = 0;
    // The first EVP_PKEY_sign, with a null buffer, only reports the largest signature size. The
    // second writes the signature, and length is then shrunk to the real size, which varies for
    // ECDSA's DER.
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) <= 0 || !prepareContext(ctx.get(), m_key->pkey) ||
        EVP_PKEY_sign(ctx.get(), nullptr, &length, digest, kDigestSize) <= 0)
        return {};
    std::string signature(length, '\0');
    if (EVP_PKEY_sign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                      digest, kDigestSize) <= 0)
        return {};
    signature.resize(length);
    return signature;
}

bool signatureVerifies(const std::string &certificateDer, const unsigned char digest[kDigestSize],
                       const std::string &signature)
{
    const auto *p = reinterpret_cast<const unsigned char *>(certificateDer.data());
    // d2i_X509 moves p past the bytes it parsed. A certificate that does not parse, or has no
    // public key, counts as a failed verification.
    X509Ptr cert(d2i_X509(nullptr, &p, long(certificateDer.size())));
    if (!cert)
        return false;
    // The get0 key belongs to cert and is not freed here.
    EVP_PKEY *key = X509_get0_pubkey(cert.get());
    if (!key)
        return false;
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new(key, nullptr));
    const bool ok =
        ctx && EVP_PKEY_verify_init(ctx.get()) > 0 && prepareContext(ctx.get(), key) &&
        EVP_PKEY_verify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.data()),
                        signature.size(), digest, kDigestSize) == 1;
    ERR_clear_error();
    return ok;
}

} // namespace hb::pkfactory
