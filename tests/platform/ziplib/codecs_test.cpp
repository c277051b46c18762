// SPDX-License-Identifier: GPL-3.0-or-later
// The decoders on their own: whole streams, streams cut short, and damaged streams end in a
// status, never in a crash or in more data than the entry's size.
#include "platform/ziplib/codecs/decoders.h"

#include "tests/platform/ziplib/ziptest.h"

#include <gtest/gtest.h>

#include <random>

using namespace hb::ziplib;
using namespace hb::ziptest;

namespace {

struct Result
{
    DecodeStatus status;
    std::string out;
    std::string detail;
};

Result decode(int method, const std::string &raw, uint64_t size, size_t piece = 1000)
{
    size_t pos = 0;
    Result r;
    const RawInput in = [&](unsigned char *buf, size_t n) -> long {
        n = std::min({n, piece, raw.size() - pos});
        std::copy(raw.begin() + long(pos), raw.begin() + long(pos + n), buf);
        pos += n;
        return long(n);
    };
    const PlainOutput out = [&](const unsigned char *d, size_t n) {
        if (r.out.size() + n > size + 1)
            return false; // what the reader does with data longer than the entry
        r.out.append(reinterpret_cast<const char *>(d), n);
        return true;
    };
    r.status = decodeStream(method, in, out, size, &r.detail);
    return r;
}

std::string sampleText()
{
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "decoder sample " + std::to_string(i * 7919 % 10007) + "\n";
    return text;
}

} // namespace

TEST(ZipCodecs, WholeCutAndDamagedStreams)
{
    const std::string text = sampleText();
    const std::vector<RawEntry> entries = {deflatedEntry("d", text), zstdEntry("z", text),
                                           xzEntry("x", text), lzmaEntry("l", text)};
    std::mt19937 rng(11);
    for (const auto &e : entries) {
        SCOPED_TRACE("method " + std::to_string(e.method));
        // Whole, in small and large pieces.
        for (size_t piece : {size_t(1), size_t(777), size_t(1) << 20}) {
            const Result r = decode(e.method, e.data, text.size(), piece);
            EXPECT_EQ(r.status, DecodeStatus::Ok) << r.detail;
            EXPECT_EQ(r.out, text);
        }
        // Cut short: never Ok with the whole text, never a crash. (The last bytes of an LZMA
        // stream may be its end mark alone; the data is complete without them.)
        for (size_t cut : {size_t(0), size_t(3), e.data.size() / 3, e.data.size() * 2 / 3}) {
            const Result r = decode(e.method, e.data.substr(0, cut), text.size());
            EXPECT_FALSE(r.status == DecodeStatus::Ok && r.out == text) << "cut at " << cut;
        }
        // Damaged bytes and plain noise.
        for (int round = 0; round < 50; ++round) {
            std::string bad = e.data;
            for (int k = 0; k < 8; ++k)
                bad[rng() % bad.size()] = char(rng());
            (void)decode(e.method, bad, text.size());
            std::string noise(rng() % 5000, '\0');
            for (auto &c : noise)
                c = char(rng());
            (void)decode(e.method, noise, text.size());
            (void)decode(9, noise, text.size()); // Deflate64
            (void)decode(12, noise, text.size());
        }
    }
}

TEST(ZipCodecs, Deflate64ReadsPlainDeflateStreams)
{
    // Deflate64 differs from deflate in length symbol 285 (258 in deflate, 3 + 16 extra bits in
    // Deflate64) and in distance codes 30 and 31, which deflate never uses. A deflate stream
    // without matches of length 258 therefore decodes alike: random text over six letters has
    // only short repeats.
    std::string text;
    std::mt19937 rng(5);
    for (int i = 0; i < 100000; ++i)
        text += char('a' + rng() % 6);
    const std::string raw = deflateRaw(text);
    const Result r = decode(9, raw, text.size());
    EXPECT_EQ(r.status, DecodeStatus::Ok) << r.detail;
    EXPECT_EQ(r.out, text);
}

TEST(ZipCodecs, WholeInflaterRefusesWrongSizes)
{
    const std::string text = sampleText();
    const std::string raw = deflateRaw(text);
    WholeInflater w;
    std::string out(text.size(), '\0');
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    const auto *in = reinterpret_cast<const unsigned char *>(raw.data());
    EXPECT_EQ(w.inflate(in, raw.size(), o, out.size()), DecodeStatus::Ok);
    EXPECT_EQ(out, text);
    EXPECT_EQ(w.inflate(in, raw.size(), o, out.size() - 1), DecodeStatus::DataError);
    std::string bigger(text.size() + 1, '\0');
    EXPECT_EQ(
        w.inflate(in, raw.size(), reinterpret_cast<unsigned char *>(bigger.data()), bigger.size()),
        DecodeStatus::DataError);
}
