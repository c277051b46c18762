// SPDX-License-Identifier: GPL-3.0-or-later
// Packages as people get them: every zip reader opens them, the extractor (run as a process,
// mostly under "env -i") unpacks exactly the tree with its modes, never writes outside its
// target, asks through the platform's answer seam or a dialog program, verifies signatures
// before it writes anything, and runs the setup kind's program from a folder it removes.
#include "platform/pkfactory/include/pkfactory.h"
#include "tests/platform/pkfactory/pkfixture.h"
#include "tests/platform/ziplib/ziptest.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace {

using namespace hb::pktest;
using namespace hb::ziptest;

bool exists(const std::string &path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0;
}

// The 07777 mask keeps the permission bits together with setuid, setgid and sticky, so a dropped
// special bit shows in the result; 0 means nothing is at the path.
mode_t modeOf(const std::string &path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Builds a package of zip at output; returns the factory's code.
int package(const std::string &zip, const std::string &output,
            const std::string &kind = "standard.pks",
            const std::function<void(const std::string &script)> &more = {})
{
    // The script lives in its own temporary folder, which is removed after the build, so only the
    // package stays beside the output.
    const std::string folder = makeTempFolder();
    const std::string script = scriptFor(folder, kind, zip, output);
    // The more callback edits the script after the template is filled in and before create reads
    // it.
    if (more)
        more(script);
    const int rc = factory().create(script.c_str(), 0);
    removeTree(folder);
    return rc;
}

void setS(const std::string &script, int key, const std::string &value)
{
    factory().setString(script.c_str(), key, value.c_str());
}

void setI(const std::string &script, int key, int value)
{
    factory().setInt(script.c_str(), key, value);
}

// The source tree of the interoperability and extraction cases, with modes, made into a zip by
// Info-ZIP's zip (Unix modes and extended times in every entry).
struct Tree
{
    std::string base, source, zip;
    // The copied sample tree gains a 0750 script, a 0600 file and a relative symbolic link, so
    // modes and links are both in the zip.
    Tree()
    {
        base = makeTempFolder();
        source = base + "/src";
        sh("cp -r '" + sampleTree() + "' '" + source + "'");
        writeFile(source + "/tool.sh", "#!/bin/sh\necho tool\n");
        ::chmod((source + "/tool.sh").c_str(), 0750);
        writeFile(source + "/private.txt", "mine\n");
        ::chmod((source + "/private.txt").c_str(), 0600);
        ::symlink("tool.sh", (source + "/tool.link").c_str());
        zip = base + "/d.zip";
        // zip runs inside the source folder so entry names are relative; -r recurses, and -y
        // stores the symbolic link as a link rather than the file it names.
        sh("cd '" + source + "' && zip -qry '" + zip + "' .");
    }
};

TEST(Package, EveryZipReaderOpensItWithoutAWarning)
{
    Tree t;
    const std::string pkg = t.base + "/d.run";
    ASSERT_EQ(package(t.zip, pkg), 0);
    // The package comes out with mode 0755 so it can be run directly.
    EXPECT_EQ(modeOf(pkg), 0755u);
    struct Reader
    {
        const char *program;
        std::string command;
    };
    // Each reader tests the whole package; the python command turns warnings into errors, so a
    // warning from the zipfile module fails its exit code too.
    const std::vector<Reader> readers = {
        {"unzip", "unzip -t '" + pkg + "' 2>&1"},
        {"7zz", "7zz t '" + pkg + "' 2>&1"},
        {"python3", "python3 -c \"import sys,zipfile,warnings; warnings.simplefilter('error'); "
                    "z=zipfile.ZipFile(sys.argv[1]); sys.exit(z.testzip() is not None)\" '" +
                        pkg + "' 2>&1"},
        {"bsdtar", "bsdtar -tf '" + pkg + "' 2>&1"},
    };
    for (const Reader &r : readers) {
        // Readers not installed are passed over, so the test checks only the ones present.
        if (!haveProgram(r.program))
            continue;
        const std::string out = t.base + "/reader.txt";
        EXPECT_EQ(sh(r.command + " > '" + out + "'"), 0) << r.program << "\n" << readFile(out);
        std::string text = readFile(out);
        // Lower-casing the output catches "Warning" and "WARNING" with the same search.
        for (char &c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(text.find("warning"), std::string::npos) << r.program << "\n" << text;
        // Some readers still report success while noting extra bytes, so the text is searched as
        // well as the exit code checked.
        EXPECT_EQ(text.find("extra bytes"), std::string::npos) << r.program << "\n" << text;
    }
}

TEST(Package, UnpacksTheTreeWithItsModesUnderAnEmptyEnvironment)
{
    Tree t;
    const std::string pkg = t.base + "/d.run";
    ASSERT_EQ(package(t.zip, pkg), 0);
    const std::string out = t.base + "/out dir";
    // Run with an empty environment and a target path that holds a blank.
    const ProgramRun run = runProgram({pkg, "--target", out, "--yes"}, {}, true);
    EXPECT_EQ(run.exitCode, 0) << run.err << run.out;
    // compareTrees answers an empty string when both trees match.
    EXPECT_EQ(compareTrees(t.source, out), "");
    EXPECT_EQ(modeOf(out + "/tool.sh"), 0750u);
    EXPECT_EQ(modeOf(out + "/private.txt"), 0600u);
    // Run again: every existing file is kept and named.
    writeFile(out + "/private.txt", "changed\n");
    const ProgramRun again = runProgram({pkg, "--target", out, "--yes"}, {}, true);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(readFile(out + "/private.txt"), "changed\n");
    EXPECT_NE(again.out.find("Existing files kept:"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("private.txt"), std::string::npos) << again.out;
}

TEST(Package, ASetUserIdModeIsNeverRestored)
{
    const std::string base = makeTempFolder();
    RawEntry e = storedEntry("suid", "#!/bin/sh\n");
    e.madeBy = 0x031E;
    // The mode sits in the upper 16 bits of the external attributes; 0104755 is 0755 with the
    // setuid bit.
    e.external = uint32_t(0104755) << 16;
    RawEntry sticky = storedEntry("sticky/", "");
    sticky.madeBy = 0x031E;
    sticky.external = (uint32_t(041777) << 16) | 0x10;
    writeFile(base + "/m.zip", buildZip({e, sticky}));
    ASSERT_EQ(package(base + "/m.zip", base + "/m.run"), 0);
    const ProgramRun run =
        runProgram({base + "/m.run", "--target", base + "/out", "--yes"}, {}, true);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The setuid file keeps its permissions but loses the special bit (0104755 becomes 0755), and
    // the sticky folder loses every bit of 07000.
    EXPECT_EQ(modeOf(base + "/out/suid"), 0755u);
    EXPECT_EQ(modeOf(base + "/out/sticky") & 07000, 0u);
}

// The zip library's hostile archives, packaged: nothing is written outside the target.
TEST(Package, HostileArchivesWriteNothingOutsideTheTarget)
{
    const std::string payload = "payload\n";
    struct Hostile
    {
        const char *name;
        std::vector<RawEntry> entries;
    };
    const std::string base = makeTempFolder();
    RawEntry device = storedEntry("dev", "");
    device.madeBy = 0x031E;
    // A device-type mode with 0644 permissions, stored in the upper 16 bits as above.
    device.external = uint32_t(020644) << 16;
    // The cases climb out with "..", name an absolute path, write through a link that points up or
    // to an absolute folder, or ask for a device node.
    const std::vector<Hostile> cases = {
        {"dot-dot", {storedEntry("../evil.txt", payload), storedEntry("ok.txt", payload)}},
        {"dot-dot inside", {storedEntry("a/../../evil.txt", payload)}},
        {"absolute", {storedEntry(base + "/abs-evil.txt", payload)}},
        {"link up, written through",
         {linkEntry("up", "../.."), storedEntry("up/evil.txt", payload)}},
        {"absolute link, written through",
         {linkEntry("abs", base), storedEntry("abs/abs-evil.txt", payload)}},
        {"device", {device, storedEntry("ok.txt", payload)}},
    };
    for (const Hostile &h : cases) {
        const std::string zip = base + "/h.zip", pkg = base + "/h.run";
        writeFile(zip, buildZip(h.entries));
        ASSERT_EQ(package(zip, pkg), 0) << h.name;
        // The target sits two levels below base, so an entry that climbs one or two levels lands
        // in base/t or base, where listing base finds it.
        const std::string target = base + "/t/inner";
        const ProgramRun run = runProgram({pkg, "--target", target, "--yes"}, {}, true);
        // Only exit code 1 fails here; the checks that follow judge the run by what it wrote.
        EXPECT_NE(run.exitCode, 1) << h.name << ": refused before writing? " << run.err;
        std::vector<std::string> outside = listTree(base);
        std::vector<std::string> unexpected;
        // listTree gives paths relative to base; anything outside the t folder other than the zip
        // and the package counts as written outside.
        for (const std::string &p : outside)
            if (p.rfind("t/", 0) != 0 && p != "h.zip" && p != "h.run")
                unexpected.push_back(p);
        EXPECT_EQ(unexpected, std::vector<std::string>{}) << h.name;
        EXPECT_FALSE(exists(base + "/t/evil.txt")) << h.name;
        EXPECT_FALSE(exists(base + "/abs-evil.txt")) << h.name;
        // The target is removed so the next case starts with an empty t folder.
        removeTree(base + "/t");
    }
}

// Traditional and AES entries: the password is asked once through the answer seam; entries it
// does not open are skipped and named; unattended, every encrypted entry is skipped.
TEST(Package, EncryptedEntriesTakeThePasswordOnce)
{
    if (!haveProgram("zip") || !haveProgram("7zz"))
        GTEST_SKIP() << "zip or 7zz missing";
    const std::string base = makeTempFolder();
    writeFile(base + "/src/one.txt", "one\n");
    writeFile(base + "/src/two.txt", "two\n");
    writeFile(base + "/src/three.txt", "three\n");
    // one.txt traditional with "secret", two.txt AES-256 with "secret", three.txt AES with
    // another password.
    ASSERT_EQ(sh("cd '" + base +
                 "/src' && zip -q -P secret ../e.zip one.txt && 7zz a -tzip "
                 "-mem=AES256 -psecret ../e.zip two.txt >/dev/null && 7zz a -tzip -mem=AES256 "
                 "-pother ../e.zip three.txt >/dev/null"),
              0);
    const std::string pkg = base + "/e.run";
    ASSERT_EQ(package(base + "/e.zip", pkg), 0);
    struct Case
    {
        const char *name;
        std::vector<std::string> args;
        std::string answers;
        int exitCode;
        std::vector<std::string> present;
        size_t passwordBoxes;
    };
    // With "secret", one.txt and two.txt open while three.txt stays shut; Cancel opens nothing;
    // --yes never asks. All three end with code 2.
    const std::vector<Case> cases = {
        {"asked once", {}, "OK:secret", 2, {"one.txt", "two.txt"}, 1},
        {"cancelled", {}, "Cancel", 2, {}, 1},
        {"unattended", {"--yes"}, "", 2, {}, 0},
    };
    for (const Case &c : cases) {
        const std::string target = base + "/out";
        const std::string log = base + "/boxes.log";
        ::unlink(log.c_str());
        std::vector<std::string> argv = {pkg, "--target", target};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // HB_MESSAGEBOX_LOG collects every box the extractor shows, one per line, and
        // HB_MESSAGEBOX_ANSWERS gives the answer the box receives.
        const ProgramRun run = runProgram(
            argv, {"HB_MESSAGEBOX_LOG=" + log, "HB_MESSAGEBOX_ANSWERS=" + c.answers}, true);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << run.err;
        EXPECT_EQ(listTree(target), c.present) << c.name;
        size_t passwordBoxes = 0;
        // A line holding the quoted word input is a box that asks for text, so counting them gives
        // the number of password questions.
        for (const std::string &line : logLines(log))
            if (line.find("\"input\"") != std::string::npos)
                ++passwordBoxes;
        EXPECT_EQ(passwordBoxes, c.passwordBoxes) << c.name << readFile(log);
        // What was not opened is reported: by name when the password did not fit, as a count of
        // skipped entries when no password was given.
        EXPECT_NE(readFile(log).find(c.passwordBoxes && c.answers != "Cancel"
                                         ? "three.txt"
                                         : "encrypted entries skipped"),
                  std::string::npos)
            << c.name << "\n"
            << readFile(log);
        // Removed so the next case lists only what it extracted itself.
        removeTree(target);
    }
}

TEST(Package, TwoBuildsOfOneZipAtOnce)
{
    Tree t;
    const std::string before = readFile(t.zip);
    int codes[2] = {-1, -1};
    // Both builds read the same zip at once; each must succeed, the zip must stay byte for byte as
    // it was, and each package must unpack the whole tree.
    std::thread a([&] { codes[0] = package(t.zip, t.base + "/a.run"); });
    std::thread b([&] { codes[1] = package(t.zip, t.base + "/b.run"); });
    a.join();
    b.join();
    EXPECT_EQ(codes[0], 0);
    EXPECT_EQ(codes[1], 0);
    EXPECT_EQ(readFile(t.zip), before);
    for (const char *name : {"/a.run", "/b.run"}) {
        const ProgramRun run =
            runProgram({t.base + name, "--target", t.base + name + ".out", "--yes"}, {}, true);
        EXPECT_EQ(run.exitCode, 0) << name << run.err;
        EXPECT_EQ(compareTrees(t.source, t.base + name + ".out"), "") << name;
    }
    // Nothing but the two packages was left beside them.
    for (const std::string &p : listTree(t.base))
        EXPECT_EQ(p.find(".hbzip-"), std::string::npos) << p;
}

TEST(Package, APackageOfAPackageHoldsOneExtractor)
{
    Tree t;
    ASSERT_EQ(package(t.zip, t.base + "/one.run"), 0);
    // The first package is itself used as the zip. Equal sizes show the outer package carries one
    // extractor rather than stacking a second in front of the first.
    ASSERT_EQ(package(t.base + "/one.run", t.base + "/two.run"), 0);
    EXPECT_EQ(readFile(t.base + "/one.run").size(), readFile(t.base + "/two.run").size());
    const ProgramRun run =
        runProgram({t.base + "/two.run", "--target", t.base + "/out", "--yes"}, {}, true);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(compareTrees(t.source, t.base + "/out"), "");
}

class Signed : public ::testing::Test
{
protected:
    void SetUp() override
    {
        base = makeTempFolder();
        if (!haveProgram("openssl"))
            GTEST_SKIP() << "openssl missing";
        writeFile(base + "/src/a.txt", "alpha\n");
        // The 200000-byte entry gives the tampering test a point deep inside one entry. Storing
        // with -0 keeps "alpha\n" and the runs of 'b' readable in the package, where that test
        // searches for them.
        writeFile(base + "/src/b.txt", std::string(200000, 'b'));
        sh("cd '" + base + "/src' && zip -q0r ../s.zip .");
    }
    int build(const std::string &cert, const std::string &key, const std::string &output)
    {
        // Key 700 set to 1 turns signing on, 701 and 702 carry a name and a link, 703 and 704 the
        // certificate and key, and 72502 a text with double quotes that the box log must show
        // escaped.
        return package(base + "/s.zip", output, "standard.pks", [&](const std::string &s) {
            setI(s, 700, 1);
            setS(s, 701, "Test Tool");
            setS(s, 702, "https://example.test/tool");
            setS(s, 703, cert);
            setS(s, 704, key);
            setS(s, 72502, "Tool \"1.0\" for testing");
        });
    }
    std::string base;
};

TEST_F(Signed, ASelfSignedCertificateIsNamedNotVerified)
{
    std::string cert, key;
    ASSERT_TRUE(makeCertificate(base, "ec", false, "/CN=Self Signer", &cert, &key));
    ASSERT_EQ(build(cert, key, base + "/s.run"), 0);
    const std::string log = base + "/l";
    const ProgramRun run =
        runProgram({base + "/s.run", "--target", base + "/out", "--yes"},
                   {"HB_MESSAGEBOX_LOG=" + log, "SSL_CERT_FILE=" + cert + ".none"}, true);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string boxes = readFile(log);
    EXPECT_NE(boxes.find("Signed by: Self Signer (not verified"), std::string::npos) << boxes;
    // The log writes each double quote as \", so the search text carries a backslash before each
    // quote.
    EXPECT_NE(boxes.find("Tool \\\"1.0\\\" for testing"), std::string::npos) << boxes;
}

TEST_F(Signed, ACertificateOfATrustedAuthorityVerifies)
{
    // A test authority and a certificate it issued.
    ASSERT_EQ(sh("cd '" + base +
                 "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key "
                 "-out ca.pem -days 30 -subj '/CN=Test Authority' 2>/dev/null && openssl req "
                 "-newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "
                 "'/CN=Trusted Signer' 2>/dev/null && openssl x509 -req -in signer.csr -CA ca.pem "
                 "-CAkey ca.key -CAcreateserial -days 30 -out signer.pem 2>/dev/null"),
              0);
    ASSERT_EQ(build(base + "/signer.pem", base + "/signer.key", base + "/s.run"), 0);
    const std::string log = base + "/l";
    const ProgramRun run =
        runProgram({base + "/s.run", "--target", base + "/out", "--yes"},
                   {"HB_MESSAGEBOX_LOG=" + log, "SSL_CERT_FILE=" + base + "/ca.pem"}, true);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(readFile(log).find("Signed by: Trusted Signer (verified)"), std::string::npos)
        << readFile(log);
}

TEST_F(Signed, OneByteChangedAnywhereIsRefusedWithNothingWritten)
{
    std::string cert, key;
    ASSERT_TRUE(makeCertificate(base, "rsa", false, "/CN=Careful Signer", &cert, &key));
    ASSERT_EQ(build(cert, key, base + "/s.run"), 0);
    const std::string good = readFile(base + "/s.run");
    const size_t usage = good.find("usage: %s");
    const size_t info = good.find("for testing");
    const size_t text = good.find("alpha\n");
    // rfind finds the last "a.txt", which lies in the central directory that follows the entries.
    const size_t central = good.rfind("a.txt");
    ASSERT_NE(usage, std::string::npos);
    ASSERT_NE(info, std::string::npos);
    ASSERT_NE(text, std::string::npos);
    const std::vector<std::pair<const char *, size_t>> places = {
        {"the extractor's text", usage + 1},
        {"the text before extracting", info},
        {"an entry's data", text},
        {"the middle of a large entry", good.find(std::string(64, 'b')) + 100000},
        {"the central directory", central},
        {"the end record", good.size() - 10},
    };
    for (const auto &[name, at] : places) {
        ASSERT_LT(at, good.size()) << name;
        std::string changed = good;
        // XOR with 0x20 flips one bit; for example 'a' (0x61) becomes 'A' (0x41).
        changed[at] = char(changed[at] ^ 0x20);
        const std::string pkg = base + "/changed.run";
        writeFile(pkg, changed);
        ::chmod(pkg.c_str(), 0755);
        const std::string log = base + "/l";
        ::unlink(log.c_str());
        const ProgramRun run = runProgram({pkg, "--target", base + "/out", "--yes"},
                                          {"HB_MESSAGEBOX_LOG=" + log}, true);
        // Every change must end with code 1, create no target folder, and still show a box naming
        // the signer.
        EXPECT_EQ(run.exitCode, 1) << name << run.err;
        EXPECT_FALSE(exists(base + "/out")) << name;
        EXPECT_NE(readFile(log).find("Careful Signer"), std::string::npos)
            << name << ": the box names the signer\n"
            << readFile(log);
    }
}

// A package of several digest pieces (16 MiB each, hashed on several threads) verifies, and one
// byte changed in a later piece or in the last, shorter one is refused.
TEST_F(Signed, APackageOfSeveralPiecesIsCheckedInEveryPiece)
{
    std::string cert, key;
    ASSERT_TRUE(makeCertificate(base, "ec", false, "/CN=Piece Signer", &cert, &key));
    // 40 MiB (41943040 bytes) of varied bytes gives two full 16 MiB pieces and a shorter third;
    // the byte pattern keeps the pieces from being alike.
    std::string big(40u << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char((i * 2654435761u) >> 13);
    writeFile(base + "/src/big.bin", big);
    ::unlink((base + "/s.zip").c_str());
    sh("cd '" + base + "/src' && zip -q0r ../s.zip .");
    ASSERT_EQ(build(cert, key, base + "/s.run"), 0);
    const ProgramRun run = runProgram({base + "/s.run", "--target", base + "/out", "--yes"},
                                      {"HB_MESSAGEBOX_LOG=" + base + "/l"}, true);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(compareTrees(base + "/src", base + "/out"), "");

    const std::string good = readFile(base + "/s.run");
    ASSERT_GT(good.size(), size_t(40u << 20));
    // The changed bytes lie just past 16 MiB, just before 32 MiB and 30 bytes from the end,
    // reaching the later pieces and the last, shorter one.
    for (const size_t at : {size_t(16u << 20) + 5, size_t(32u << 20) - 1, good.size() - 30}) {
        std::string changed = good;
        changed[at] = char(changed[at] ^ 0x01);
        const std::string pkg = base + "/changed.run";
        writeFile(pkg, changed);
        ::chmod(pkg.c_str(), 0755);
        const std::string out = base + "/changed-out";
        const ProgramRun refused = runProgram({pkg, "--target", out, "--yes"},
                                              {"HB_MESSAGEBOX_LOG=" + base + "/l2"}, true);
        EXPECT_EQ(refused.exitCode, 1) << "byte " << at << refused.err;
        EXPECT_FALSE(exists(out)) << "byte " << at;
    }
}

// The setup kind: the program the package names runs in a private folder, with its argument,
// and no folder remains afterwards.
TEST(Package, TheSetupKindRunsItsProgramAndLeavesNothing)
{
    const std::string base = makeTempFolder();
    const std::string record = base + "/record.txt";
    // The setup program writes its working folder, each argument on its own line and a listing of
    // its folder to the record file.
    writeFile(base + "/src/setup.sh", "#!/bin/sh\necho \"folder=$(pwd)\" >> '" + record +
                                          "'\nfor a in \"$@\"; do echo \"arg=$a\" >> '" + record +
                                          "'; done\n"
                                          "ls >> '" +
                                          record + "'\n");
    ::chmod((base + "/src/setup.sh").c_str(), 0644); // the extractor makes it executable
    // The quoted "first arg" in the last line must reach the program as one argument, and second
    // as another.
    writeFile(base + "/src/hbstubrun.txt", "DeleteMe\r\n\r\nsetup.sh\r\n\"first arg\" second\r\n");
    // The stub runner is copied from the installation with mode 644, so it too depends on the
    // extractor making it executable.
    sh("cp '" + installation() + "hbstubrun' '" + base + "/src/hbstubrun' && chmod 644 '" + base +
       "/src/hbstubrun'");
    sh("cd '" + base + "/src' && zip -q ../setup.zip setup.sh hbstubrun.txt hbstubrun");
    ASSERT_EQ(package(base + "/setup.zip", base + "/setup.run", "setupscr.pks"), 0);
    const std::string temp = base + "/tmp";
    ::mkdir(temp.c_str(), 0700);
    const ProgramRun run = runProgram({base + "/setup.run", "--yes"}, {"TMPDIR=" + temp}, true);
    EXPECT_EQ(run.exitCode, 0) << run.err << run.out;
    const std::string recorded = readFile(record);
    EXPECT_NE(recorded.find("folder=" + temp + "/hbsfx-"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("arg=first arg\narg=second\n"), std::string::npos)
        << "the stub runner splits the parameters by the Windows rules\n"
        << recorded;
    // The listing written by setup.sh shows the description file sat beside the program while it
    // ran.
    EXPECT_NE(recorded.find("hbstubrun.txt"), std::string::npos) << recorded;
    EXPECT_EQ(listTree(temp), std::vector<std::string>{}) << "no temporary folder remains";
}

// A stand-in zenity on PATH gets every text as one argument, whatever blanks and quotes it
// holds; without a display or a terminal nobody can be asked, and nothing is written.
TEST(Package, QuestionsGoToADialogProgramOrRefuse)
{
    const std::string base = makeTempFolder();
    writeFile(base + "/src/a.txt", "alpha\n");
    sh("cd '" + base + "/src' && zip -q ../q.zip a.txt");
    const std::string info = "Text with  two blanks, \"double\" and 'single' quotes; $HOME *";
    ASSERT_EQ(package(base + "/q.zip", base + "/q.run", "standard.pks",
                      [&](const std::string &s) { setS(s, 72502, info); }),
              0);
    const std::string bin = base + "/bin";
    const std::string record = base + "/zenity.txt";
    const std::string target = base + "/chosen target";
    // Each argument on its own line between markers; the entry question answers the target.
    writeFile(bin + "/zenity", "#!/bin/sh\nfor a in \"$@\"; do printf '<%s>\\n' \"$a\" >> '" +
                                   record + "'; done\necho '--' >> '" + record +
                                   "'\ncase \"$*\" in *--entry*) echo '" + target +
                                   "' ;; esac\nexit 0\n");
    ::chmod((bin + "/zenity").c_str(), 0755);
    const ProgramRun run =
        runProgram({base + "/q.run"}, {"PATH=" + bin + ":/usr/bin:/bin", "DISPLAY=:97"}, true);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readFile(target + "/a.txt"), "alpha\n");
    const std::string args = readFile(record);
    // The whole text must arrive as one argument, with the doubled blank, the quotes, $HOME and *
    // left as written.
    EXPECT_NE(args.find("<--text=" + info + ">\n"), std::string::npos) << args;
    EXPECT_NE(args.find("<--title=Orvanta Self Extractor>"), std::string::npos) << args;
    EXPECT_NE(args.find("<--entry>"), std::string::npos) << args;

    const std::string nowhere = base + "/nowhere";
    // The environment is empty and --yes is missing, so a question is needed that nothing can
    // answer; the run must end with 1 without creating the target.
    const ProgramRun alone = runProgram({base + "/q.run", "--target", nowhere}, {}, true);
    EXPECT_EQ(alone.exitCode, 1);
    EXPECT_NE(alone.err.find("no way to ask"), std::string::npos) << alone.err;
    EXPECT_FALSE(exists(nowhere));
}

TEST(Package, ATargetThatCannotBeMadeIsRefused)
{
    const std::string base = makeTempFolder();
    writeFile(base + "/src/a.txt", "alpha\n");
    sh("cd '" + base + "/src' && zip -q ../q.zip a.txt");
    ASSERT_EQ(package(base + "/q.zip", base + "/q.run"), 0);
    // A regular file stands where a folder must go, so base/file/sub cannot be created and the run
    // must end with 1.
    writeFile(base + "/file", "in the way\n");
    const ProgramRun run =
        runProgram({base + "/q.run", "--target", base + "/file/sub", "--yes"}, {}, true);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot be made"), std::string::npos) << run.err;
}

} // namespace
