// SPDX-License-Identifier: GPL-3.0-or-later
// The extractor's check of a signed package (mbedTLS): the signature over the whole file with the
// slot zeroed, the signer's name, and whether the certificate chains to the system's trust store
// ($SSL_CERT_FILE when set, else Debian's bundle).
#pragma once

#include "platform/pkfactory/block/packageblock.h"

#include <string>

namespace hb::sfx {

struct SignatureCheck
{
    bool valid = false;   // the signature verifies over the package as it is
    bool trusted = false; // the certificate chains to a trusted authority
    std::string signer;   // the certificate's common name, else its subject
};

SignatureCheck checkSignature(int fd, uint64_t size, uint64_t slotStart,
                              const pkfactory::PackageBlock &block);

} // namespace hb::sfx
