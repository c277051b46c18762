// SPDX-License-Identifier: GPL-3.0-or-later
// TUUEncode: the exact text, volumes, the OutFilename rule, events, errors, overlapping runs.
#include "uutesthelpers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

using namespace hb::packaging;
using namespace uutest;

namespace {

// Expected first two lines of every UUencode output: a banner line and a blank line, each ended by
// CR LF like the rest of the text.
const QByteArray kBanner = "UUencode 1.60 (Orvanta Harbel 98 for Linux)\r\n\r\n";

// Each test gets its own temporary folder, and every file a test reads or writes is named inside
// it through path().
class UuEncodeTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.path() + u'/' + name; }

    // Writes data to a source file, runs one encode and returns the text written. The output is
    // set as out.uue but read back as out.enc, because the encoder replaces the last extension
    // with .enc.
    QByteArray encode(const QByteArray &data, TCompressMethod method = cmUUEncode,
                      bool table = false, const QString &name = QStringLiteral("data.bin"))
    {
        writeAll(path(name), data);
        TUUEncode enc;
        enc.setCompressMethod(method);
        enc.setWriteTableToFile(table);
        enc.setArchiveFile(path(name));
        enc.setOutFilename(path(QStringLiteral("out.uue")));
        // EXPECT rather than ASSERT, since a fatal assertion cannot return from a function that
        // returns a value; a failed run then shows up as a wrong text.
        EXPECT_TRUE(enc.Encode());
        return readAll(path(QStringLiteral("out.enc")));
    }
};

TEST_F(UuEncodeTest, EmptySourceGivesOnlyTheFrame)
{
    // With no input bytes only the frame is written: the begin line with mode 644 and the bare
    // file name, the back-quote line that ends the data, end, and the byte count.
    EXPECT_EQ(encode({}, cmUUEncode, false, QStringLiteral("zero.bin")),
              kBanner + "begin 644 zero.bin\r\n`\r\nend\r\n0 bytes\r\n");
}

TEST_F(UuEncodeTest, FortyFiveBytesGiveOneFullLine)
{
    QByteArray data;
    for (int i = 0; i < 45; ++i)
        data.append(char(i));
    // One uuencoded line for 45 bytes is 61 characters: the length character plus 45 / 3 * 4 = 60
    // data characters.
    const QByteArray full = R"x(M``$"`P0%!@<("0H+#`T.#Q`1$A,4%187&!D:&QP='A\@(2(C)"4F)R@I*BLL)x";
    ASSERT_EQ(full.size(), 61);
    EXPECT_EQ(encode(data),
              kBanner + "begin 644 data.bin\r\n" + full + "\r\n`\r\nend\r\n45 bytes\r\n");
}

TEST_F(UuEncodeTest, FortySixBytesGiveAShortSecondLine)
{
    QByteArray data;
    for (int i = 0; i < 46; ++i)
        data.append(char(i));
    const QByteArray full = R"x(M``$"`P0%!@<("0H+#`T.#Q`1$A,4%187&!D:&QP='A\@(2(C)"4F)R@I*BLL)x";
    // The 46th byte spills into its own short line after the full 61-character line; the
    // terminator and trailer follow as in the 45-byte case.
    EXPECT_EQ(encode(data),
              kBanner + "begin 644 data.bin\r\n" + full + "\r\n!+0``\r\n`\r\nend\r\n46 bytes\r\n");
}

TEST_F(UuEncodeTest, XxWithTable)
{
    // XXencode writes its own banner, and with the table on, the 64-character alphabet as two
    // 32-character lines plus a blank line before begin. Three bytes give one data line, and the
    // terminator line is "+" instead of a back quote.
    const QByteArray text = encode(QByteArray("abc"), cmXXEncode, true);
    EXPECT_EQ(
        text,
        "XXencode 1.60 (Orvanta Harbel 98 for Linux)\r\n\r\n"
        "table\r\n+-0123456789ABCDEFGHIJKLMNOPQRST\r\nUVWXYZabcdefghijklmnopqrstuvwxyz\r\n\r\n"
        "begin 644 data.bin\r\n"
        "1MK7X\r\n+\r\nend\r\n3 bytes\r\n");
}

TEST_F(UuEncodeTest, UuTableLines)
{
    const QByteArray text = encode(QByteArray("x"), cmUUEncode, true);
    // Only the table block is checked, since the data line for one byte is not the point here.
    EXPECT_TRUE(text.contains("\r\ntable\r\n`!\"#$%&'()*+,-./0123456789:;<=>?\r\n"
                              "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_\r\n\r\nbegin 644 data.bin\r\n"));
}

TEST_F(UuEncodeTest, OutFilenameRule)
{
    struct Case
    {
        QString given, expected;
    } cases[] = {
        {QStringLiteral("/a.b/file.uue"), QStringLiteral("/a.b/file.enc")},
        {QStringLiteral("/out/file"), QStringLiteral("/out/file.enc")},
        {QStringLiteral("/out/file.tar.gz"), QStringLiteral("/out/file.tar.enc")},
        {QStringLiteral("file.ENC"), QStringLiteral("file.enc")},
    };
    // Each case sets the name, then sets an empty name. The second set must leave the rewritten
    // value alone. The last extension becomes .enc in lower case, a dot in a folder name is not an
    // extension, and a name without one gains .enc.
    for (const Case &c : cases) {
        TUUEncode enc;
        enc.setOutFilename(c.given);
        EXPECT_EQ(enc.OutFilename(), c.expected) << c.given.toStdString();
        enc.setOutFilename(QString());
        EXPECT_EQ(enc.OutFilename(), c.expected) << "an empty text keeps the value";
    }
}

TEST_F(UuEncodeTest, PropertyDefaultsAndRefusals)
{
    TUUEncode enc;
    EXPECT_EQ(enc.CompressMethod(), cmUUEncode);
    EXPECT_EQ(enc.KBytesPerVolume(), 0);
    EXPECT_FALSE(enc.WriteTableToFile());
    EXPECT_EQ(enc.ProgressNotify(), TProgressNotify::Ten);
    EXPECT_TRUE(enc.ArchiveFile().isEmpty());
    EXPECT_TRUE(enc.OutFilename().isEmpty());
    enc.setCompressMethod(cmXXEncode);
    // cmDeflated is not an encoding method, so the setter ignores it and the previous cmXXEncode
    // stays.
    enc.setCompressMethod(cmDeflated);
    EXPECT_EQ(enc.CompressMethod(), cmXXEncode);
}

// With KBytesPerVolume = 1 a volume holds 16 lines counted from 3: 13 data lines each.
TEST_F(UuEncodeTest, VolumesOfOneKByte)
{
    // 13 * 45 * 2 + 10 = 1180 bytes: two volumes' worth of full data lines and a 10-byte remainder
    // for a third.
    const QByteArray data = randomBytes(13 * 45 * 2 + 10, 7);
    writeAll(path(QStringLiteral("v.bin")), data);
    TUUEncode enc;
    enc.setKBytesPerVolume(1);
    enc.setArchiveFile(path(QStringLiteral("v.bin")));
    enc.setOutFilename(path(QStringLiteral("x")));
    ASSERT_TRUE(enc.Encode());

    const QList<QByteArray> first = readAll(path(QStringLiteral("x.enc"))).split('\n');
    const QList<QByteArray> second = readAll(path(QStringLiteral("x.en1"))).split('\n');
    const QList<QByteArray> third = readAll(path(QStringLiteral("x.en2"))).split('\n');
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("x.en3"))));
    // First volume: banner, blank, begin and 13 data lines make 16 lines, so first[15] is the last
    // full data line.
    ASSERT_EQ(first.size(), 16 + 1); // the text after the last line end is empty
    EXPECT_EQ(first[2], "begin 644 v.bin\r");
    EXPECT_TRUE(first[15].startsWith('M'));
    // Later volumes carry no banner: part line, begin and 13 data lines make 15.
    ASSERT_EQ(second.size(), 15 + 1);
    EXPECT_EQ(second[0], "part 1\r");
    EXPECT_EQ(second[1], "begin 644 v.bin\r");
    // Third volume: part 2, begin, the 10-byte line, the terminator, end, the total of 1180 bytes
    // and the count line. Every entry keeps its trailing CR because the split is on LF only.
    ASSERT_EQ(third.size(), 7 + 1);
    EXPECT_EQ(third[0], "part 2\r");
    EXPECT_EQ(third[1], "begin 644 v.bin\r");
    EXPECT_TRUE(third[2].startsWith('*')); // 10 bytes
    EXPECT_EQ(third[3], "`\r");
    EXPECT_EQ(third[4], "end\r");
    EXPECT_EQ(third[5], "1180 bytes\r");
    EXPECT_EQ(third[6], "encoded into 2 file(s)\r");

    // The volumes decode back.
    TUUDecode dec;
    // Decoding is started from the first volume alone; the decoder must find x.en1 and x.en2
    // itself to rebuild all 1180 bytes.
    dec.setArchiveFile(path(QStringLiteral("x.enc")));
    dec.setExtractDir(path(QStringLiteral("back")));
    const auto errors = recordErrors(dec);
    EXPECT_TRUE(dec.Extract());
    EXPECT_TRUE(errors->empty());
    EXPECT_EQ(readAll(path(QStringLiteral("back/v.bin"))), data);
}

// A volume that fills exactly with the last data line: the next volume is still made and holds
// the trailer, since the last line read carried data.
TEST_F(UuEncodeTest, VolumeFilledExactly)
{
    // 13 * 45 = 585 bytes fill the first volume's 13 data lines exactly.
    const QByteArray data = randomBytes(13 * 45, 8);
    writeAll(path(QStringLiteral("v.bin")), data);
    TUUEncode enc;
    enc.setKBytesPerVolume(1);
    enc.setArchiveFile(path(QStringLiteral("v.bin")));
    enc.setOutFilename(path(QStringLiteral("x.uue")));
    ASSERT_TRUE(enc.Encode());
    // The second volume holds only the part header and trailer. Its count line says 1 file(s)
    // where the three-volume run said 2, so the count is not the number of .enc/.enN files
    // written.
    EXPECT_EQ(readAll(path(QStringLiteral("x.en1"))),
              "part 1\r\nbegin 644 v.bin\r\n`\r\nend\r\n585 bytes\r\nencoded into 1 file(s)\r\n");
    TUUDecode dec;
    dec.setArchiveFile(path(QStringLiteral("x.enc")));
    dec.setExtractDir(path(QStringLiteral("back")));
    EXPECT_TRUE(dec.Extract());
    EXPECT_EQ(readAll(path(QStringLiteral("back/v.bin"))), data);
}

TEST_F(UuEncodeTest, EventsInOrderWithProgress)
{
    writeAll(path(QStringLiteral("p.bin")), randomBytes(100000, 3));
    TUUEncode enc;
    // At TwentyFive a 100000-byte source should report about four steps. The checks below allow 4
    // or 5 reports, rising, the first between 25 and 30 and the last exactly 100.
    enc.setProgressNotify(TProgressNotify::TwentyFive);
    enc.setArchiveFile(path(QStringLiteral("p.bin")));
    enc.setOutFilename(path(QStringLiteral("p.uue")));
    QStringList events;
    std::vector<int> percents;
    enc.OnActivate = [&](TUUEncode *s) {
        EXPECT_EQ(s, &enc);
        events << QStringLiteral("activate");
    };
    // OnBegin gets the output name, already rewritten to .enc, and its flag starts true; the same
    // flag lets a handler cancel the run.
    enc.OnBegin = [&](TUUEncode *, const QString &fn, int, bool &extract) {
        EXPECT_EQ(fn, path(QStringLiteral("p.enc")));
        EXPECT_TRUE(extract);
        events << QStringLiteral("begin");
    };
    enc.OnProgress = [&](TUUEncode *, const QString &, int p) { percents.push_back(p); };
    enc.OnEnd = [&](TUUEncode *, const QString &, bool ok) {
        events << (ok ? QStringLiteral("end ok") : QStringLiteral("end failed"));
    };
    enc.OnElaspedTime = [&](TUUEncode *, double t) {
        EXPECT_GE(t, 0.0);
        events << QStringLiteral("elapsed");
    };
    enc.OnDeactivate = [&](TUUEncode *) { events << QStringLiteral("deactivate"); };
    ASSERT_TRUE(enc.Encode());
    // OnEnd reports success before OnElaspedTime, and OnDeactivate always comes last.
    EXPECT_EQ(events, (QStringList{QStringLiteral("activate"), QStringLiteral("begin"),
                                   QStringLiteral("end ok"), QStringLiteral("elapsed"),
                                   QStringLiteral("deactivate")}));
    ASSERT_GE(percents.size(), 4u);
    EXPECT_LE(percents.size(), 5u);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);
    EXPECT_GE(percents.front(), 25);
    EXPECT_LT(percents.front(), 30);
}

TEST_F(UuEncodeTest, BeginCanSkipTheRun)
{
    writeAll(path(QStringLiteral("s.bin")), "abc");
    TUUEncode enc;
    enc.setArchiveFile(path(QStringLiteral("s.bin")));
    enc.setOutFilename(path(QStringLiteral("s.uue")));
    // Clearing the flag skips the work without being an error: Encode still returns true, but no
    // output file is created.
    enc.OnBegin = [](TUUEncode *, const QString &, int, bool &extract) { extract = false; };
    EXPECT_TRUE(enc.Encode());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("s.enc"))));
}

TEST_F(UuEncodeTest, ErrorsOfTheStart)
{
    TUUEncode enc;
    const auto errors = recordErrors(enc);
    // With no source set, the run fails with code 25143 and a single error.
    EXPECT_FALSE(enc.Encode());
    ASSERT_EQ(errors->size(), 1u);
    EXPECT_EQ(errors->at(0).code, 25143);
    EXPECT_EQ(errors->at(0).msg, QStringLiteral("Invalid file name"));

    // With a source but no output name the same code comes back, this time with "OutFile" as the
    // file field.
    enc.setArchiveFile(path(QStringLiteral("missing.bin")));
    EXPECT_FALSE(enc.Encode());
    ASSERT_EQ(errors->size(), 2u);
    EXPECT_EQ(errors->at(1).code, 25143);
    EXPECT_EQ(errors->at(1).fn, QStringLiteral("OutFile"));

    // Once both names are set the missing source is found: code 25135 names the bare file name.
    // OnEnd still fires, with false.
    enc.setOutFilename(path(QStringLiteral("sub/deeper/out.uue")));
    bool ended = false, endFlag = true;
    enc.OnEnd = [&](TUUEncode *, const QString &, bool ok) {
        ended = true;
        endFlag = ok;
    };
    EXPECT_FALSE(enc.Encode());
    ASSERT_EQ(errors->size(), 3u);
    EXPECT_EQ(errors->at(2).code, 25135);
    EXPECT_EQ(errors->at(2).fn, QStringLiteral("missing.bin"));
    EXPECT_EQ(errors->at(2).msg, QStringLiteral("Error opening file"));
    EXPECT_TRUE(ended);
    EXPECT_FALSE(endFlag);

    // The output's missing folders are made.
    writeAll(path(QStringLiteral("here.bin")), "x");
    // The same output path now succeeds, which shows the encoder creates the sub/deeper folders.
    enc.setArchiveFile(path(QStringLiteral("here.bin")));
    EXPECT_TRUE(enc.Encode());
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("sub/deeper/out.enc"))));
}

TEST_F(UuEncodeTest, NonWriteableOutput)
{
    writeAll(path(QStringLiteral("src.bin")), "hello");
    // name is the output before the .enc rule, makeFolder puts a folder where the output goes,
    // readOnly sets mode 0444 on an existing file, and answer is what OnNonWriteableArchive
    // replies. In every case the handler is asked exactly once.
    struct Case
    {
        const char *name;
        bool makeFolder;
        bool readOnly;
        bool answer;
        bool expectWritten;
    } cases[] = {
        {"ro.enc", false, true, false, false},
        {"ro2.enc", false, true, true, true},
        {".hidden.x", false, false, false, false}, // becomes ".hidden.enc", a dot name
        {"dir.enc", true, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // withEncExtension applies the same .enc rule, so the prepared file or folder sits at the
        // path the encoder writes.
        const QString out = withEncExtension(path(QLatin1String(c.name)));
        if (c.makeFolder) {
            QDir().mkpath(out);
        } else {
            writeAll(out, "old");
            if (c.readOnly)
                ::chmod(QFile::encodeName(out).constData(), 0444);
        }
        TUUEncode enc;
        enc.setArchiveFile(path(QStringLiteral("src.bin")));
        enc.setOutFilename(out);
        const auto errors = recordErrors(enc);
        int asked = 0;
        // The handler must get the already rewritten output path, and its write flag decides
        // whether the old file is replaced.
        enc.OnNonWriteableArchive = [&](TUUEncode *, const QString &file, bool &write) {
            EXPECT_EQ(file, out);
            ++asked;
            write = c.answer;
        };
        // A folder at the output path is not written even when the handler says yes.
        EXPECT_EQ(enc.Encode(), c.expectWritten);
        EXPECT_EQ(asked, 1);
        if (c.expectWritten) {
            EXPECT_TRUE(readAll(out).startsWith("UUencode"));
            // An accepted overwrite leaves the owner write bit set again on the file.
            EXPECT_TRUE(QFileInfo(out).permissions() & QFile::WriteOwner);
        } else {
            // Every refusal gives the single code 25115. A refused file keeps its old content.
            EXPECT_EQ(codesOf(*errors), std::vector<int>{25115});
            if (!c.makeFolder) {
                EXPECT_EQ(readAll(out), "old");
            }
        }
    }
}

// Encoding a file onto itself would destroy it: refused.
TEST_F(UuEncodeTest, NeverWritesOverTheSource)
{
    // same.uue becomes same.enc, which is the source itself.
    writeAll(path(QStringLiteral("same.enc")), "precious");
    TUUEncode enc;
    enc.setArchiveFile(path(QStringLiteral("same.enc")));
    enc.setOutFilename(path(QStringLiteral("same.uue")));
    const auto errors = recordErrors(enc);
    EXPECT_FALSE(enc.Encode());
    // Refused with the open-file code 25135 rather than through the non-writeable prompt, and the
    // source text is untouched.
    EXPECT_EQ(codesOf(*errors), std::vector<int>{25135});
    EXPECT_EQ(readAll(path(QStringLiteral("same.enc"))), "precious");
}

// Two runs of one instance at the same time each keep their own state.
TEST_F(UuEncodeTest, OverlappingRunsOfOneInstance)
{
    // The sizes differ and neither is a multiple of 45 (300000 leaves 30, 200001 leaves 21), so
    // each output ends with its own short line.
    const QByteArray a = randomBytes(300000, 11), b = randomBytes(200001, 12);
    writeAll(path(QStringLiteral("a.bin")), a);
    writeAll(path(QStringLiteral("b.bin")), b);
    TUUEncode enc;
    enc.setProgressNotify(TProgressNotify::Five);
    bool okA = false, okB = false;
    // Both threads use the overload that takes source and output directly on the same object, so
    // neither run relies on the shared ArchiveFile or OutFilename properties.
    std::thread ta(
        [&] { okA = enc.Encode(path(QStringLiteral("a.bin")), path(QStringLiteral("a.uue"))); });
    std::thread tb(
        [&] { okB = enc.Encode(path(QStringLiteral("b.bin")), path(QStringLiteral("b.uue"))); });
    ta.join();
    tb.join();
    ASSERT_TRUE(okA);
    ASSERT_TRUE(okB);
    // Both outputs decode into one back folder; their names differ, so neither overwrites the
    // other.
    for (const auto &[name, data] :
         {std::pair{QStringLiteral("a"), a}, std::pair{QStringLiteral("b"), b}}) {
        TUUDecode dec;
        dec.setArchiveFile(path(name + QStringLiteral(".enc")));
        dec.setExtractDir(path(QStringLiteral("back")));
        EXPECT_TRUE(dec.Extract());
        EXPECT_EQ(readAll(path(QStringLiteral("back/") + name + QStringLiteral(".bin"))), data);
    }
}

// sharutils' uudecode accepts the text, and Python's binascii reads each data line.
TEST_F(UuEncodeTest, OtherDecodersAcceptTheText)
{
    const QByteArray data = randomBytes(4000, 21);
    // Encoding runs before the skip check, so the encoder is still exercised where uudecode is
    // missing.
    const QByteArray text = encode(data);
    const QString enc = path(QStringLiteral("out.enc"));
    const QString viaUudecode = path(QStringLiteral("via-uudecode.bin"));
    if (QStandardPaths::findExecutable(QStringLiteral("uudecode")).isEmpty())
        GTEST_SKIP() << "uudecode (sharutils) is not installed";
    EXPECT_EQ(run(QStringLiteral("uudecode"), {QStringLiteral("-o"), viaUudecode, enc}), 0);
    EXPECT_EQ(readAll(viaUudecode), data);

    // The script splits on CR LF and decodes every line between begin and end. This includes the
    // back-quote terminator, which binascii.a2b_uu turns into no bytes, so the result must equal
    // the source exactly.
    const QString script = QStringLiteral("import binascii,sys\n"
                                          "out=b''\n"
                                          "lines=open(sys.argv[1],'rb').read().split(b'\\r\\n')\n"
                                          "i=lines.index(b'begin 644 data.bin')+1\n"
                                          "while lines[i]!=b'end':\n"
                                          "    out+=binascii.a2b_uu(lines[i]); i+=1\n"
                                          "open(sys.argv[2],'wb').write(out)\n");
    const QString viaPython = path(QStringLiteral("via-python.bin"));
    // python3 is assumed to be on the path here; only uudecode is checked before use.
    EXPECT_EQ(run(QStringLiteral("python3"), {QStringLiteral("-c"), script, enc, viaPython}), 0);
    EXPECT_EQ(readAll(viaPython), data);
}

} // namespace
