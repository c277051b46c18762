// SPDX-License-Identifier: GPL-3.0-or-later
// SHA-1, HMAC and PBKDF2 behind the AES authentication check, against published test vectors.
#include "platform/ziplib/common/aesauth.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace hb::ziplib;

namespace {

// Writes each byte as two lowercase hex digits; b has room for the two digits and the terminator
// that snprintf adds.
std::string hex(const unsigned char *p, size_t n)
{
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

// Reinterprets the characters of a C string as unsigned bytes without copying them.
const unsigned char *bytes(const char *s)
{
    return reinterpret_cast<const unsigned char *>(s);
}

} // namespace

TEST(ZipAesAuth, Sha1AndHmacVectors)
{
    unsigned char d[20];
    Sha1 a;
    a.update(bytes("abc"), 3);
    a.finish(d);
    EXPECT_EQ(hex(d, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
    const std::string million(1000000, 'a');
    Sha1 m;
    // The million 'a' bytes go in as two updates. Since 500001 = 7812 × 64 + 33, the first update
    // leaves 33 bytes of a 64-byte block pending, so the second update must join them across the
    // cut. The second update starts again at the beginning of the string, which is harmless
    // because every byte is 'a'.
    m.update(bytes(million.data()), 500001);
    m.update(bytes(million.data()), 499999);
    m.finish(d);
    EXPECT_EQ(hex(d, 20), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    hmacSha1(bytes("key"), 3, bytes("The quick brown fox jumps over the lazy dog"), 43, d);
    EXPECT_EQ(hex(d, 20), "de7c9b85b8b78aa6bc8a7a36f70a90701c9db4d9");
}

TEST(ZipAesAuth, Pbkdf2Vectors)
{
    // The buffer holds 25 bytes so the last case can ask for more than one 20-byte HMAC-SHA1
    // block. That forces a second PBKDF2 block, of which only 5 bytes are kept.
    unsigned char out[25];
    // The arguments are the password, the salt and its length, the iteration count, the output
    // buffer and the output length. The first two cases differ only in their iteration count, 1 or
    // 4096.
    pbkdf2HmacSha1("password", bytes("salt"), 4, 1, out, 20);
    EXPECT_EQ(hex(out, 20), "0c60c80f961f0e71f3a9b524af6012062fe037a6");
    pbkdf2HmacSha1("password", bytes("salt"), 4, 4096, out, 20);
    EXPECT_EQ(hex(out, 20), "4b007901b765489abead49d926f721d065a429c1");
    pbkdf2HmacSha1("passwordPASSWORDpassword", bytes("saltSALTsaltSALTsaltSALTsaltSALTsalt"), 36,
                   4096, out, 25);
    EXPECT_EQ(hex(out, 25), "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038");
}
