// SPDX-License-Identifier: GPL-3.0-or-later
// Archives whose end record does not fit their directory, or with bytes around them, beside what
// Info-ZIP's unzip -t makes of the same files: every archive unzip reads whole is read whole here
// too (count, test, and a writer adding to it), with a warning naming the fault; only a directory
// that cannot be found is HB_ZE_FORM. The table is printed for the record.
#include "tests/platform/ziplib/zipwrite.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

using namespace hb::ziptest;
namespace fs = std::filesystem;

namespace {

// The end record's fields, by offset: entries on this disk 8, entries 10, size 12, offset 16.
void patch16(std::string &z, size_t at, uint32_t v)
{
    z[at] = char(v & 0xFF);
    z[at + 1] = char(v >> 8 & 0xFF);
}
void patch32(std::string &z, size_t at, uint32_t v)
{
    patch16(z, at, v & 0xFFFF);
    patch16(z, at + 2, v >> 16);
}
uint32_t read32(const std::string &z, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, z.data() + at, 4);
    return v;
}
size_t endRecord(const std::string &z)
{
    return z.rfind(std::string("PK\x05\x06", 4));
}

struct Case
{
    std::string title;
    std::function<std::string(std::string)> damage;
    const char *warning; // part of the warning expected; null: read without one
    bool readable;       // false: HB_ZE_FORM
};

std::vector<Case> cases()
{
    auto count = [](int n) {
        return [n](std::string z) {
            patch16(z, endRecord(z) + 8, uint32_t(n));
            patch16(z, endRecord(z) + 10, uint32_t(n));
            return z;
        };
    };
    auto size = [](int delta) {
        return [delta](std::string z) {
            const size_t e = endRecord(z);
            patch32(z, e + 12, delta == 0 ? 0 : uint32_t(int64_t(read32(z, e + 12)) + delta));
            return z;
        };
    };
    return {
        {"intact", [](std::string z) { return z; }, nullptr, true},
        {"entry count too low", count(1), "the end record gives 1 entries", true},
        {"entry count too high", count(9), "the end record gives 9 entries", true},
        {"directory size too small", size(-20), "central directory's size as", true},
        {"directory size too large", size(+20), "central directory's size as", true},
        {"directory size zero", size(0), "central directory's size as 0 bytes", true},
        {"bytes after the end record", [](std::string z) { return z + std::string(40, 'x'); },
         "40 bytes after the end", true},
        {"bytes before the end record",
         [](std::string z) {
             const size_t e = endRecord(z);
             return z.substr(0, e) + std::string(9, 'j') + z.substr(e);
         },
         "9 bytes between the central directory", true},
        {"program in front",
         [](std::string z) {
             return "\x7f"
                    "ELF" +
                    std::string(300, 'p') + z;
         },
         nullptr, true},
        {"program in front, size wrong",
         [size](std::string z) { return std::string(300, 'p') + size(-20)(z); }, nullptr, false},
        {"directory offset wrong",
         [](std::string z) {
             const size_t e = endRecord(z);
             patch32(z, e + 16, read32(z, e + 16) + 3);
             return z;
         },
         nullptr, false},
    };
}

bool hasWarning(const std::vector<Message> &messages, const char *part)
{
    for (const Message &m : messages)
        if (m.number == HB_MSG_WARNING && m.text.find(part) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(ZipTolerance, ReadsWhatUnzipReadsWithAWarning)
{
    if (!haveProgram("unzip"))
        GTEST_SKIP() << "unzip missing";
    const std::string dir = makeTempFolder();
    const std::string base = buildZip({deflatedEntry("a.txt", std::string(3000, 'a')),
                                       storedEntry("sub/b.txt", "bee"), folderEntry("sub/")});
    std::printf("%-34s %8s %8s  %s\n", "archive", "unzip -t", "ours", "warning");
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.title);
        const std::string zip = dir + "/t.zip";
        writeFile(zip, c.damage(base));
        const int unzipOk = entriesTestingOk(zip);

        Unzip t;
        t.setZip(zip);
        t.setSpec("*.*");
        t.c.Options = HB_OPT_TEST | HB_OPT_RECURSE | HB_OPT_QUIET;
        const int rc = t.run(HB_OP_EXTRACT);
        Unzip n;
        n.setZip(zip);
        const int counted = n.run(HB_OP_COUNT);
        std::printf("%-34s %8d %8s  %s\n", c.title.c_str(), unzipOk,
                    rc == 0 ? "3" : rc == HB_ZE_FORM ? "FORM" : "failed", c.warning ? c.warning : "");
        if (unzipOk > 0)
            EXPECT_EQ(rc, 0) << "unzip reads what we refuse\n" << t.allText();
        if (!c.readable) {
            EXPECT_EQ(rc, HB_ZE_FORM) << t.allText();
            EXPECT_EQ(counted, HB_ZE_FORM);
            continue;
        }
        EXPECT_EQ(rc, 0) << t.allText();
        EXPECT_EQ(counted, 0) << n.allText();
        EXPECT_EQ(n.c.count, 3);
        if (c.warning) {
            EXPECT_TRUE(hasWarning(t.messages, c.warning)) << t.allText();
            EXPECT_TRUE(hasWarning(n.messages, c.warning)) << n.allText();
        } else {
            EXPECT_TRUE(t.errors().empty()) << t.allText();
        }

        // A writer adding to it warns the same way and leaves an archive the peers accept.
        writeFile(dir + "/new.txt", "new");
        Zip add;
        add.setZip(zip);
        add.setItems("\"" + dir + "/new.txt\"");
        add.c.Options = HB_OPT_QUIET;
        ASSERT_EQ(add.run(HB_OP_ADD_EXISTING), 0) << add.allText();
        if (c.warning)
            EXPECT_TRUE(hasWarning(add.messages, c.warning)) << add.allText();
        EXPECT_EQ(peersAccept(zip), "");
        EXPECT_EQ(zipNames(zip).size(), 4u);
    }
}

// Writers that count entries in 16 bits let the count of more than 65,535 entries wrap around
// without Zip64: the records themselves count, and the wrapped count is no fault.
TEST(ZipTolerance, WrappedEntryCountIsNoFault)
{
    std::vector<RawEntry> entries;
    for (int i = 0; i < 65537; ++i)
        entries.push_back(storedEntry("f" + std::to_string(i), ""));
    const std::string dir = makeTempFolder();
    const std::string zip = dir + "/many.zip";
    writeFile(zip, buildZip(entries));
    Unzip n;
    n.setZip(zip);
    ASSERT_EQ(n.run(HB_OP_COUNT), 0) << n.allText();
    EXPECT_EQ(n.c.count, 65537);
    EXPECT_TRUE(n.errors().empty()) << n.allText();
}
