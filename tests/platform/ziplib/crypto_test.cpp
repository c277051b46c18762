// SPDX-License-Identifier: GPL-3.0-or-later
// The zip crypto of the core against published test vectors (SHA-1, HMAC-SHA1, PBKDF2 of RFC 6070)
// and against vectors made with other implementations: Python's zipfile for the PKWARE cipher,
// Python's hashlib and hmac with OpenSSL's AES for WinZip AES.
#include "platform/core/pkwarecipher.h"
#include "platform/core/sha1.h"
#include "platform/core/winzipaes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace hb::core;

namespace {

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

std::vector<unsigned char> unhex(const std::string &h)
{
    std::vector<unsigned char> v;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        v.push_back(static_cast<unsigned char>(std::stoul(h.substr(i, 2), nullptr, 16)));
    return v;
}

const unsigned char *bytes(const char *s)
{
    return reinterpret_cast<const unsigned char *>(s);
}

} // namespace

TEST(ZipCrypto, Sha1AndHmacVectors)
{
    unsigned char d[kSha1Size];
    Sha1 a;
    a.update(bytes("abc"), 3);
    a.finish(d);
    EXPECT_EQ(hex(d, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
    const std::string million(1000000, 'a');
    Sha1 m;
    m.update(bytes(million.data()), 500001);
    m.update(bytes(million.data()), 499999);
    m.finish(d);
    EXPECT_EQ(hex(d, 20), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    HmacSha1 h(bytes("key"), 3);
    h.update(bytes("The quick brown fox jumps over the lazy dog"), 43);
    h.finish(d);
    EXPECT_EQ(hex(d, 20), "de7c9b85b8b78aa6bc8a7a36f70a90701c9db4d9");
    // finish() starts over with the same key.
    h.update(bytes("The quick brown fox "), 20);
    h.update(bytes("jumps over the lazy dog"), 23);
    h.finish(d);
    EXPECT_EQ(hex(d, 20), "de7c9b85b8b78aa6bc8a7a36f70a90701c9db4d9");
}

TEST(ZipCrypto, Pbkdf2Vectors)
{
    unsigned char out[25];
    pbkdf2HmacSha1("password", bytes("salt"), 4, 1, out, 20);
    EXPECT_EQ(hex(out, 20), "0c60c80f961f0e71f3a9b524af6012062fe037a6");
    pbkdf2HmacSha1("password", bytes("salt"), 4, 4096, out, 20);
    EXPECT_EQ(hex(out, 20), "4b007901b765489abead49d926f721d065a429c1");
    pbkdf2HmacSha1("passwordPASSWORDpassword", bytes("saltSALTsaltSALTsaltSALTsaltSALTsalt"), 36,
                   4096, out, 25);
    EXPECT_EQ(hex(out, 25), "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038");
}

TEST(ZipCrypto, PkwareCipherBothWays)
{
    // Decrypted by Python's zipfile with the same password (UTF-8 bytes).
    const auto cipherText = unhex("0b30557a9fc4e90e33587da2c7ec11365b80a5caef14395e");
    const auto plainText = unhex("2a75555c01e0e3db5d7ff72cdcead69e2d2667522cff3985");
    auto data = cipherText;
    PkwareCipher dec("pa ss\xC3\xA9");
    dec.decrypt(data.data(), 10); // in two pieces: the keys carry over
    dec.decrypt(data.data() + 10, data.size() - 10);
    EXPECT_EQ(data, plainText);
    PkwareCipher("pa ss\xC3\xA9").encrypt(data.data(), data.size());
    EXPECT_EQ(data, cipherText);
}

TEST(ZipCrypto, WinZipAesDecryptsAndAuthenticates)
{
    EXPECT_EQ(WinZipAesDecryptor::saltSize(1), 8u);
    EXPECT_EQ(WinZipAesDecryptor::saltSize(3), 16u);
    EXPECT_EQ(WinZipAesDecryptor::saltSize(4), 0u);
    // AES-256: 37 bytes (three counter blocks, the last one partly used).
    {
        std::vector<unsigned char> salt;
        for (int i = 16; i < 32; ++i)
            salt.push_back(static_cast<unsigned char>(i));
        const auto verifier = unhex("e689");
        auto data = unhex("43e012ccfa8d83321716c312ab6601eee91e2b5f1674e8a28040f47d89aa0be7011bf5"
                          "45a5");
        const auto code = unhex("88f7e64dfb2159676e64");
        WinZipAesDecryptor wrong;
        EXPECT_FALSE(wrong.start("Secret", 3, salt.data(), verifier.data()));
        WinZipAesDecryptor aes;
        ASSERT_TRUE(aes.start("secret", 3, salt.data(), verifier.data()));
        aes.decrypt(data.data(), 5);
        aes.decrypt(data.data() + 5, 20);
        aes.decrypt(data.data() + 25, data.size() - 25);
        EXPECT_EQ(std::string(data.begin(), data.end()), "WinZip AES-256 in counter mode, 37 b.");
        EXPECT_TRUE(aes.authentic(code.data()));
    }
    // AES-128 over 4,200 zero bytes: the plain text is the key stream itself, 263 blocks, so
    // the little-endian counter carries into its second byte. The code of damaged data fails.
    for (bool damaged : {false, true}) {
        const unsigned char salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        const auto verifier = unhex("4203");
        std::vector<unsigned char> data(4200, 0);
        WinZipAesDecryptor aes;
        ASSERT_TRUE(aes.start("secret", 1, salt, verifier.data()));
        aes.decrypt(data.data(), 1000);
        aes.decrypt(data.data() + 1000, data.size() - 1000);
        unsigned char d[kSha1Size];
        Sha1 s;
        s.update(data.data(), data.size());
        s.finish(d);
        EXPECT_EQ(hex(d, 20), "52b488ba6705f49bd9dc0b74459d02dad0270507");
        auto code = unhex("dff5c8573475fa9e45e1");
        if (damaged)
            code[9] ^= 1;
        EXPECT_EQ(aes.authentic(code.data()), !damaged);
    }
}
