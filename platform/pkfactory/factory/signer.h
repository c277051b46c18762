// SPDX-License-Identifier: GPL-3.0-or-later
// Signing a package's digest with OpenSSL, from a PEM certificate and private key whatever their
// file names: RSA (PKCS #1 v1.5) or ECDSA on P-256, P-384 or P-521, over a SHA-512 digest. These
// are what the extractor verifies with mbedTLS.
#pragma once

#include "platform/pkfactory/block/packageblock.h"

#include <memory>
#include <string>
#include <vector>

namespace hb::pkfactory {

class Signer
{
public:
    Signer();
    ~Signer();
    Signer(const Signer &) = delete;
    Signer &operator=(const Signer &) = delete;

    // Loads the certificate chain and the key; false (with *why) for a file that cannot be read,
    // is not PEM, a key with a passphrase, a kind the extractor cannot verify (Ed25519, DSA ...)
    // or a key that does not belong to the certificate.
    bool load(const std::string &certificatePath, const std::string &keyPath, std::string *why);
    // The chain as DER, the signer's certificate first.
    const std::vector<std::string> &certificates() const { return m_certificates; }
    // The signature of a SHA-512 digest; empty when signing fails.
    std::string sign(const unsigned char digest[kDigestSize]) const;

private:
    struct Key;
    std::unique_ptr<Key> m_key;
    std::vector<std::string> m_certificates;
};

// Whether signature is a valid signature of the digest by the certificate (DER).
bool signatureVerifies(const std::string &certificateDer, const unsigned char digest[kDigestSize],
                       const std::string &signature);

} // namespace hb::pkfactory
