// SPDX-License-Identifier: GPL-3.0-or-later
// The writer at scale (slow label): more than 65,535 entries, an entry over 4 GiB from a sparse
// file, a file large enough to be compressed in pieces, and growth of a 1 GB archive.
#include "tests/platform/ziplib/zipwrite.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

using namespace hb::ziptest;
namespace fs = std::filesystem;

namespace {

uint64_t freeSpace(const std::string &dir)
{
    struct statvfs s
    {
    };
    if (statvfs(dir.c_str(), &s) != 0)
        return 0;
    return uint64_t(s.f_bavail) * s.f_frsize;
}

// Recursive walk, names relative to the listed folder, and the quiet format, so no item messages
// are produced.
Zip zipOf(const std::string &zip, const std::string &items)
{
    Zip z;
    z.setZip(zip);
    z.setItems(items);
    z.c.Options = HB_OPT_RECURSE;
    z.c.wZipSubOptions = HB_ZSO_RELATIVEPATH;
    z.c.ZipFormats = HB_FMT_QUIET;
    return z;
}

TEST(ZipLarge, MoreThan65535Entries)
{
    const std::string dir = makeTempFolder();
    // 70 folders of 1000 one-line files: 70000 files plus the 70 folder entries make 70070 names,
    // more than a 16-bit entry count holds.
    for (int d = 0; d < 70; ++d) {
        const std::string sub = dir + "/src/d" + std::to_string(d);
        fs::create_directories(sub);
        for (int i = 0; i < 1000; ++i) {
            const int fd =
                ::open((sub + "/f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(fd, 0);
            const std::string s = std::to_string(d * 1000 + i);
            ASSERT_EQ(::write(fd, s.data(), s.size()), ssize_t(s.size()));
            ::close(fd);
        }
    }
    const std::string zip = dir + "/many.zip";
    Zip z = zipOf(zip, "\"" + dir + "/src/*.*\"");
    ASSERT_EQ(z.run(HB_OP_ADD), 0) << z.allText();
    EXPECT_EQ(zipNames(zip).size(), 70070u);
    EXPECT_EQ(peersAccept(zip), "");
    Unzip u;
    u.setZip(zip);
    ASSERT_EQ(u.run(HB_OP_COUNT), 0);
    EXPECT_EQ(u.c.count, 70070);
}

TEST(ZipLarge, EntryOver4GiBFromASparseFile)
{
    const std::string dir = makeTempFolder();
    // 12 GiB leaves room for the 4.4 GiB stored archive alongside the sparse source.
    if (freeSpace(dir) < (12ull << 30))
        GTEST_SKIP() << "not enough room for the archive";
    const std::string big = dir + "/src/sparse.bin";
    fs::create_directories(dir + "/src");
    {
        const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // 4500 MiB is 4,718,592,000 bytes, past 4 GiB (4,294,967,296). Truncating up leaves a
        // hole, so the file takes almost no disk.
        ASSERT_EQ(ftruncate(fd, off_t(4500ull << 20)), 0);
        // Four real bytes at the very end, so the entry does not end in zeros and a reader that
        // misplaces the tail is caught.
        ASSERT_EQ(pwrite(fd, "tail", 4, off_t((4500ull << 20) - 4)), 4);
        ::close(fd);
    }
    writeFile(dir + "/src/small.txt", "small");
    // Level 0 stores the entry and level 1 compresses it, so both the size fields and the
    // compressed path go past 4 GiB.
    for (unsigned level : {0u, 1u}) {
        const std::string zip = dir + "/big" + std::to_string(level) + ".zip";
        Zip z = zipOf(zip, "\"" + dir + "/src/*.*\"");
        z.c.CompFactor = level;
        ASSERT_EQ(z.run(HB_OP_ADD), 0) << z.allText();
        EXPECT_EQ(sh("unzip -tq " + quote(zip) + " >/dev/null"), 0);
        EXPECT_EQ(sh("7zz t -bso0 -bsp0 " + quote(zip)), 0);
        // Each archive is deleted before the next is written, so only one of them takes space at a
        // time.
        fs::remove(zip);
    }
}

TEST(ZipLarge, FileCompressedInPiecesComesBackWhole)
{
    const std::string dir = makeTempFolder();
    std::string chunk;
    // About 3 MB of repeating text per chunk, written until the file reaches 200 MiB (209,715,200
    // bytes).
    for (int i = 0; i < 200000; ++i)
        chunk += "piece line " + std::to_string(i * 31 % 7777) + "\n";
    {
        FILE *f = std::fopen((dir + "/src/large.txt").c_str(), "wb");
        // The first open fails when src does not exist yet; the folder is made and the open
        // retried.
        if (!f) {
            fs::create_directories(dir + "/src");
            f = std::fopen((dir + "/src/large.txt").c_str(), "wb");
        }
        ASSERT_NE(f, nullptr);
        while (std::ftell(f) < long(200u << 20))
            std::fwrite(chunk.data(), 1, chunk.size(), f);
        std::fclose(f);
    }
    // Runs once without a password and once with pw, so both plain and encrypted pieces are
    // checked by the peers.
    for (const std::string &password : {std::string(), std::string("pw")}) {
        const std::string zip = dir + "/p.zip";
        Zip z = zipOf(zip, "\"" + dir + "/src/*.*\"");
        if (!password.empty())
            z.setPassword(password);
        ASSERT_EQ(z.run(HB_OP_ADD), 0) << z.allText();
        EXPECT_EQ(peersAccept(zip, password), "");
        fs::remove(zip);
    }
}

TEST(ZipLarge, GrowingA1GBArchiveByOneSmallFile)
{
    const std::string dir = makeTempFolder();
    if (freeSpace(dir) < (4ull << 30))
        GTEST_SKIP() << "not enough room";
    const std::string src = dir + "/src/bulk.bin";
    fs::create_directories(dir + "/src");
    {
        // One 1 MiB block of pseudo-random bytes, taking the top byte of each linear congruential
        // step, so level 1 gains almost nothing.
        std::string block(1u << 20, '\0');
        uint32_t x = 7;
        for (auto &c : block) {
            x = x * 1103515245u + 12345u;
            c = char(x >> 24);
        }
        FILE *f = std::fopen(src.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (int i = 0; i < 1024; ++i) {
            // Stamps the block index into its first two bytes so no two blocks repeat; block 300
            // gets 0x2C and 0x01.
            block[0] = char(i);
            block[1] = char(i >> 8);
            std::fwrite(block.data(), 1, block.size(), f);
        }
        std::fclose(f);
    }
    const std::string zip = dir + "/g.zip";
    Zip z = zipOf(zip, "\"" + src + "\"");
    z.c.CompFactor = 1;
    ASSERT_EQ(z.run(HB_OP_ADD), 0) << z.allText();
    // Frees the gigabyte source once it is archived; only the archive is needed for the growth
    // step.
    fs::remove(src);
    writeFile(dir + "/small/new.txt", "new");
    Zip g = zipOf(zip, "\"" + dir + "/small/new.txt\"");
    // Adds to the existing file instead of rewriting it, which is what the timing below measures.
    g.c.Options |= HB_OPT_GROW_EXISTING;
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(g.run(HB_OP_ADD), 0) << g.allText();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Reported, not asserted: speed belongs to the benchmarks.
    std::printf("growing a %.0f MB archive by one small file: %.3f s\n",
                double(fs::file_size(zip)) / 1e6, seconds);
    EXPECT_EQ(sh("unzip -tq " + quote(zip) + " >/dev/null"), 0);
}

} // namespace
