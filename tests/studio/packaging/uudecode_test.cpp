// SPDX-License-Identifier: GPL-3.0-or-later
// TUUDecode and the shared codec: maps, header scan, names, volumes, other encoders' text, and
// hostile input that must end in an error or a correct file inside ExtractDir.
#include "uutesthelpers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace hb::packaging;
using namespace uutest;

namespace {

// Each code used by later tests (25143, 25135, 25132, 25128, 25140, 25142, 25200) has its text
// checked here, so those tests can be read through this table.
TEST(UuCodec, ErrorTexts)
{
    const std::pair<int, const char *> table[] = {
        {25115, "Error writing to file"},
        {25117, "Error closing file"},
        {25127, "Unexpected end of line"},
        {25128, "EOL not found"},
        {25132, "File not found"},
        {25135, "Error opening file"},
        {25140, "Line found before 'BEGIN'"},
        {25142, "Invalid or unsupported archive type for this operation"},
        {25143, "Invalid file name"},
        {25200, "Unsupported compression method"},
    };
    // The code is streamed after the check, so a failure names the entry that differs.
    for (const auto &[code, text] : table)
        EXPECT_EQ(uuErrorText(code), QLatin1String(text)) << code;
}

// With nvChangeExt the number overwrites the end of the extension: "x.enc" becomes "x.en1", then
// "x.e12" and "x.123". At 1000 there are four digits, so the dot goes too ("x1000"). A name
// without an extension gets the number added, and a dot in a folder does not count as one. With
// nvChangeFilename the number overwrites the end of the name: "data" becomes "dat1" and "da12",
// while "ab" with 123 becomes "123". With long names allowed, the name may reach eight characters,
// so "mylongarchive" becomes "mylonga1" and "data" becomes "data3".
TEST(UuCodec, NextVolumeNames)
{
    struct Case
    {
        const char *base;
        int n;
        TNextVolumeName how;
        bool longNames;
        const char *expected;
    } cases[] = {
        {"/t/x.enc", 1, nvChangeExt, false, "/t/x.en1"},
        {"/t/x.enc", 12, nvChangeExt, false, "/t/x.e12"},
        {"/t/x.enc", 123, nvChangeExt, false, "/t/x.123"},
        {"/t/x.enc", 1000, nvChangeExt, false, "/t/x1000"},
        {"/t/x", 1, nvChangeExt, false, "/t/x1"},
        {"/t.d/x", 1, nvChangeExt, false, "/t.d/x1"},
        {"/t/x.e", 1, nvChangeExt, false, "/t/x.e1"},
        {"/t/data.uue", 1, nvChangeFilename, false, "/t/dat1.uue"},
        {"/t/data.uue", 12, nvChangeFilename, false, "/t/da12.uue"},
        {"/t/ab", 123, nvChangeFilename, false, "/t/123"},
        {"/t/mylongarchive.uue", 1, nvChangeFilename, true, "/t/mylonga1.uue"},
        {"/long.folder.name/data.uue", 3, nvChangeFilename, true, "/long.folder.name/data3.uue"},
    };
    // The base path and number are streamed, so a failure names its case.
    for (const Case &c : cases)
        EXPECT_EQ(nextVolumeName(QLatin1String(c.base), c.n, c.how, c.longNames),
                  QLatin1String(c.expected))
            << c.base << " " << c.n;
}

// Builds a reverse table from a map with one value changed. Only the first slot holding a
// character counts. A blank reads as 0 in both maps, while the grave accent is 0 only in the UU
// map.
TEST(UuCodec, ReverseTableFirstOccurrenceWinsAndBlankIsZero)
{
    // A copy of the XX map, so the change stays local to this test.
    CharMap map = xxCharMap();
    map[5] = 'A'; // "A" is also value 12; the first occurrence (5) wins
    const ReverseTable r = makeReverseTable(map);
    EXPECT_EQ(r['A'], 5);
    // In the XX map "3" sat in slot 5 before the overwrite, and no other slot holds it, so it now
    // has no value.
    EXPECT_EQ(r['3'], -1); // replaced, so no longer in the map
    EXPECT_EQ(r[' '], 0);
    EXPECT_EQ(r['+'], 0);
    EXPECT_EQ(r['`'], -1);
    // In the UU map the grave accent is the character for value 0, and the blank reads as the same
    // value.
    EXPECT_EQ(makeReverseTable(uuCharMap())['`'], 0);
    EXPECT_EQ(makeReverseTable(uuCharMap())[' '], 0);
}

// decodeDataLine returns the byte count given by the line's first character, or -1 when that
// character is not in the map. The output buffer must hold kMaxLineBytes, because the count can
// exceed what the line supplies.
TEST(UuCodec, DataLinesAreBoundedAndDefined)
{
    const ReverseTable uu = makeReverseTable(uuCharMap());
    unsigned char out[kMaxLineBytes];
    // Blanks decode as the grave accent does.
    EXPECT_EQ(decodeDataLine(uu, "#86)C", 5, out), 3);
    // "#" gives a count of 3, and the four characters after it decode to "abc".
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(out), 3), "abc");
    unsigned char withBlanks[kMaxLineBytes];
    unsigned char withAccents[kMaxLineBytes];
    // Blanks and grave accents both read as 0, so the two lines must give the same three bytes.
    EXPECT_EQ(decodeDataLine(uu, "#  0 ", 5, withBlanks), 3);
    EXPECT_EQ(decodeDataLine(uu, "#``0`", 5, withAccents), 3);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(withBlanks), 3),
              QByteArray(reinterpret_cast<char *>(withAccents), 3));
    // The largest length character with a short line: 63 bytes, the missing ones zero.
    EXPECT_EQ(decodeDataLine(uu, "_86)C", 5, out), 63);
    // "_" gives 63 bytes. Four data characters supply only the first three, and the remaining 60
    // are zero-filled rather than left as whatever the buffer held.
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(out), 3), "abc");
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(out) + 3, 60), QByteArray(60, '\0'));
    // Characters outside the map count as 0.
    EXPECT_EQ(decodeDataLine(uu, "#\x01\x02\x03\x04", 5, out), 3);
    // Control bytes have no slot in the map, so each reads as 0 and the three bytes come out as
    // zeros.
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(out), 3), QByteArray(3, '\0'));
    // A first character outside the map: nothing.
    EXPECT_EQ(decodeDataLine(uu,
                             "\x7f"
                             "abc",
                             4, out),
              -1);
    // An empty line has no count character and is rejected in the same way.
    EXPECT_EQ(decodeDataLine(uu, "", 0, out), -1);
    // A very long line is read only as far as 63 bytes need.
    const std::string huge(100000, 'M');
    // "M" gives a count of 45, so only the first 60 of the 100000 data characters are needed and
    // the result is 45.
    EXPECT_EQ(decodeDataLine(uu, huge.data(), huge.size(), out), 45);
}

// detectArcType goes by the extension unless the first bytes say otherwise. ".uue", ".xxe" and
// ".enc" in any case give atUUE. ".uu", ".xx", ".exe" and no extension give atUnknown even with a
// begin line, and ".tar" gives atTar. A five-byte file gives atNone, and content starting with an
// executable, zip or gzip header gives that type regardless of the extension.
TEST(UuCodec, ArchiveTypes)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *name;
        QByteArray content;
        TArcType expected;
    } cases[] = {
        {"a.uue", "begin 644 x\n", atUUE},
        {"a.XXE", "begin 644 x\n", atUUE},
        {"a.Enc", "begin 644 x\n", atUUE},
        {"a.uu", "begin 644 x\n", atUnknown},
        {"a.xx", "begin 644 x\n", atUnknown},
        {"a.exe", "begin 644 x\n", atUnknown},
        {"a.tar", "begin 644 x\n", atTar},
        {"small.uue", "12345", atNone},
        {"prog.uue", QByteArray("MZ\x90\x00\x03\x00\x00", 7), atExe},
        {"zip.uue", QByteArray("PK\x03\x04\x14\x00\x00", 7), atZip},
        {"gz.enc", QByteArray("\x1f\x8b\x08\x00\x00\x00", 6), atGZip},
        {"noext", "begin 644 x\n", atUnknown},
    };
    for (const Case &c : cases) {
        const QString p = dir.path() + u'/' + QLatin1String(c.name);
        writeAll(p, c.content);
        EXPECT_EQ(detectArcType(p), c.expected) << c.name;
    }
    // A file that cannot be read is judged by its extension alone, so a missing ".uue" still reads
    // as atUUE.
    EXPECT_EQ(detectArcType(dir.path() + QStringLiteral("/missing.uue")), atUUE);
}

// splitOutputName turns the raw name from a "begin" line into folders and a file. Either slash
// separates parts. Drive letters, leading separators and empty or "." parts are dropped, so
// "C:\dir\a.zip" gives "dir" and "a.zip", and "a//./b" gives "a" and "b". Any ".." part is
// rejected, as are a trailing separator, an empty name, a bare drive and a NUL.
TEST(UuCodec, OutputNames)
{
    struct Case
    {
        // A std::string keeps the embedded NUL of the last case, which a C string would cut short.
        std::string name;
        bool ok;
        const char *folders;
        const char *file;
    } cases[] = {
        {"a.zip", true, "", "a.zip"},
        {"dir/sub/a.zip", true, "dir/sub", "a.zip"},
        {"C:\\dir\\a.zip", true, "dir", "a.zip"},
        {"C:a.zip", true, "", "a.zip"},
        {"/etc/passwd", true, "etc", "passwd"},
        {"\\\\server\\share\\x", true, "server/share", "x"},
        {"a//./b", true, "a", "b"},
        {"with blank.zip", true, "", "with blank.zip"},
        {"../x", false, "", ""},
        {"a/../../x", false, "", ""},
        {"a\\..\\b", false, "", ""},
        {"..", false, "", ""},
        {".", false, "", ""},
        {"a/", false, "", ""},
        {"", false, "", ""},
        {"C:", false, "", ""},
        {std::string("a\0b", 3), false, "", ""},
    };
    for (const Case &c : cases) {
        QStringList folders;
        QString file;
        EXPECT_EQ(splitOutputName(c.name, &folders, &file), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(folders.join(u'/'), QLatin1String(c.folders)) << c.name;
            EXPECT_EQ(file, QLatin1String(c.file)) << c.name;
        }
    }
    QStringList folders;
    QString file;
    // Bytes that are not valid UTF-8 are read as code page 437, and valid UTF-8 is read as UTF-8.
    // Both spellings here must give the same file name.
    ASSERT_TRUE(splitOutputName("\x81"
                                "ber.zip",
                                &folders, &file)); // code page 437
    EXPECT_EQ(file, QStringLiteral(u"\u00fcber.zip"));
    ASSERT_TRUE(splitOutputName("\xc3\xbc"
                                "ber.zip",
                                &folders, &file)); // UTF-8
    EXPECT_EQ(file, QStringLiteral(u"\u00fcber.zip"));
}

// Each test gets its own temporary folder. out() ends in "/", which is the form ExtractDir reports
// back.
class UuDecodeTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.path() + u'/' + name; }
    QString out() const { return dir.path() + QStringLiteral("/out/"); }

    // Decodes text written to name; returns the success flag and fills errors.
    bool decode(const QByteArray &text, std::vector<int> *codes = nullptr,
                const QString &name = QStringLiteral("in.uue"), TUUDecode *use = nullptr)
    {
        // The input is rewritten on every call. A decoder passed in keeps its settings and
        // handlers across calls, which lets a test configure it first and decode several times.
        writeAll(path(name), text);
        TUUDecode local;
        TUUDecode &dec = use ? *use : local;
        dec.setArchiveFile(path(name));
        dec.setExtractDir(out());
        // The recorder is attached before Extract, so every error from this run is kept. The codes
        // are copied out only when the caller asks for them.
        const auto errors = recordErrors(dec);
        const bool ok = dec.Extract();
        if (codes)
            *codes = codesOf(*errors);
        return ok;
    }

    // Encodes data stored under src/<name>, so that name is the one the "begin" line carries and
    // the decode writes to out()+name.
    QByteArray ourText(const QByteArray &data, TCompressMethod method, bool table,
                       const QString &name = QStringLiteral("data.bin"))
    {
        writeAll(path(QStringLiteral("src/") + name), data);
        TUUEncode enc;
        enc.setCompressMethod(method);
        enc.setWriteTableToFile(table);
        QString used;
        EXPECT_TRUE(
            enc.Encode(path(QStringLiteral("src/") + name), path(QStringLiteral("t.enc")), &used));
        // Reads back the file the encoder reports in "used" rather than assuming "t.enc".
        return readAll(used);
    }
};

TEST_F(UuDecodeTest, Defaults)
{
    TUUDecode dec;
    EXPECT_EQ(dec.MaxHeaderLines(), 100);
    EXPECT_EQ(dec.NextVolumeName(), nvChangeExt);
    EXPECT_FALSE(dec.VolumeLongFilenames());
    EXPECT_EQ(dec.VolumeStartNum(), 0);
    EXPECT_EQ(dec.ProgressNotify(), TProgressNotify::Ten);
    EXPECT_EQ(dec.CpuType(), cptAuto);
    // 42 is read back as 10, so the start number is held at 10 at most.
    dec.setVolumeStartNum(42);
    EXPECT_EQ(dec.VolumeStartNum(), 10);
    dec.setExtractDir(QStringLiteral("/x/y"));
    // A trailing "/" is added to the extract folder when it is missing.
    EXPECT_EQ(dec.ExtractDir(), QStringLiteral("/x/y/"));
    dec.setCpuType(cpt80486);
    // The CPU type goes back to cptAuto even though this Extract fails for lack of a file.
    dec.Extract(); // fails (no file), but the decode resets the CPU type
    EXPECT_EQ(dec.CpuType(), cptAuto);
}

// Random data of many sizes through both maps, with and without the table.
TEST_F(UuDecodeTest, RoundTrips)
{
    // The sizes sit on both sides of 45 (one full data line) and its multiples 90 and 135, and on
    // both sides of 4096 and 32768.
    const int sizes[] = {0,  1,  2,   3,    4,    44,    45,    46,    89,
                         90, 91, 135, 1000, 4097, 32768, 32769, 100003};
    // The seed grows with each case, so every case gets different data and a failure can still be
    // repeated.
    unsigned seed = 1;
    for (const TCompressMethod method : {cmUUEncode, cmXXEncode}) {
        for (const bool table : {false, true}) {
            for (const int size : sizes) {
                // Short UU text without a table is covered by the next test, and the 25200 check
                // below is for XX only.
                if (method == cmUUEncode && !table && size < 45)
                    continue;
                SCOPED_TRACE(testing::Message()
                             << method << " table " << table << " size " << size);
                const QByteArray data = randomBytes(size, seed++);
                std::vector<int> codes;
                // Every case writes the same out/data.bin, so each read checks only this case's
                // decode.
                const bool ok = decode(ourText(data, method, table), &codes);
                EXPECT_TRUE(ok);
                EXPECT_EQ(readAll(out() + QStringLiteral("data.bin")), data);
                // XX text without a table shorter than a full line reports the unknown length
                // character, and goes on with the XX map.
                if (method == cmXXEncode && !table && size < 45)
                    EXPECT_EQ(codes, std::vector<int>{25200});
                else
                    EXPECT_TRUE(codes.empty());
            }
        }
    }
}

// UU text of a file shorter than one full line has no "M" line; without a table it is still UU
// text, whether our encoder or sharutils wrote it.
TEST_F(UuDecodeTest, ShortUuTextWithoutTableDecodesToItsBytes)
{
    // All four sizes are below 45, so none of these texts has a full "M" line.
    for (const int size : {0, 1, 5, 44}) {
        SCOPED_TRACE(size);
        const QByteArray data = randomBytes(size, 70 + size);
        std::vector<int> codes;
        EXPECT_TRUE(decode(ourText(data, cmUUEncode, false), &codes));
        EXPECT_TRUE(codes.empty());
        EXPECT_EQ(readAll(out() + QStringLiteral("data.bin")), data);

        // sharutils' uuencode writes the text to stdout and puts the second argument into the
        // "begin" line, so that name is what the decode writes.
        writeAll(path(QStringLiteral("small.bin")), data);
        QByteArray text;
        ASSERT_EQ(run(QStringLiteral("uuencode"),
                      {path(QStringLiteral("small.bin")), QStringLiteral("gnu-small.bin")}, &text),
                  0)
            << "uuencode (sharutils) is needed";
        EXPECT_TRUE(decode(text, &codes, QStringLiteral("gnu.uue")));
        EXPECT_TRUE(codes.empty());
        EXPECT_EQ(readAll(out() + QStringLiteral("gnu-small.bin")), data);
    }
}

TEST_F(UuDecodeTest, TextOfSharutilsAndPython)
{
    const QByteArray data = randomBytes(5000, 99);
    writeAll(path(QStringLiteral("orig.bin")), data);
    QByteArray text;
    ASSERT_EQ(run(QStringLiteral("uuencode"),
                  {path(QStringLiteral("orig.bin")), QStringLiteral("from-uuencode.bin")}, &text),
              0)
        << "uuencode (sharutils) is needed";
    std::vector<int> codes;
    EXPECT_TRUE(decode(text, &codes, QStringLiteral("gnu.uue")));
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(readAll(out() + QStringLiteral("from-uuencode.bin")), data);

    // Python writes blanks for the value 0 (backtick=False) and LF line ends.
    const QString script =
        QStringLiteral("import binascii,sys\n"
                       "d=open(sys.argv[1],'rb').read()\n"
                       "o=b'some mail header\\n\\nbegin 644 from-python.bin\\n'\n"
                       "for i in range(0,len(d),45): o+=binascii.b2a_uu(d[i:i+45])\n"
                       "o+=b' \\nend\\n'\n"
                       "sys.stdout.buffer.write(o)\n");
    // The script encodes the file 45 bytes at a time with binascii.b2a_uu, adds a mail header
    // before "begin" and ends with a blank line, then "end".
    ASSERT_EQ(run(QStringLiteral("python3"),
                  {QStringLiteral("-c"), script, path(QStringLiteral("orig.bin"))}, &text),
              0);
    // Checks that the text really holds blanks, since otherwise the decode would not exercise
    // them.
    EXPECT_TRUE(text.contains(' '));
    EXPECT_TRUE(decode(text, &codes, QStringLiteral("py.uue")));
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(readAll(out() + QStringLiteral("from-python.bin")), data);
}

// XX text from an encoder written independently here (Python), with and without a table.
TEST_F(UuDecodeTest, TextOfAnIndependentXxEncoder)
{
    // 3001 bytes make 66 full lines (2970 bytes) and a last line of 31, so the padding to a
    // multiple of three is exercised.
    const QByteArray data = randomBytes(3001, 5);
    writeAll(path(QStringLiteral("orig.bin")), data);
    // The script writes the length character as m[len(c)] and each padded group of three bytes as
    // four 6-bit values, ending with "+", the zero-length line. With "t" it first writes a "table"
    // line and the map in two halves of 32 characters.
    const QString script = QStringLiteral(
        "import sys\n"
        "m='+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz'\n"
        "d=open(sys.argv[1],'rb').read()\n"
        "o='table\\n'+m[:32]+'\\n'+m[32:]+'\\n' if sys.argv[2]=='t' else ''\n"
        "o+='begin 644 xx.bin\\n'\n"
        "for i in range(0,len(d),45):\n"
        "  c=d[i:i+45]; p=c+bytes((3-len(c)%3)%3); o+=m[len(c)]\n"
        "  for j in range(0,len(p),3):\n"
        "    n=p[j]<<16|p[j+1]<<8|p[j+2]; o+=''.join(m[(n>>s)&63] for s in (18,12,6,0))\n"
        "  o+='\\n'\n"
        "o+='+\\nend\\n'\n"
        "sys.stdout.write(o)\n");
    for (const char *mode : {"t", "n"}) {
        SCOPED_TRACE(mode);
        QByteArray text;
        ASSERT_EQ(run(QStringLiteral("python3"),
                      {QStringLiteral("-c"), script, path(QStringLiteral("orig.bin")),
                       QLatin1String(mode)},
                      &text),
                  0);
        std::vector<int> codes;
        EXPECT_TRUE(decode(text, &codes));
        EXPECT_TRUE(codes.empty());
        EXPECT_EQ(readAll(out() + QStringLiteral("xx.bin")), data);
        // Removed so the second mode's file can only come from its own decode.
        QFile::remove(out() + QStringLiteral("xx.bin"));
    }
}

TEST_F(UuDecodeTest, HeaderScanLimit)
{
    // The 58 bytes give one full 45-byte line and one of 13.
    const QByteArray body =
        ourText("0123456789012345678901234567890123456789012345678901234567", cmUUEncode, false);
    // Drops the encoder's lines before "begin", so only the filler lines count toward the limit.
    const QByteArray tail = body.mid(body.indexOf("begin 644"));
    struct Case
    {
        int fillerLines;
        int max;
        bool found;
    } cases[] = {{99, 100, true}, {100, 100, false}, {3, 3, false}, {2, 3, true}, {0, 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fillerLines);
        QByteArray text;
        for (int i = 0; i < c.fillerLines; ++i)
            text += "filler\r\n";
        text += tail;
        TUUDecode dec;
        dec.setMaxHeaderLines(c.max);
        // Removed before each case, so the exists check below reflects only this case.
        QFile::remove(out() + QStringLiteral("data.bin"));
        EXPECT_EQ(decode(text, nullptr, QStringLiteral("in.uue"), &dec), c.found);
        EXPECT_EQ(QFile::exists(out() + QStringLiteral("data.bin")), c.found);
    }
    // A long line counts once for every 80 characters, and "begin " in its middle is no line.
    QByteArray text = QByteArray(160, 'x') + "begin 644 wrong\r\n" + tail;
    TUUDecode dec;
    dec.setMaxHeaderLines(3);
    EXPECT_FALSE(decode(text, nullptr, QStringLiteral("in.uue"), &dec));
    dec.setMaxHeaderLines(4);
    EXPECT_TRUE(decode(text, nullptr, QStringLiteral("in.uue"), &dec));
    EXPECT_FALSE(QFile::exists(out() + QStringLiteral("wrong")));
}

TEST_F(UuDecodeTest, SizeTableAndCharmapLines)
{
    const QByteArray data = randomBytes(100, 77);
    QByteArray uuText = ourText(data, cmUUEncode, false);
    const QByteArray tail = uuText.mid(uuText.indexOf("begin 644"));
    // "size" with a number is read and ignored; with text, the decode stops.
    EXPECT_TRUE(decode("size 100\r\n" + tail));
    // A "size" line with text stops the decode. The begin name is changed so that data.bin left by
    // the first decode cannot hide the outcome.
    EXPECT_FALSE(decode("size lots\r\n" + QByteArray(tail).replace("data.bin", "other.bin")));
    EXPECT_FALSE(QFile::exists(out() + QStringLiteral("other.bin")));

    // A charmap gives the map; a reversed XX map written by hand.
    const QByteArray xx = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    QByteArray reversed = xx;
    std::reverse(reversed.begin(), reversed.end());
    // The "charmap" line gives the map for this file, here the XX map reversed.
    QByteArray text = "charmap " + reversed + "\r\nbegin 644 mapped.bin\r\n";
    const QByteArray small = "Hi!";
    // Encode "Hi!" with the reversed map by hand.
    const unsigned char b0 = 'H', b1 = 'i', b2 = '!';
    // Splits the three bytes into four 6-bit values, high bits first.
    const int v[4] = {b0 >> 2, ((b0 & 3) << 4) | (b1 >> 4), ((b1 & 15) << 2) | (b2 >> 6), b2 & 63};
    // The map's entry for 3 serves as the length character of a three-byte line.
    text += reversed[3];
    for (int x : v)
        text += reversed[x];
    text += "\r\n";
    // The entry for 0 makes a zero-length line, which ends the data before "end".
    text += reversed[0];
    text += "\r\nend\r\n";
    std::vector<int> codes;
    EXPECT_TRUE(decode(text, &codes));
    EXPECT_TRUE(codes.empty()); // with a map given there is no detection
    EXPECT_EQ(readAll(out() + QStringLiteral("mapped.bin")), small);
}

// ".uu" and ".xx" are atUnknown and a leading executable header is atExe, so all three are refused
// with 25142 before any data is read.
TEST_F(UuDecodeTest, ArchiveTypeAndStartErrors)
{
    std::vector<int> codes;
    EXPECT_FALSE(
        decode(ourText(randomBytes(50, 1), cmUUEncode, false), &codes, QStringLiteral("x.uu")));
    EXPECT_EQ(codes, std::vector<int>{25142});
    EXPECT_FALSE(
        decode(ourText(randomBytes(50, 1), cmUUEncode, false), &codes, QStringLiteral("x.xx")));
    EXPECT_EQ(codes, std::vector<int>{25142});
    EXPECT_FALSE(decode("MZ begin 644 x\r\n", &codes, QStringLiteral("prog.uue")));
    EXPECT_EQ(codes, std::vector<int>{25142});

    TUUDecode dec;
    const auto errors = recordErrors(dec);
    EXPECT_FALSE(dec.Extract());
    // Without an archive file Extract fails with 25143.
    EXPECT_EQ(codesOf(*errors), std::vector<int>{25143});
    dec.setArchiveFile(path(QStringLiteral("missing.uue")));
    EXPECT_FALSE(dec.Extract());
    EXPECT_EQ(codesOf(*errors), (std::vector<int>{25143, 25135}));
    // A missing archive adds 25135, and the error names the file without its folder.
    EXPECT_EQ(errors->back().fn, QStringLiteral("missing.uue"));
}

// When no extract folder is set, Extract sets it to the archive's folder with a trailing "/" and
// writes there.
TEST_F(UuDecodeTest, ExtractDirDefaultsToTheArchivesFolder)
{
    const QByteArray text =
        ourText(randomBytes(60, 4), cmUUEncode, false, QStringLiteral("here.bin"));
    writeAll(path(QStringLiteral("sub/in.uue")), text);
    TUUDecode dec;
    dec.setArchiveFile(path(QStringLiteral("sub/in.uue")));
    EXPECT_TRUE(dec.Extract());
    EXPECT_EQ(dec.ExtractDir(), path(QStringLiteral("sub/")));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("sub/here.bin"))));
}

TEST_F(UuDecodeTest, ExistingOutputAndEvents)
{
    const QByteArray data = randomBytes(90, 6);
    const QByteArray text = ourText(data, cmUUEncode, false);
    writeAll(out() + QStringLiteral("data.bin"), "old");
    TUUDecode dec;
    QStringList events;
    dec.OnActivate = [&](TUUDecode *) { events << QStringLiteral("activate"); };
    // The handler receives the full output path and the archive's modification time. Setting
    // accept to false stops the decode before OnBegin, so data.bin keeps "old" and only the
    // activate and deactivate events surround "exists".
    dec.OnFileExists = [&](TUUDecode *, const QString &fn, const QDateTime &date, bool &accept) {
        EXPECT_EQ(fn, out() + QStringLiteral("data.bin"));
        EXPECT_EQ(date, QFileInfo(path(QStringLiteral("in.uue"))).lastModified());
        events << QStringLiteral("exists");
        accept = false;
    };
    dec.OnBegin = [&](TUUDecode *, const QString &, int, bool &) {
        events << QStringLiteral("begin");
    };
    dec.OnProgress = [&](TUUDecode *, const QString &, int p) {
        if (p == 100)
            events << QStringLiteral("100");
    };
    dec.OnEnd = [&](TUUDecode *, const QString &, bool ok) {
        events << (ok ? QStringLiteral("end ok") : QStringLiteral("end failed"));
    };
    dec.OnDeactivate = [&](TUUDecode *) { events << QStringLiteral("deactivate"); };
    EXPECT_FALSE(decode(text, nullptr, QStringLiteral("in.uue"), &dec));
    EXPECT_EQ(readAll(out() + QStringLiteral("data.bin")), "old");
    EXPECT_EQ(events, (QStringList{QStringLiteral("activate"), QStringLiteral("exists"),
                                   QStringLiteral("deactivate")}));

    events.clear();
    // With no handler the file is overwritten, and the events run activate, begin, progress 100,
    // end and deactivate in that order.
    dec.OnFileExists = nullptr; // without a handler an existing file is overwritten
    EXPECT_TRUE(decode(text, nullptr, QStringLiteral("in.uue"), &dec));
    EXPECT_EQ(readAll(out() + QStringLiteral("data.bin")), data);
    EXPECT_EQ(events, (QStringList{QStringLiteral("activate"), QStringLiteral("begin"),
                                   QStringLiteral("100"), QStringLiteral("end ok"),
                                   QStringLiteral("deactivate")}));
}

TEST_F(UuDecodeTest, VolumesWithBothNamings)
{
    // 225 bytes make exactly five full data lines.
    const QByteArray data = randomBytes(45 * 5, 31);
    const QList<QByteArray> lines = ourText(data, cmUUEncode, false).split('\n');
    // lines: banner, empty, begin, 5 data lines, "`", end, count.
    const QByteArray head = lines.mid(0, 5).join('\n') + '\n';
    const QByteArray middle =
        "part 1\r\nbegin 644 data.bin\r\n" + lines.mid(5, 2).join('\n') + '\n';
    const QByteArray last = "part 2\r\n\r\nbegin 644 data.bin\r\n" + lines.mid(7).join('\n');

    // nvChangeFilename, starting after volume 2.
    writeAll(path(QStringLiteral("vol/data.uue")), head);
    writeAll(path(QStringLiteral("vol/dat3.uue")), middle);
    writeAll(path(QStringLiteral("vol/dat4.uue")), last);
    TUUDecode dec;
    dec.setNextVolumeName(nvChangeFilename);
    // With start number 2 the first further volume is number 3. nvChangeFilename turns "data" into
    // "dat3" and then "dat4".
    dec.setVolumeStartNum(2);
    dec.setArchiveFile(path(QStringLiteral("vol/data.uue")));
    dec.setExtractDir(out());
    auto errors = recordErrors(dec);
    EXPECT_TRUE(dec.Extract());
    EXPECT_TRUE(errors->empty());
    EXPECT_EQ(readAll(out() + QStringLiteral("data.bin")), data);

    // A missing volume without a handler: 25132; with a handler that names it: decoded.
    QFile::remove(out() + QStringLiteral("data.bin"));
    QFile::rename(path(QStringLiteral("vol/dat4.uue")), path(QStringLiteral("elsewhere.txt")));
    errors->clear();
    EXPECT_FALSE(dec.Extract());
    EXPECT_EQ(codesOf(*errors), std::vector<int>{25132});
    // The error names the missing volume without its folder.
    EXPECT_EQ(errors->at(0).fn, QStringLiteral("dat4.uue"));

    errors->clear();
    QStringList asked;
    // The handler receives the folder, the expected name and the volume number "4". Answering with
    // dat3, the volume already read, makes the decoder ask again for the same number. The second
    // answer gives a folder without a trailing "/", which is still joined correctly.
    dec.OnNextVolume = [&](TUUDecode *, QString &folder, QString &fn, const QString &id,
                           bool &cancel) {
        asked << folder + fn + u' ' + id;
        if (asked.size() == 1) {
            fn = QStringLiteral("dat3.uue"); // the previous volume: asked again
        } else {
            folder = dir.path(); // without the trailing "/"
            fn = QStringLiteral("elsewhere.txt");
        }
        (void)cancel;
    };
    EXPECT_TRUE(dec.Extract());
    EXPECT_TRUE(errors->empty());
    EXPECT_EQ(readAll(out() + QStringLiteral("data.bin")), data);
    EXPECT_EQ(asked, (QStringList{path(QStringLiteral("vol/dat4.uue 4")),
                                  path(QStringLiteral("vol/dat3.uue 4"))}));

    // Cancelling stops without success: 25128.
    dec.OnNextVolume = [&](TUUDecode *, QString &, QString &, const QString &, bool &cancel) {
        cancel = true;
    };
    errors->clear();
    EXPECT_FALSE(dec.Extract());
    EXPECT_EQ(codesOf(*errors), std::vector<int>{25128});
}

TEST_F(UuDecodeTest, DataBeforeBeginInAFurtherVolume)
{
    // 135 bytes make three full lines. The first file ends after one data line, and "v.en1"
    // continues without a "begin" line.
    const QByteArray data = randomBytes(45 * 3, 32);
    const QList<QByteArray> lines = ourText(data, cmUUEncode, false).split('\n');
    writeAll(path(QStringLiteral("v.enc")), lines.mid(0, 4).join('\n') + '\n');
    writeAll(path(QStringLiteral("v.en1")), "part 1\r\n" + lines.mid(4).join('\n'));
    TUUDecode dec;
    dec.setArchiveFile(path(QStringLiteral("v.enc")));
    dec.setExtractDir(out());
    const auto errors = recordErrors(dec);
    // Data lines with no "begin" in a further volume give 25140, and the decode still succeeds
    // with the whole file.
    EXPECT_TRUE(dec.Extract());
    ASSERT_EQ(codesOf(*errors), std::vector<int>{25140});
    EXPECT_EQ(
        errors->at(0).msg,
        QStringLiteral("Line found before 'BEGIN': line starting with 77 found before \"begin\""));
    // The volume in the error is the further volume's number, "1", matching "v.en1".
    EXPECT_EQ(errors->at(0).volume, QStringLiteral("1"));
    EXPECT_EQ(readAll(out() + QStringLiteral("data.bin")), data);
}

TEST_F(UuDecodeTest, LoneLineEndsEndTheFile)
{
    const QByteArray data = randomBytes(45 * 3, 33);
    QByteArray text = ourText(data, cmUUEncode, false);
    // A line of only CR LF in the data ends this file's data: the next volume is missing.
    const int first = text.indexOf("\r\nM", text.indexOf("begin")) + 2;
    const int second = text.indexOf("\r\nM", first) + 2;
    text.insert(second, "\r\n");
    std::vector<int> codes;
    EXPECT_FALSE(decode(text, &codes));
    // The blank line ends the data, so the decoder looks for a next volume. None exists, which
    // gives 25132.
    EXPECT_EQ(codes, std::vector<int>{25132});
    EXPECT_FALSE(QFileInfo::exists(out() + QStringLiteral("data.bin"))); // nothing partial
}

// A decode that fails, however, leaves an existing file as it was and nothing beside it; only a
// complete decode replaces it.
TEST_F(UuDecodeTest, OnlyACompleteDecodeReplacesTheFile)
{
    // 20000 bytes make a text of many lines. Each way of cutting it fails at a different point:
    // mid-data, before "end", or right after "begin".
    const QByteArray old = randomBytes(20000, 40);
    const QByteArray data = randomBytes(20000, 41);
    const QByteArray text = ourText(data, cmUUEncode, false);
    const struct
    {
        const char *what;
        QByteArray text;
    } failures[] = {
        {"cut short", text.left(585)},
        {"cut before end", text.left(text.lastIndexOf("end"))},
        {"no data at all", text.left(text.indexOf("\r\nM") + 2)},
    };
    QDir().mkpath(out());
    for (const auto &f : failures) {
        SCOPED_TRACE(f.what);
        writeAll(out() + QStringLiteral("data.bin"), old);
        EXPECT_FALSE(decode(f.text));
        EXPECT_EQ(readAll(out() + QStringLiteral("data.bin")), old);
        // Only data.bin may be listed, so a failed decode leaves no partial or temporary file
        // beside it.
        EXPECT_EQ(QDir(out()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("data.bin")});
    }
    // The full text then replaces the old file, and still nothing else is left in the folder.
    EXPECT_TRUE(decode(text));
    EXPECT_EQ(readAll(out() + QStringLiteral("data.bin")), data);
    EXPECT_EQ(QDir(out()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("data.bin")});
}

TEST_F(UuDecodeTest, AbortFlagStopsAtTheNextLine)
{
    const QByteArray text = ourText(randomBytes(45 * 10, 34), cmUUEncode, false);
    writeAll(path(QStringLiteral("in.uue")), text);
    TUUDecode dec;
    dec.setArchiveFile(path(QStringLiteral("in.uue")));
    dec.setExtractDir(out());
    // The flag is set before Extract starts, so the decode stops at its first line check with
    // 25128 and data.bin reads empty.
    std::atomic<bool> abort{true};
    const auto errors = recordErrors(dec);
    EXPECT_FALSE(dec.Extract(&abort));
    EXPECT_EQ(codesOf(*errors), std::vector<int>{25128});
    EXPECT_EQ(readAll(out() + QStringLiteral("data.bin")), QByteArray());
}

// Hostile input ends in an error or a correct file inside ExtractDir, never anything else.
TEST_F(UuDecodeTest, HostileInput)
{
    // 47 bytes make one full line of 45 and one line of 2.
    const QByteArray data = randomBytes(47, 35);
    const QByteArray good = ourText(data, cmUUEncode, false);
    // The data lines start at the first "M" line, so each case supplies its own "begin" line.
    const QByteArray dataLines = good.mid(good.indexOf("\r\nM") + 2);
    auto withName = [&](const QByteArray &name) -> QByteArray {
        return "begin 644 " + name + "\r\n" + dataLines;
    };

    struct Case
    {
        const char *what;
        QByteArray text;
        bool ok;
        std::vector<int> codes;
        const char *expectFile; // below ExtractDir, with data
    } cases[] = {
        {"dot-dot name", withName("../escape.bin"), false, {25143}, nullptr},
        {"dot-dot inside", withName("a/../../escape.bin"), false, {25143}, nullptr},
        {"backslash dot-dot", withName("..\\escape.bin"), false, {25143}, nullptr},
        {"absolute name", withName("/tmp/abs.bin"), true, {}, "tmp/abs.bin"},
        {"drive name", withName("C:\\Windows\\drv.bin"), true, {}, "Windows/drv.bin"},
        {"folder only", withName("dir/"), false, {25143}, nullptr},
        {"empty name", "begin 644\r\n" + dataLines, false, {25143}, nullptr},
        {"nul in name", withName(QByteArray("a\0b", 3)), false, {25143}, nullptr},
        {"very long name", withName(QByteArray(5000, 'n')), false, {25143}, nullptr},
        {"huge length characters",
         "begin 644 huge.bin\r\nM" + QByteArray(60, 'A') + "\r\n_ABCD\r\n_" + QByteArray(200, 'A') +
             "\r\nend\r\n",
         true,
         {},
         nullptr},
        {"no line ends",
         "begin 644 noeol.bin\r\nM" + QByteArray(5000, 'A'),
         false,
         {25132},
         nullptr},
        {"garbage", "begin 644 garbage.bin\r\n" + randomBytes(20000, 36), false, {}, nullptr},
        {"only a begin line", "begin 644 empty.bin", false, {25132}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> codes;
        const bool ok = decode(c.text, &codes);
        EXPECT_EQ(ok, c.ok);
        // Random bytes can raise different codes, so for "garbage" only the failed result is
        // checked.
        if (!c.codes.empty() || std::string(c.what) != "garbage") {
            EXPECT_EQ(codes, c.codes);
        }
        if (c.expectFile) {
            EXPECT_EQ(readAll(out() + QLatin1String(c.expectFile)), data);
        }
    }
    // Nothing may appear in the test folder, in its parent or at the absolute path, since absolute
    // names are placed under the extract folder.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("escape.bin"))));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/../escape.bin")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/abs.bin")));
    // The largest length character gives 63 bytes, whatever the length of its line.
    EXPECT_EQ(readAll(out() + QStringLiteral("huge.bin")).size(), 45 + 63 * 2);
}

// Text whose "begin" line names the encoded file itself, decoded into its own folder: the text
// is kept, not truncated.
TEST_F(UuDecodeTest, NeverWritesOverTheEncodedFile)
{
    // With no extract folder set, the output folder is the archive's own, so "self.uue" would be
    // the archive itself. The decode is refused with 25135 and the text stays byte for byte.
    const QByteArray data = randomBytes(60, 39);
    const QByteArray good = ourText(data, cmUUEncode, false);
    const QByteArray text = "begin 644 self.uue\r\n" + good.mid(good.indexOf("\r\nM") + 2);
    writeAll(path(QStringLiteral("self.uue")), text);
    TUUDecode dec;
    dec.setArchiveFile(path(QStringLiteral("self.uue")));
    const auto errors = recordErrors(dec);
    EXPECT_FALSE(dec.Extract());
    EXPECT_EQ(codesOf(*errors), std::vector<int>{25135});
    EXPECT_EQ(readAll(path(QStringLiteral("self.uue"))), text);
}

// The "begin" line is read whole, so names longer than a header piece survive.
TEST_F(UuDecodeTest, LongNamesSurvive)
{
    // A 166-character name with blanks must reach the output whole.
    const QString name = QString(150, u'n') + QStringLiteral(" with blanks.bin");
    const QByteArray data = randomBytes(60, 38);
    std::vector<int> codes;
    EXPECT_TRUE(decode(ourText(data, cmUUEncode, false, name), &codes));
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(readAll(out() + name), data);
}

// A link inside ExtractDir is never followed: neither as a folder nor as the file.
TEST_F(UuDecodeTest, LinksInsideExtractDirAreNotFollowed)
{
    const QByteArray data = randomBytes(50, 37);
    const QByteArray good = ourText(data, cmUUEncode, false);
    const QByteArray dataLines = good.mid(good.indexOf("\r\nM") + 2);
    QDir().mkpath(out());
    QDir().mkpath(path(QStringLiteral("outside")));
    writeAll(path(QStringLiteral("outside/target.bin")), "keep");
    // "linkdir" points to a folder outside the extract folder, "linkfile.bin" points to a file
    // there, and "fifo.bin" is a named pipe. Each of the four output names is refused with 25135.
    ASSERT_EQ(::symlink(QFile::encodeName(path(QStringLiteral("outside"))).constData(),
                        QFile::encodeName(out() + QStringLiteral("linkdir")).constData()),
              0);
    ASSERT_EQ(::symlink(QFile::encodeName(path(QStringLiteral("outside/target.bin"))).constData(),
                        QFile::encodeName(out() + QStringLiteral("linkfile.bin")).constData()),
              0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(out() + QStringLiteral("fifo.bin")).constData(), 0600), 0);
    for (const char *name : {"linkdir/target.bin", "linkdir/new.bin", "linkfile.bin", "fifo.bin"}) {
        SCOPED_TRACE(name);
        std::vector<int> codes;
        EXPECT_FALSE(decode("begin 644 " + QByteArray(name) + "\r\n" + dataLines, &codes));
        EXPECT_EQ(codes, std::vector<int>{25135});
    }
    // The outside file keeps "keep", and no new file is made through the folder link.
    EXPECT_EQ(readAll(path(QStringLiteral("outside/target.bin"))), "keep");
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("outside/new.bin"))));
}

} // namespace
