// SPDX-License-Identifier: GPL-3.0-or-later
// Archives made by real peers (Info-ZIP zip, 7-Zip, Python's zipfile, bsdtar) are counted,
// listed, tested and extracted byte-identically to their source tree.
#include "tests/platform/ziplib/ziptest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace hb::ziptest;
namespace fs = std::filesystem;

namespace {

// One peer command and what its archive should give back.
struct PeerCase
{
    std::string title;
    std::string program;  // must exist for the case to run
    std::string command;  // run in the sample tree's parent; $Z is the archive, $S the tree name
    std::string password; // for encrypted archives
    // False for the forced zip64 case, whose script writes only files, so empty folders cannot
    // come back.
    bool storesFolders = true; // whether empty folders come back
};

std::vector<PeerCase> peerCases()
{
    // Writes the "tree" folder, then each folder and file os.walk finds, sorted, using the zipfile
    // compression constant named by the second argument.
    const std::string py =
        "python3 -c \"import os,sys,zipfile;"
        "z=zipfile.ZipFile(sys.argv[1],'w',getattr(zipfile,sys.argv[2]));z.write('tree');"
        "[ (z.write(os.path.join(d,x)) ) for d,ds,fs in os.walk('tree') for x in "
        "sorted(ds)+sorted(fs)];"
        "z.close()\"";
    // Writes only files, each through open with force_zip64, so the archive has no folder entries.
    const std::string py64 = "python3 -c \"import os,sys,zipfile;"
                             "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED);"
                             "[ "
                             "(z.open(os.path.join(d,x),'w',force_zip64=True).write(open(os.path."
                             "join(d,x),'rb').read())) for d,ds,fs in os.walk('tree') for x in fs];"
                             "z.close()\"";
    return {
        {"zip plain", "zip", "zip -qr $Z tree", "", true},
        {"zip -e encrypted", "zip", "zip -qr -P pass1 $Z tree", "pass1", true},
        {"zip stored", "zip", "zip -qr -0 $Z tree", "", true},
        {"7zz store", "7zz", "7zz a -tzip -mm=Copy $Z tree >/dev/null", "", true},
        {"7zz deflate", "7zz", "7zz a -tzip -mm=Deflate $Z tree >/dev/null", "", true},
        {"7zz Deflate64", "7zz", "7zz a -tzip -mm=Deflate64 $Z tree >/dev/null", "", true},
        {"7zz bzip2", "7zz", "7zz a -tzip -mm=BZip2 $Z tree >/dev/null", "", true},
        {"7zz LZMA", "7zz", "7zz a -tzip -mm=LZMA $Z tree >/dev/null", "", true},
        {"7zz ZipCrypto", "7zz", "7zz a -tzip -pSecret -mem=ZipCrypto $Z tree >/dev/null", "Secret",
         true},
        {"7zz AES-256", "7zz", "7zz a -tzip -pSecret -mem=AES256 $Z tree >/dev/null", "Secret",
         true},
        {"python deflate", "python3", py + " $Z ZIP_DEFLATED", "", true},
        {"python bzip2", "python3", py + " $Z ZIP_BZIP2", "", true},
        {"python LZMA", "python3", py + " $Z ZIP_LZMA", "", true},
        {"python zip64 forced", "python3", py64 + " $Z", "", false},
        {"bsdtar", "bsdtar", "bsdtar --format zip -cf $Z tree", "", true},
        {"self-extractor, offsets adjusted", "zip",
         "zip -qr body.zip tree && head -c 5000 /bin/true > $Z && cat body.zip >> $Z && zip -qA $Z",
         "", true},
        {"self-extractor, plain concatenation", "zip",
         "zip -qr body.zip tree && head -c 5000 /bin/true > $Z && cat body.zip >> $Z", "", true},
    };
}

} // namespace

TEST(ZipInterop, PeerArchivesCountListTestAndExtract)
{
    const std::string tree = sampleTree();
    const std::string work = fs::path(tree).parent_path();
    for (const auto &c : peerCases()) {
        SCOPED_TRACE(c.title);
        if (!haveProgram(c.program)) {
            // A missing peer program counts as a failure, not a skip.
            ADD_FAILURE() << c.program << " is not installed";
            continue;
        }
        const std::string archive = work + "/peer.zip";
        fs::remove(archive);
        fs::remove(work + "/body.zip");
        std::string cmd = c.command;
        // Every "$Z" becomes the quoted archive path.
        for (size_t p; (p = cmd.find("$Z")) != std::string::npos;)
            cmd.replace(p, 2, "'" + archive + "'");
        ASSERT_EQ(sh("cd '" + work + "' && " + cmd), 0) << cmd;

        // Count and list: the names the peer's own lister gives.
        Unzip list;
        list.setZip(archive);
        ASSERT_EQ(list.run(HB_OP_COUNT), 0) << list.allText();
        std::vector<std::string> names;
        for (int64_t i = 0; i < list.c.count; ++i) {
            ASSERT_EQ(list.run(HB_OP_NEXT_MEMBER), 0);
            names.emplace_back(list.c.memberName);
            // Folder names are left out of the encryption check; every other member must be
            // encrypted exactly when the case has a password.
            const bool encrypted = list.c.memberInfo[299] & HB_MEMBER_ENCRYPTED;
            if (names.back().back() != '/') {
                EXPECT_EQ(encrypted, !c.password.empty()) << names.back();
            }
        }
        // The names are those of the source tree (folders only when the peer stores them).
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected;
        for (const auto &p : listTree(tree))
            if (c.storesFolders || p.back() != '/')
                expected.push_back("tree/" + p);
        // listTree gives paths relative to the tree, without the tree itself, so "tree/" is added
        // when folders are stored.
        if (c.storesFolders)
            expected.insert(expected.begin(), "tree/");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);

        Unzip test;
        test.setZip(archive);
        test.setPassword(c.password);
        test.setSpec("*.*");
        test.c.Options = HB_OPT_TEST | HB_OPT_RECURSE | HB_OPT_QUIET;
        EXPECT_EQ(test.run(HB_OP_EXTRACT), 0) << test.allText();
        // A quiet test run of a sound archive must produce no messages at all.
        EXPECT_TRUE(test.messages.empty()) << test.allText();

        const std::string out = work + "/out";
        removeTree(out);
        Unzip x;
        x.setZip(archive);
        x.setPassword(c.password);
        x.setDestination(out);
        x.c.Options = HB_OPT_RECURSE | HB_OPT_QUIET;
        ASSERT_EQ(x.run(HB_OP_EXTRACT), 0) << x.allText();
        // Creates the empty folder the peer could not store, so compareTrees judges everything
        // else; it returns an empty string when the trees match.
        if (!c.storesFolders)
            fs::create_directories(out + "/tree/emptyfolder");
        EXPECT_EQ(compareTrees(tree, out + "/tree"), "");
        removeTree(out);
    }
}

TEST(ZipInterop, EmptyArchive)
{
    const std::string work = makeTempFolder();
    ASSERT_EQ(
        sh("python3 -c \"import zipfile; zipfile.ZipFile('" + work + "/e.zip','w').close()\""), 0);
    Unzip u;
    u.setZip(work + "/e.zip");
    ASSERT_EQ(u.run(HB_OP_COUNT), 0);
    // An empty archive counts 0 members, and stepping to a member gives HB_ZE_NONE. Testing and
    // extracting it still return 0, unlike a spec that matches nothing in a non-empty archive.
    EXPECT_EQ(u.c.count, 0);
    EXPECT_EQ(u.run(HB_OP_NEXT_MEMBER), HB_ZE_NONE);
    Unzip t;
    t.setZip(work + "/e.zip");
    t.c.Options = HB_OPT_TEST;
    EXPECT_EQ(t.run(HB_OP_EXTRACT), 0);
    Unzip x;
    x.setZip(work + "/e.zip");
    x.setDestination(work + "/out");
    EXPECT_EQ(x.run(HB_OP_EXTRACT), 0);
    removeTree(work);
}

TEST(ZipInterop, OurExtractionMatchesUnzipOnTheSameArchive)
{
    const std::string tree = sampleTree();
    const std::string work = makeTempFolder();
    ASSERT_EQ(sh("cd '" + fs::path(tree).parent_path().string() + "' && zip -qr '" + work +
                 "/a.zip' tree"),
              0);
    // Info-ZIP unzip extracts the same archive into "byunzip" as the reference our output must
    // match.
    ASSERT_EQ(sh("cd '" + work + "' && unzip -q a.zip -d byunzip"), 0);
    Unzip x;
    x.setZip(work + "/a.zip");
    x.setDestination(work + "/byus");
    x.c.Options = HB_OPT_RECURSE;
    ASSERT_EQ(x.run(HB_OP_EXTRACT), 0);
    EXPECT_EQ(compareTrees(work + "/byunzip", work + "/byus"), "");
    removeTree(work);
}
