// SPDX-License-Identifier: GPL-3.0-or-later
// The package factory through its four C functions (loaded from a copy of the installation
// folder): the script's round trip, its locked edits, and the codes CreatePkPackage answers,
// each failure leaving nothing at the output path or beside it.
#include "platform/pkfactory/include/pkfactory.h"
#include "platform/pkfactory/script/packagescript.h"
#include "tests/platform/pkfactory/pkfixture.h"
#include "tests/platform/ziplib/ziptest.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <thread>

namespace {

using namespace hb::pktest;
using namespace hb::ziptest;
using hb::pkfactory::PackageScript;

// lstat looks at the path itself, so a symbolic link counts as present even when it dangles; false
// only when nothing of any kind is there.
bool exists(const std::string &path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0;
}

TEST(PkScript, EveryValueRoundTrips)
{
    // A null create pointer means the library of the installation copy was not loaded, and the
    // assertion stops the test before anything is called through it.
    ASSERT_TRUE(factory().create) << "libpkfactry.so of the installation copy";
    const std::string folder = makeTempFolder();
    const std::string script = folder + "/s.pks";
    // A script holding only its header line is the empty script every later call edits; the
    // ForeignTextIsUnusable cases show that other first lines are refused.
    writeFile(script, "HBPKS 1\r\n");
    // The values each test one rule of how a value is written: empty, embedded '=', every kind of
    // line break, percent signs, bytes that are not UTF-8, control characters, a 5000-byte value,
    // a trailing blank and a lone '='.
    const std::vector<std::string> values = {
        "",
        "plain text",
        "a=b=c",
        "line\r\nbreak\nand\rmore",
        "100%",
        "%41 stays %41",
        "\xff\xfe not UTF-8 \x80",
        "tab\there",
        "\x7f\x01",
        std::string(5000, 'x'),
        "trailing blank ",
        "=",
    };
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(factory().setString(script.c_str(), int32_t(1000 + i), values[i].c_str()), 0);
    // A negative key and the smallest int32 value must both survive the round trip.
    ASSERT_EQ(factory().setInt(script.c_str(), -7, INT32_MIN), 0);
    ASSERT_EQ(factory().setInt(script.c_str(), 70400, 1), 0);
    // Key 70400 is written and then removed, so the read must not find it; removing a key that was
    // never there also answers 0.
    ASSERT_EQ(factory().removeKey(script.c_str(), 70400), 0);
    ASSERT_EQ(factory().removeKey(script.c_str(), 424242), 0) << "a key that is not there";

    PackageScript read;
    ASSERT_EQ(hb::pkfactory::loadScript(script, &read), 0);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(read.text(int32_t(1000 + i)).value_or("<missing>"), values[i]) << i;
    EXPECT_EQ(read.number(-7).value_or(0), INT32_MIN);
    EXPECT_FALSE(read.find(70400));
    // One line per key: no value broke a line.
    const std::string text = readFile(script);
    // Twelve string keys, the one number key and the header each take one line: 12 + 1 + 1 = 14 =
    // values.size() + 2 line feeds. Any value written with a raw line break would add to this
    // count.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), long(values.size() + 2));
}

TEST(PkScript, NoCallCreatesAScript)
{
    const std::string folder = makeTempFolder();
    const std::string missing = folder + "/missing.pks";
    // For a script that does not exist, each of the four functions answers PK_E_NOSCRIPT, and the
    // lstat check shows that none of them created the file.
    EXPECT_EQ(factory().setInt(missing.c_str(), 700, 1), PK_E_NOSCRIPT);
    EXPECT_EQ(factory().setString(missing.c_str(), 703, "c.pem"), PK_E_NOSCRIPT);
    EXPECT_EQ(factory().removeKey(missing.c_str(), 70400), PK_E_NOSCRIPT);
    EXPECT_EQ(factory().create(missing.c_str(), 0), PK_E_NOSCRIPT);
    EXPECT_FALSE(exists(missing));
}

TEST(PkScript, ForeignTextIsUnusable)
{
    const std::string folder = makeTempFolder();
    const std::string script = folder + "/bad.pks";
    // Each text fails for its own reason: empty, another header, a line without '=', a value
    // beginning with a letter other than the i and s used elsewhere, a number followed by a
    // letter, a cut-off percent escape, and one key given twice.
    for (const std::string bad :
         {"", "[package]\r\n", "HBPKS 1\r\nkey\r\n", "HBPKS 1\r\n1=x5\r\n", "HBPKS 1\r\n1=i12a\r\n",
          "HBPKS 1\r\n1=s%4\r\n", "HBPKS 1\r\n1=i1\r\n1=i2\r\n"}) {
        writeFile(script, bad);
        EXPECT_EQ(factory().setInt(script.c_str(), 0, 0), PK_E_SCRIPT) << bad;
        // A refused call must leave the file byte for byte as it was.
        EXPECT_EQ(readFile(script), bad) << "left as it was";
    }
}

TEST(PkScript, TwoWritersAtOnceLoseNoKey)
{
    const std::string folder = makeTempFolder();
    const std::string script = folder + "/s.pks";
    writeFile(script, "HBPKS 1\r\n");
    // The writers set keys 0 to 149 and 10000 to 10149, so no key is shared; if one thread's
    // update of the file overwrote the other's, the count of 300 would fall short.
    auto writer = [&](int base) {
        for (int i = 0; i < 150; ++i)
            ASSERT_EQ(factory().setInt(script.c_str(), base + i, i), 0);
    };
    std::thread a(writer, 0), b(writer, 10000);
    a.join();
    b.join();
    PackageScript read;
    ASSERT_EQ(hb::pkfactory::loadScript(script, &read), 0);
    EXPECT_EQ(read.values().size(), 300u);
}

// One build with one thing changed, and the code it must give.
struct CodeCase
{
    // Label printed with a failing expectation.
    const char *name;
    // The code create must answer, 0 for a successful build.
    int code;
    // Edits one of the folder, script, zip or output before the build; each reference is passed so
    // a case can change the file behind it or the script's keys.
    std::function<void(const std::string &folder, std::string &script, std::string &zip,
                       std::string &output)>
        change;
};

class PkCodes : public ::testing::TestWithParam<CodeCase>
{
};

// Each case starts from one stored file and one folder entry, with the standard template aimed at
// out/d.run; only the change differs between cases.
TEST_P(PkCodes, AnswersItsCodeAndWritesNothing)
{
    const CodeCase &c = GetParam();
    const std::string folder = makeTempFolder();
    std::string zip = folder + "/d.zip";
    writeFile(zip, buildZip({storedEntry("a.txt", "alpha\n"), folderEntry("sub/")}));
    std::string output = folder + "/out/d.run";
    ::mkdir((folder + "/out").c_str(), 0755);
    std::string script = scriptFor(folder, "standard.pks", zip, output);
    c.change(folder, script, zip, output);
    // The snapshot is taken after the change, so cases that rewrite the zip compare against their
    // own rewritten bytes.
    const std::string zipBefore = readFile(zip);
    EXPECT_EQ(factory().create(script.c_str(), 0), c.code) << c.name;
    EXPECT_EQ(readFile(zip), zipBefore) << c.name << ": the zip is only read";
    if (c.code != 0) {
        EXPECT_EQ(listTree(folder + "/out"), std::vector<std::string>{}) << c.name;
    } else {
        EXPECT_TRUE(exists(output));
    }
}

// The factory's code is ignored here; an edit that did not take shows up instead as a wrong code
// from create.
std::string setS(const std::string &script, int key, const std::string &value)
{
    hb::pktest::factory().setString(script.c_str(), key, value.c_str());
    return script;
}

void setI(const std::string &script, int key, int value)
{
    hb::pktest::factory().setInt(script.c_str(), key, value);
}

const std::vector<CodeCase> &codeCases()
{
    // The first case is the template unchanged and answers 0; every other case changes one key or
    // one file, and the case names tell which code each change must produce.
    static const std::vector<CodeCase> cases = {
        {"as the template has it", 0, [](auto &, auto &, auto &, auto &) {}},
        {"a 16-bit program", PK_E_KIND, [](auto &, auto &s, auto &, auto &) { setI(s, 0, 1); }},
        {"an unknown kind", PK_E_KIND,
         [](auto &, auto &s, auto &, auto &) { setS(s, 10, "floppy"); }},
        {"no zip key", PK_E_PATHS,
         [](auto &, auto &s, auto &, auto &) { factory().removeKey(s.c_str(), 100); }},
        {"a zip that does not exist", PK_E_PATHS,
         [](auto &f, auto &s, auto &, auto &) { setS(s, 100, f + "/none.zip"); }},
        {"an empty output", PK_E_PATHS, [](auto &, auto &s, auto &, auto &) { setS(s, 101, ""); }},
        {"an output folder that does not exist", PK_E_PATHS,
         [](auto &f, auto &s, auto &, auto &) { setS(s, 101, f + "/out/no/d.run"); }},
        {"the output is the zip", PK_E_PATHS,
         [](auto &, auto &s, auto &z, auto &) { setS(s, 101, z); }},
        {"the output is a link to the zip", PK_E_PATHS,
         [](auto &f, auto &s, auto &z, auto &) {
             ::symlink(z.c_str(), (f + "/link.run").c_str());
             // Through the link the output would be the zip itself, even though the two path
             // strings differ; the zip must still read back unchanged afterwards.
             setS(s, 101, f + "/link.run");
         }},
        {"a zip without entries", PK_E_NOITEMS,
         [](auto &, auto &, auto &z, auto &) { writeFile(z, buildZip({})); }},
        {"not a zip", PK_E_ZIPOFFSETS,
         [](auto &, auto &, auto &z, auto &) { writeFile(z, "just text, no zip\n"); }},
        {"a picture that cannot be read", PK_E_EMBEDDED,
         [](auto &f, auto &s, auto &, auto &) { setS(s, 70610, f + "/none.bmp"); }},
        {"a setup logo that cannot be read", PK_E_EMBEDDED,
         [](auto &f, auto &s, auto &, auto &) {
             setS(s, 10, "setup");
             setS(s, 1001, f + "/none.bmp");
         }},
    };
    return cases;
}

// Cases are named by index because test parameter names may hold only letters, digits and
// underscores, which the descriptive names break.
INSTANTIATE_TEST_SUITE_P(Codes, PkCodes, ::testing::ValuesIn(codeCases()),
                         [](const auto &info) { return "case" + std::to_string(info.index); });

TEST(PkCodesMore, FlagsOtherThanZeroAndAMissingExtractor)
{
    const std::string folder = makeTempFolder();
    const std::string zip = folder + "/d.zip";
    writeFile(zip, buildZip({storedEntry("a.txt", "alpha\n")}));
    const std::string output = folder + "/d.run";
    const std::string script = scriptFor(folder, "standard.pks", zip, output);
    // Any flags value other than 0 answers PK_E_GENERAL, here with an otherwise valid script.
    EXPECT_EQ(factory().create(script.c_str(), 1), PK_E_GENERAL);
    const std::string extractor = installation() + "hbsfx";
    // Moving hbsfx out of the installation copy makes create answer PK_E_FRONTEND. The name is put
    // back straight after the call, before any check, so later tests find the copy whole.
    ASSERT_EQ(::rename(extractor.c_str(), (extractor + ".away").c_str()), 0);
    const int rc = factory().create(script.c_str(), 0);
    ::rename((extractor + ".away").c_str(), extractor.c_str());
    EXPECT_EQ(rc, PK_E_FRONTEND);
    EXPECT_FALSE(exists(output));
}

// Every signing key the extractor cannot verify, or a certificate and key that cannot serve,
// answers 10 before anything is written.
TEST(PkSigning, UnusableCertificatesAndKeysGiveTen)
{
    const std::string folder = makeTempFolder();
    std::string rsaCert, rsaKey, ecCert, ecKey, edCert, edKey, pwCert, pwKey;
    // The first certificate doubles as the check for openssl: if it cannot be made, the whole test
    // is skipped rather than failed.
    if (!makeCertificate(folder, "rsa", false, "/CN=RSA One", &rsaCert, &rsaKey))
        GTEST_SKIP() << "openssl missing";
    ASSERT_TRUE(makeCertificate(folder, "ec", false, "/CN=EC One", &ecCert, &ecKey));
    ASSERT_TRUE(makeCertificate(folder, "ed25519", false, "/CN=Ed One", &edCert, &edKey));
    ASSERT_TRUE(makeCertificate(folder, "rsa", true, "/CN=Locked", &pwCert, &pwKey));
    const std::string derCert = folder + "/cert.der";
    // A DER copy of the RSA certificate serves the case of a certificate that is not PEM.
    ASSERT_EQ(sh("openssl x509 -in '" + rsaCert + "' -outform der -out '" + derCert + "'"), 0);
    const std::string zip = folder + "/d.zip";
    writeFile(zip, buildZip({storedEntry("a.txt", "alpha\n")}));
    struct SignCase
    {
        const char *name;
        std::string cert, key;
        // Digest and layout default to 1; only the two cases that set 2 use other values, and both
        // must fail.
        int digest = 1, layout = 1;
        int code;
    };
    // Only the RSA and ECDSA P-256 pairs build; every other pairing must answer PK_E_SIGN.
    const std::vector<SignCase> cases = {
        {"RSA", rsaCert, rsaKey, 1, 1, 0},
        {"ECDSA P-256", ecCert, ecKey, 1, 1, 0},
        {"Ed25519", edCert, edKey, 1, 1, PK_E_SIGN},
        {"a key with a passphrase", pwCert, pwKey, 1, 1, PK_E_SIGN},
        {"a key of another certificate", rsaCert, ecKey, 1, 1, PK_E_SIGN},
        {"a certificate that is not PEM", derCert, rsaKey, 1, 1, PK_E_SIGN},
        {"a key file that is a certificate", rsaCert, rsaCert, 1, 1, PK_E_SIGN},
        {"a missing key", rsaCert, folder + "/none.pem", 1, 1, PK_E_SIGN},
        {"another digest", rsaCert, rsaKey, 2, 1, PK_E_SIGN},
        {"another layout", rsaCert, rsaKey, 1, 2, PK_E_SIGN},
    };
    for (const SignCase &c : cases) {
        const std::string output = folder + "/signed.run";
        ::unlink(output.c_str());
        const std::string script = scriptFor(folder, "standard.pks", zip, output);
        // Setting key 700 to 1 turns signing on, and keys 703 to 706 carry the certificate path,
        // the key path, the digest and the layout.
        setI(script, 700, 1);
        setS(script, 703, c.cert);
        setS(script, 704, c.key);
        setI(script, 705, c.digest);
        setI(script, 706, c.layout);
        EXPECT_EQ(factory().create(script.c_str(), 0), c.code) << c.name;
        // The package must exist exactly when the code is 0, so a signing failure writes nothing.
        EXPECT_EQ(exists(output), c.code == 0) << c.name;
    }
}

} // namespace
