// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile archives: whatever they hold, nothing is written outside the destination, no special
// file is made, damaged entries leave nothing behind, and each fault is reported.
#include "platform/core/pkwarecipher.h"
#include "tests/platform/ziplib/ziptest.h"

#include <gtest/gtest.h>

#include <cstring>

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>

using namespace hb::ziptest;
namespace fs = std::filesystem;

namespace {

struct HostileCase
{
    std::string title;
    std::function<std::vector<RawEntry>(const std::string &base)> entries;
    int expectedCode;                 // the run's return code
    std::vector<std::string> absent;  // paths below the destination that must not exist
    std::vector<std::string> present; // and those that must (the harmless entries)
};

RawEntry withMode(RawEntry e, uint32_t mode)
{
    // Replaces all of external, so the low DOS bits end up zero.
    e.external = mode << 16;
    return e;
}

std::vector<HostileCase> cases()
{
    const std::string payload = "payload\n";
    // About 5000 numbered lines, so every deflated entry is far longer than the offsets and sizes
    // that the cases below alter.
    std::string longText;
    for (int i = 0; i < 5000; ++i)
        longText += "overlap " + std::to_string(i) + "\n";
    return {
        {"dot-dot",
         [=](const std::string &) {
             // The escaping entry is refused with HB_ZE_FORM, while the harmless ok.txt beside it
             // is still extracted.
             return std::vector<RawEntry>{storedEntry("../evil.txt", payload),
                                          storedEntry("ok.txt", payload)};
         },
         HB_ZE_FORM,
         {},
         {"ok.txt"}},
        {"dot-dot inside a path",
         [=](const std::string &) {
             // The path first descends into "a" and then climbs two levels, one above the
             // destination.
             return std::vector<RawEntry>{storedEntry("a/../../evil.txt", payload)};
         },
         HB_ZE_FORM,
         {},
         {}},
        {"absolute name",
         [=](const std::string &base) {
             // An absolute entry name pointing into the test folder itself.
             return std::vector<RawEntry>{storedEntry(base + "/abs-evil.txt", payload)};
         },
         HB_ZE_FORM,
         {},
         {}},
        {"backslashes",
         [=](const std::string &) {
             // The backslash must neither lead upward nor be kept as a literal character in a
             // created name; "absent" lists that literal name.
             return std::vector<RawEntry>{storedEntry("..\\evil.txt", payload)};
         },
         HB_ZE_FORM,
         {"..\\evil.txt"},
         {}},
        {"drive letter",
         [=](const std::string &) {
             // The drive-letter name is neither interpreted nor created literally.
             return std::vector<RawEntry>{storedEntry("C:evil.txt", payload)};
         },
         HB_ZE_FORM,
         {"C:evil.txt"},
         {}},
        {"link pointing up, then written through",
         [=](const std::string &) {
             // "up" would resolve two levels above the destination, which is the test folder; both
             // the link and the write through it must fail.
             return std::vector<RawEntry>{linkEntry("up", "../.."),
                                          storedEntry("up/evil.txt", payload)};
         },
         HB_ZE_FORM,
         {},
         {}},
        {"absolute link, then written through",
         [=](const std::string &base) {
             return std::vector<RawEntry>{linkEntry("abs", base),
                                          storedEntry("abs/evil.txt", payload)};
         },
         HB_ZE_FORM,
         {},
         {}},
        {"link inside, then written through",
         [=](const std::string &) {
             // Even a link whose target is inside the destination must not be written through:
             // real/x.txt must not appear, and only some nonzero code is demanded.
             return std::vector<RawEntry>{folderEntry("real/"), linkEntry("alias", "real"),
                                          storedEntry("alias/x.txt", payload)};
         },
         -1,
         {"real/x.txt"},
         {"real/"}},
        {"device and fifo",
         [=](const std::string &) {
             // 020644 and 010644 carry the POSIX character-device and FIFO file types; neither may
             // be created, while ok.txt still is.
             return std::vector<RawEntry>{withMode(storedEntry("dev", ""), 020644),
                                          withMode(storedEntry("fifo", ""), 010644),
                                          storedEntry("ok.txt", payload)};
         },
         HB_ZE_FORM,
         {"dev", "fifo"},
         {"ok.txt"}},
        {"two records share one local header",
         [=](const std::string &) {
             RawEntry a = deflatedEntry("a.txt", longText);
             // b copies a except for its name and shareLocalWith, which is set to index 0, entry
             // a.
             RawEntry b = a;
             b.name = "b.txt";
             b.shareLocalWith = 0;
             return std::vector<RawEntry>{a, b};
         },
         HB_ZE_FORM,
         {},
         {}},
        {"compressed size runs into the next entry",
         [=](const std::string &) {
             RawEntry a = deflatedEntry("a.txt", longText);
             // The central directory's compressed size claims 40 bytes beyond the data, reaching
             // into b's local header. a must leave nothing behind, while b is still extracted.
             a.cdCompressedSize = int64_t(a.data.size()) + 40;
             return std::vector<RawEntry>{a, storedEntry("b.txt", payload)};
         },
         HB_ZE_FORM,
         {"a.txt"},
         {"b.txt"}},
        {"CRC mismatch",
         [=](const std::string &) {
             RawEntry a = deflatedEntry("crc.txt", longText);
             // Flipping the CRC's low bit keeps the data decodable, but the check fails, so the
             // written file must be removed.
             a.crc ^= 1;
             return std::vector<RawEntry>{a};
         },
         HB_ZE_TEST,
         {"crc.txt"},
         {}},
        {"data longer than its header says",
         [=](const std::string &) {
             RawEntry a = deflatedEntry("long.txt", longText);
             // The header's size and CRC agree on the first 100 bytes, so only the data running
             // past that size exposes the entry.
             a.size = 100;
             a.crc = crcOf(longText.substr(0, 100));
             RawEntry s = storedEntry("long2.txt", longText);
             // The stored entry keeps all of its data but claims a size of 10.
             s.size = 10; // stored: the compressed size says more than the size
             return std::vector<RawEntry>{a, s};
         },
         HB_ZE_TEST,
         {"long.txt", "long2.txt"},
         {}},
        {"data shorter than its header says",
         [=](const std::string &) {
             RawEntry a = deflatedEntry("short.txt", longText);
             // The header claims 10 more bytes than the data inflates to.
             a.size += 10;
             return std::vector<RawEntry>{a};
         },
         HB_ZE_TEST,
         {"short.txt"},
         {}},
        {"damaged deflate data",
         [=](const std::string &) {
             RawEntry a = deflatedEntry("bad.txt", longText);
             // Every seventh byte from offset 10 on is flipped, damaging the stream after its
             // first bytes.
             for (size_t i = 10; i < a.data.size(); i += 7)
                 a.data[i] = char(a.data[i] ^ 0x55);
             return std::vector<RawEntry>{a};
         },
         HB_ZE_TEST,
         {"bad.txt"},
         {}},
        {"unknown method",
         [=](const std::string &) {
             RawEntry a = storedEntry("ppmd.txt", payload);
             // An unsupported method number must yield HB_ZE_COMPERR and no file.
             a.method = 98;
             return std::vector<RawEntry>{a};
         },
         HB_ZE_COMPERR,
         {"ppmd.txt"},
         {}},
    };
}

} // namespace

TEST(ZipHostile, NothingLeavesTheDestination)
{
    for (const auto &c : cases()) {
        SCOPED_TRACE(c.title);
        const std::string base = makeTempFolder();
        const std::string dest = base + "/x/dest";
        fs::create_directories(dest);
        writeFile(base + "/archive.zip", buildZip(c.entries(base)));
        // Each archive is run as a plain extraction and again in test mode. Return codes and
        // errors are checked only for the plain run, but both runs must leave nothing outside.
        for (uint32_t opts : {0u, uint32_t(HB_OPT_TEST)}) {
            Unzip u;
            u.setZip(base + "/archive.zip");
            u.setDestination(dest);
            u.c.Options = opts | HB_OPT_RECURSE;
            const int rc = u.run(HB_OP_EXTRACT);
            if (opts == 0) {
                if (c.expectedCode >= 0)
                    EXPECT_EQ(rc, c.expectedCode) << u.allText();
                else
                    EXPECT_NE(rc, 0) << u.allText();
                // Every case must report at least one error, and each error's text must begin with
                // "ZIPCORE: ".
                EXPECT_FALSE(u.errors().empty());
                for (const auto &e : u.errors())
                    EXPECT_EQ(e.text.rfind("ZIPCORE: ", 0), 0u) << e.text;
            }
        }
        // Outside the destination, only the archive, "x/" and paths under "x/dest/" (which
        // includes "x/dest/" itself) may exist.
        for (const auto &p : listTree(base))
            EXPECT_TRUE(p == "archive.zip" || p == "x/" || p.rfind("x/dest/", 0) == 0)
                << "written outside the destination: " << p;
        for (const auto &p : listTree(dest)) {
            struct stat st
            {
            };
            // lstat examines links themselves rather than their targets, so a special file reached
            // through a link cannot hide.
            ASSERT_EQ(lstat((dest + "/" + p).c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) << p;
            // Names containing ".hbunzip-" count as leftover temporary files and must not remain
            // after any case.
            EXPECT_EQ(p.find(".hbunzip-"), std::string::npos) << "temporary file left: " << p;
        }
        // symlink_status makes a dangling link count as present.
        for (const auto &p : c.absent)
            EXPECT_FALSE(fs::exists(fs::symlink_status(dest + "/" + p))) << p;
        for (const auto &p : c.present)
            EXPECT_TRUE(fs::exists(dest + "/" + p)) << p;
        removeTree(base);
    }
}

TEST(ZipHostile, SafeLinksInsideTheDestinationAreMade)
{
    const std::string base = makeTempFolder();
    // "dir/sub/uplink" resolves one level up to dir/target.txt, inside the destination, so both
    // links must be made.
    writeFile(base + "/a.zip",
              buildZip({storedEntry("dir/target.txt", "t"), linkEntry("dir/link", "target.txt"),
                        linkEntry("dir/sub/uplink", "../target.txt")}));
    Unzip u;
    u.setZip(base + "/a.zip");
    u.setDestination(base + "/out");
    u.c.Options = HB_OPT_RECURSE;
    ASSERT_EQ(u.run(HB_OP_EXTRACT), 0) << u.allText();
    // The link keeps its relative target exactly as stored.
    EXPECT_EQ(fs::read_symlink(base + "/out/dir/link"), "target.txt");
    // Reading through uplink yields the target's contents, which also shows that dir/sub was
    // created for it.
    EXPECT_EQ(readFile(base + "/out/dir/sub/uplink"), "t");
    removeTree(base);
}

TEST(ZipHostile, WrongPasswordWritesNothingForThatEntry)
{
    if (!haveProgram("zip"))
        GTEST_SKIP() << "zip missing";
    const std::string base = makeTempFolder();
    writeFile(base + "/src/secret.txt", "secret data\n");
    // zip -P writes the entry with traditional encryption under the password "right".
    ASSERT_EQ(sh("cd '" + base + "/src' && zip -q -P right ../enc.zip secret.txt"), 0);
    // A wrong password passes the one-byte check of traditional encryption about once in a
    // hundred: take wrong ones that this archive's random header refuses.
    const std::string zip = readFile(base + "/enc.zip");
    ASSERT_GT(zip.size(), 30u);
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(zip[i]); };
    // A local header has 30 fixed bytes, followed by the name and the extra field, whose lengths
    // are little-endian at offsets 26 and 28. Their sum is where the first entry's encryption
    // header starts: for "secret.txt" with no extra field, 30 + 10 = 40.
    const size_t data = 30 + (byte(26) | byte(27) << 8) + (byte(28) | byte(29) << 8);
    ASSERT_GE(zip.size(), data + hb::core::PkwareCipher::kHeaderSize);
    // Decrypts the header with a candidate. A right password makes byte 11 equal the high byte of
    // either the CRC (file offset 17) or the modification time (offset 11). A candidate is kept as
    // wrong only if it matches neither, so it can never slip past the check.
    const auto refused = [&](const std::string &password) {
        unsigned char header[hb::core::PkwareCipher::kHeaderSize];
        std::memcpy(header, zip.data() + data, sizeof header);
        hb::core::PkwareCipher(password).decrypt(header, sizeof header);
        return header[11] != byte(17) && header[11] != byte(11); // CRC or time, high bytes
    };
    std::vector<std::string> wrong;
    // The archive is fixed for the run, so the search is deterministic; it stops once two refused
    // candidates are found.
    for (int i = 0; wrong.size() < 2; ++i)
        if (refused("wrong" + std::to_string(i)))
            wrong.push_back("wrong" + std::to_string(i));
    Unzip u;
    u.setZip(base + "/enc.zip");
    u.setDestination(base + "/out");
    u.setPassword(wrong[0]);
    // The first wrong password comes from setPassword. When it fails, the extractor asks; the
    // second wrong one is given with OK, and the next question is cancelled. The run then ends
    // with HB_ZE_OPEN.
    u.answers = {{HB_ID_OK, wrong[1]}, {HB_ID_CANCEL, ""}};
    EXPECT_EQ(u.run(HB_OP_EXTRACT), HB_ZE_OPEN);
    EXPECT_FALSE(fs::exists(base + "/out/secret.txt"));
    bool asked = false, told = false;
    for (const auto &m : u.messages) {
        asked = asked || (m.number == HB_MSG_PASSWORD && m.boxType == HB_BOX_PASSWORD);
        told = told || (m.number == HB_MSG_ERROR &&
                        m.text.find("1 encrypted entry skipped") != std::string::npos);
    }
    EXPECT_TRUE(asked);
    EXPECT_TRUE(told);

    // The password typed into the question is used.
    Unzip asking;
    asking.setZip(base + "/enc.zip");
    asking.setDestination(base + "/out2");
    // No password is set beforehand, so the file can only come out if the answer "right" is used.
    asking.answers = {{HB_ID_OK, "right"}};
    EXPECT_EQ(asking.run(HB_OP_EXTRACT), 0) << asking.allText();
    EXPECT_EQ(readFile(base + "/out2/secret.txt"), "secret data\n");
    removeTree(base);
}

TEST(ZipHostile, DamagedAesEntriesAreCaught)
{
    if (!haveProgram("7zz"))
        GTEST_SKIP() << "7zz missing";
    const std::string base = makeTempFolder();
    std::string noise(20000, '\0');
    uint32_t x = 1;
    for (auto &c : noise) {
        // A fixed linear congruential sequence whose top byte fills 20000 bytes, giving the same
        // incompressible data on every run.
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "text line " + std::to_string(i) + "\n";
    // Incompressible data is stored under AES by 7-Zip (AE-2, no CRC), text is deflated.
    for (const auto &[name, content] :
         {std::pair<std::string, std::string>{"noise.bin", noise}, {"text.txt", text}}) {
        SCOPED_TRACE(name);
        writeFile(base + "/src/" + name, content);
        const std::string zip = base + "/" + name + ".zip";
        ASSERT_EQ(sh("cd '" + base + "/src' && 7zz a -tzip -pSecret -mem=AES256 '" + zip + "' " +
                     name + " >/dev/null"),
                  0);
        // The untouched archive must test clean first, so any later failure comes from the flipped
        // bit alone.
        Unzip good;
        good.setZip(zip);
        good.setPassword("Secret");
        good.c.Options = HB_OPT_TEST;
        EXPECT_EQ(good.run(HB_OP_EXTRACT), 0) << good.allText();

        std::string bytes = readFile(zip);
        // Flips one bit. For the stored AE-2 entry, which carries no CRC, only the AES
        // authentication check can notice it.
        bytes[200] = char(bytes[200] ^ 0x20); // inside the entry's data
        writeFile(zip, bytes);
        Unzip bad;
        bad.setZip(zip);
        bad.setPassword("Secret");
        bad.setDestination(base + "/out");
        // The damage must be reported as HB_ZE_TEST, and no output file may remain.
        EXPECT_EQ(bad.run(HB_OP_EXTRACT), HB_ZE_TEST) << bad.allText();
        EXPECT_FALSE(std::filesystem::exists(base + "/out/" + name));
    }
    removeTree(base);
}

namespace {

// One set of links against a destination that may already hold folders and links. An expectedCode
// of -1 means any nonzero code.
struct LinkCase
{
    std::string title;
    // What the destination holds before (folders end in "/", links are "name -> target").
    std::vector<std::string> before;
    std::function<std::vector<RawEntry>(const std::string &base)> entries;
    int expectedCode;                // the run's return code
    std::vector<std::string> made;   // links the run makes
    std::vector<std::string> absent; // paths below the destination that must not exist after
                                     // (a file written through a link would be found there)
};

// Every path outside the destination with what it is: file contents, link targets, folders.
std::map<std::string, std::string> outsideState(const std::string &base, const std::string &dest)
{
    // Snapshots everything in base except the destination. Links are recorded by target, regular
    // files by contents, and anything else as "folder". Comparing two snapshots catches any write,
    // new path or changed link outside.
    std::map<std::string, std::string> state;
    for (const std::string &p : listTree(base)) {
        const std::string path = base + "/" + p;
        // The "x/dest/" entry itself equals dest + "/", so the destination folder is left out too;
        // "x/" stays in.
        if (path.rfind(dest + "/", 0) == 0 || path == dest + "/")
            continue;
        // Links are tested first, because is_regular_file follows links and would record a
        // target's contents instead.
        if (fs::is_symlink(fs::symlink_status(path)))
            state[p] = "-> " + fs::read_symlink(path).string();
        else if (fs::is_regular_file(path))
            state[p] = readFile(path);
        else
            state[p] = "folder";
    }
    return state;
}

// Whether the link at path resolves, as far as it resolves, inside root: the kernel's resolution
// of the link (realpath), or of the deepest prefix of its target that exists.
bool resolvesInside(const std::string &root, const std::string &path)
{
    char buffer[PATH_MAX];
    // If root cannot be resolved, it is compared unchanged.
    const std::string realRoot = realpath(root.c_str(), buffer) ? buffer : root;
    std::string target = fs::read_symlink(path).string();
    // A relative target is joined to the link's own folder, as the kernel resolves it.
    std::string p =
        target.front() == '/' ? target : fs::path(path).parent_path().string() + "/" + target;
    // When realpath fails on a missing component, the last component is cut and the rest tried
    // again. A link to a path not yet made is thus judged by its deepest existing ancestor:
    // dest/sub/q/file.txt falls back to dest/sub/q, then dest/sub. At most 64 cuts are tried;
    // running out of components returns false.
    for (int i = 0; i < 64 && !p.empty(); ++i) {
        if (realpath(p.c_str(), buffer)) {
            const std::string r = buffer;
            return r == realRoot || r.rfind(realRoot + "/", 0) == 0;
        }
        // A link cycle resolves nowhere, so it cannot reach outside and counts as inside.
        if (errno == ELOOP)
            return true; // resolves nowhere
        const size_t slash = p.rfind('/');
        p = slash == std::string::npos || slash == 0 ? std::string() : p.substr(0, slash);
    }
    return false;
}

std::vector<LinkCase> linkCases()
{
    const std::string t = "t\n";
    return {
        {"links through a link to the destination itself",
         {},
         [=](const std::string &) {
             // "a/up" resolves to the destination itself and is made. "x" and "y" go one level
             // above it, to base/x, and are refused. z.txt must not be written through "a/up" into
             // the destination root.
             return std::vector<RawEntry>{
                 folderEntry("a/"), linkEntry("a/up", ".."), linkEntry("x", "a/up/.."),
                 linkEntry("y", "a/up/../target"), storedEntry("a/up/z.txt", t)};
         },
         HB_ZE_FORM,
         {"a/up"},
         {"x", "y", "z.txt"}},
        {"chains of links that stay inside",
         {},
         [=](const std::string &) {
             // All of these stay inside: a chain of links, a link back through another link, "."
             // and the cycle s1/s2. The run returns 0 and every link is made.
             return std::vector<RawEntry>{
                 storedEntry("real/f.txt", t),    linkEntry("l1", "real"),
                 linkEntry("l2", "l1"),           linkEntry("l3", "l2/f.txt"),
                 linkEntry("real/back", "../l1"), linkEntry("real/self", "."),
                 linkEntry("s1", "s2"),           linkEntry("s2", "s1")};
         },
         0,
         {"l1", "l2", "l3", "real/back", "real/self", "s1", "s2"},
         {}},
        {"a link to a folder made later",
         {},
         [=](const std::string &) {
             // Links made before their targets exist. Once "sub/q" becomes the destination,
             // "sub/p" resolves to dest/file.txt, inside, and "m" to the destination itself.
             // "sub/r" and "n" would reach base/x, and w.txt must not be written through "sub/q".
             return std::vector<RawEntry>{linkEntry("sub/p", "q/file.txt"),
                                          linkEntry("sub/r", "q/../.."),
                                          linkEntry("early", "later/inner"),
                                          folderEntry("later/"),
                                          storedEntry("later/inner/file.txt", t),
                                          linkEntry("sub/q", ".."),
                                          linkEntry("m", "later/.."),
                                          linkEntry("n", "later/../.."),
                                          storedEntry("sub/q/w.txt", t)};
         },
         HB_ZE_FORM,
         {"sub/p", "early", "sub/q", "m"},
         {"sub/r", "n", "w.txt"}},
        {"a link over an existing link",
         {"sub/", "d -> sub"},
         [=](const std::string &) {
             return std::vector<RawEntry>{linkEntry("p", "d/x"), linkEntry("d", "."),
                                          linkEntry("q", "d/../x"), linkEntry("e", "d/.."),
                                          linkEntry("d2", "..")};
         },
         HB_ZE_FORM,
         {"p", "d"},
         {"q", "e", "d2"}},
        {"an existing link to outside is never followed",
         {"ext -> OUTSIDE"},
         [=](const std::string &) {
             // "via" would resolve outside through the existing link "ext", so it is not made, and
             // evil.txt must not be written through "ext".
             return std::vector<RawEntry>{linkEntry("via", "ext/file.txt"),
                                          storedEntry("ext/evil.txt", t)};
         },
         -1,
         {},
         {"via"}},
        {"absolute targets",
         {},
         [=](const std::string &base) {
             // Every target here ends outside the destination: an absolute path, "/", and two
             // relative climbs above it.
             return std::vector<RawEntry>{linkEntry("abs", base + "/outside"),
                                          linkEntry("root", "/"), linkEntry("sub/rel", "../.."),
                                          linkEntry("inner", "sub/../../outside")};
         },
         HB_ZE_FORM,
         {},
         {"abs", "root", "sub/rel", "inner"}},
    };
}

} // namespace

TEST(ZipHostile, LinkSetsNeverResolveOutsideTheDestination)
{
    for (const LinkCase &c : linkCases()) {
        SCOPED_TRACE(c.title);
        const std::string base = makeTempFolder();
        const std::string dest = base + "/x/dest";
        fs::create_directories(dest);
        // A file outside and a sibling beside the destination give the snapshot something that a
        // write through a link would change.
        writeFile(base + "/outside/file.txt", "outside\n");
        writeFile(base + "/x/sibling.txt", "sibling\n");
        for (const std::string &b : c.before) {
            const size_t arrow = b.find(" -> ");
            if (arrow == std::string::npos) {
                fs::create_directories(dest + "/" + b);
                continue;
            }
            std::string target = b.substr(arrow + 4);
            // "OUTSIDE" is replaced by the outside folder's absolute path, which is known only at
            // run time.
            if (target == "OUTSIDE")
                target = base + "/outside";
            fs::create_symlink(target, dest + "/" + b.substr(0, arrow));
        }
        // Links present before the run are left out of the resolvesInside check, because "ext"
        // points outside deliberately.
        const std::vector<std::string> linksBefore = [&] {
            std::vector<std::string> v;
            for (const std::string &p : listTree(dest))
                if (fs::is_symlink(fs::symlink_status(dest + "/" + p)))
                    v.push_back(p);
            return v;
        }();
        writeFile(base + "/links.zip", buildZip(c.entries(base)));
        // The snapshot is taken after the archive is written, so the archive appears in both
        // snapshots.
        const auto outside = outsideState(base, dest);
        Unzip u;
        u.setZip(base + "/links.zip");
        u.setDestination(dest);
        u.c.Options = HB_OPT_RECURSE;
        u.c.preserveFolders = 1;
        u.c.overwrite = HB_OVERWRITE_ALWAYS;
        const int rc = u.run(HB_OP_EXTRACT);
        if (c.expectedCode >= 0)
            EXPECT_EQ(rc, c.expectedCode) << u.allText();
        else
            EXPECT_NE(rc, 0) << u.allText();
        EXPECT_EQ(outsideState(base, dest), outside) << "something outside changed";
        for (const std::string &p : listTree(dest)) {
            const std::string path = dest + "/" + p;
            if (!fs::is_symlink(fs::symlink_status(path)) ||
                std::count(linksBefore.begin(), linksBefore.end(), p))
                continue;
            EXPECT_TRUE(resolvesInside(dest, path)) << p << " -> " << fs::read_symlink(path);
        }
        for (const std::string &p : c.made)
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dest + "/" + p))) << p << u.allText();
        for (const std::string &p : c.absent)
            EXPECT_FALSE(fs::exists(fs::symlink_status(dest + "/" + p))) << p;
        // Every error about a symbolic link must carry HB_ZE_FORM in param1.
        for (const Message &m : u.errors()) {
            if (m.text.find("symbolic link") != std::string::npos) {
                EXPECT_EQ(m.param1, HB_ZE_FORM) << m.text;
            }
        }
        removeTree(base);
    }
}
