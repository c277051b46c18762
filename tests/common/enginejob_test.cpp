// SPDX-License-Identifier: GPL-3.0-or-later
// The list writer and the list reader against each other, layout by layout, over names that
// look like separators, wildcards, quotes and markers, and names that cannot stand on a line.
#include "common/enginejob.h"

#include <gtest/gtest.h>

using namespace hb::common;

namespace {

QByteArray b(const char *text)
{
    return QByteArray(text);
}
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Paths that must come back byte for byte: every one of them is a legal Linux file name.
const QList<PathBytes> kHostilePaths = {
    b("/d/10:00.log"),
    b("/d/x\" \"*.*"),
    b("/d/he said \"hi\".txt"),
    b("/d/back\\slash"),
    b("/d/ lead and trail "),
    b("/d/*"),
    b("/d/[a]"),
    b("/d/b?"),
    b("/d/$"),
    b("$x"),
    b("/d/\xff\xfe-latin1"),
    b("/d/\xc3\xbc-utf8"),
    b("/d/\xef\xbf\xbd"),
    b("/d/a/*.*"),
    b("/d/with/trailing/"),
};

// Entry names inside a zip, in the item-line forms.
const QStringList kHostileItems = {
    s("logs/10:00.txt"), s("notes:v2.txt"), s("*"),       s("x\" \"a.txt"), s("[a]"), s("b?"),
    s("dir\\name"),      s("*.*"),          s("a/b/*.*"), s("empty/"),      s("$x"),  s(" $"),
    s("\xc3\xbc"),
};

struct Unwritable
{
    QByteArray bytes; // as a path
    QString text;     // as an entry name
    QString readable; // as the box names it
};

const Unwritable kUnwritable[] = {
    {b("/d/a\nb"), s("a\nb"), s("/d/a\\nb")},
    {b("/d/a\rb"), s("a\rb"), s("/d/a\\rb")},
    {b("/d/tab\there"), s("tab\there"), s("/d/tab\\there")},
    {b("/d/esc\x1b"), s("esc\x1b"), s("/d/esc\\x1b")},
    {b("/d/del\x7f"), s("del\x7f"), s("/d/del\\x7f")},
    {b("/d/nel\xc2\x85"), s("nel\xc2\x85"), s("/d/nel\\x85")},
    {b("$"), s("$"), s("$")},
    {b(""), s(""), s("\"\"")},
};

} // namespace

TEST(EngineJob, EachLayoutIsWrittenAsTheEnginesReadIt)
{
    struct Case
    {
        const char *name;
        EngineJob job;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"compress", CompressJob{b("/o/a.zip"), {b("/t")}, {b("/f1"), b("/f2")}, {b("/x.txt")}},
         "/o/a.zip\r\n/t\r\n$\r\n/f1\r\n/f2\r\n$\r\n/x.txt\r\n$\r\n"},
        {"compress with empty sections", CompressJob{b("/o/a.zip"), {}, {}, {b("/x")}},
         "/o/a.zip\r\n$\r\n$\r\n/x\r\n$\r\n"},
        {"expand",
         ExtractJob{ExtractLayout::Expand,
                    {{b("/z/1.zip"), b("/dest"), {s("a/b.txt"), s("c/*.*")}},
                     {b("/z/2.zip"), b(""), {s("*.*")}}}},
         "/z/1.zip\r\n/dest\r\na/b.txt\r\nc/*.*\r\n$\r\n/z/2.zip\r\n\r\n*.*\r\n$\r\n"},
        {"expand of nothing", ExtractJob{ExtractLayout::Expand, {}}, "$\r\n"},
        {"install",
         ExtractJob{ExtractLayout::Install,
                    {{b("/z/app.zip"), b("/tmp/i"), {s("*.*"), s("bin/*.*"), s("logs/")}}}},
         "/z/app.zip\r\n/tmp/i\r\n*.*\r\nbin/*.*\r\nlogs/\r\n$\r\n"},
        {"view", ExtractJob{ExtractLayout::View, {{b("/z/a.zip"), b("/tmp/v"), {s("d/e.txt")}}}},
         "/z/a.zip\r\n/tmp/v\r\nd/e.txt\r\n"},
        {"test", TestJob{{b("/z/1.zip"), b("/z/2.zip")}}, "/z/1.zip\r\n/z/2.zip\r\n"},
    };
    for (const Case &c : cases) {
        const ListText text = writeList(c.job);
        EXPECT_EQ(text.bytes, c.bytes) << c.name;
        EXPECT_TRUE(text.leftOut.isEmpty()) << c.name;
        EXPECT_EQ(text.hasWork, std::string(c.name) != "expand of nothing") << c.name;
    }
}

TEST(EngineJob, CompressionJobsComeBackByteForByte)
{
    const CompressJob job{b("/o/\xff out.zip"), kHostilePaths.mid(0, 5), kHostilePaths.mid(5, 5),
                          kHostilePaths.mid(10)};
    const ListText text = writeList(job);
    ASSERT_TRUE(text.hasWork);
    ASSERT_TRUE(text.leftOut.isEmpty()) << text.leftOut.join(QLatin1Char('|')).toStdString();
    // Two jobs in one file are read one after the other; the second ends at the end of the file
    // without its last "$".
    ListReader list(text.bytes + text.bytes.chopped(3));
    CompressJob first, second, none;
    ASSERT_TRUE(readCompressJob(list, &first));
    ASSERT_TRUE(readCompressJob(list, &second));
    EXPECT_FALSE(readCompressJob(list, &none));
    EXPECT_EQ(first, job);
    EXPECT_EQ(second, job);
}

TEST(EngineJob, ExtractionGroupsComeBackForEveryLayout)
{
    const ExtractGroup hostile{b("/z/\xfe:1.zip"), b("/dest/ with \"quotes\""), kHostileItems};
    const ExtractGroup own{b("/z/2.zip"), b(""), {s("a.txt")}};
    struct Case
    {
        ExtractLayout layout;
        QList<ExtractGroup> groups;
    };
    const Case cases[] = {
        {ExtractLayout::Expand, {hostile, own}},
        {ExtractLayout::Install, {hostile}},
        {ExtractLayout::View, {own}},
        {ExtractLayout::View, {{b("/z/3.zip"), b("/v"), {s("x\" \"a.txt")}}}},
    };
    for (const Case &c : cases) {
        const ListText text = writeList(ExtractJob{c.layout, c.groups});
        ASSERT_TRUE(text.leftOut.isEmpty());
        ListReader list(text.bytes);
        QList<ExtractGroup> read;
        ExtractGroup group;
        while (readExtractGroup(list, &group))
            read << group;
        EXPECT_EQ(read, c.groups) << int(c.layout);
    }
}

TEST(EngineJob, TestListsComeBackByteForByte)
{
    const ListText text = writeList(TestJob{kHostilePaths});
    ListReader list(text.bytes);
    QList<PathBytes> read;
    PathBytes zip;
    while (readTestZip(list, &zip))
        read << zip;
    EXPECT_EQ(read, kHostilePaths);
}

TEST(EngineJob, TheReaderTakesLineFeedsAndAMissingLastLineEnd)
{
    ListReader list(b("$\n$\r\n/z/a.zip\n/d\na.txt\n$\n/z/b.zip\r\n/e\r\nb/*.*"));
    ExtractGroup group;
    ASSERT_TRUE(readExtractGroup(list, &group)); // lone "$" lines are skipped
    EXPECT_EQ(group, (ExtractGroup{b("/z/a.zip"), b("/d"), {s("a.txt")}}));
    ASSERT_TRUE(readExtractGroup(list, &group));
    EXPECT_EQ(group, (ExtractGroup{b("/z/b.zip"), b("/e"), {s("b/*.*")}}));
    EXPECT_FALSE(readExtractGroup(list, &group));
}

TEST(EngineJob, NamesThatCannotStandOnALineAreLeftOutAndNamed)
{
    for (const Unwritable &u : kUnwritable) {
        const std::string label = u.readable.toStdString();
        EXPECT_FALSE(isWritableName(u.bytes)) << label;
        EXPECT_FALSE(isWritableName(u.text)) << label;

        // A source among good ones: only it is left out.
        const ListText compress =
            writeList(CompressJob{b("/o/a.zip"), {b("/t")}, {u.bytes}, {b("/f")}});
        EXPECT_EQ(compress.bytes, b("/o/a.zip\r\n/t\r\n$\r\n$\r\n/f\r\n$\r\n")) << label;
        EXPECT_EQ(compress.leftOut, QStringList{u.readable}) << label;
        EXPECT_TRUE(compress.hasWork);

        // The only source: nothing is left to do.
        EXPECT_FALSE(writeList(CompressJob{b("/o/a.zip"), {}, {}, {u.bytes}}).hasWork) << label;

        // The target zip: the whole job is left out.
        const ListText noZip = writeList(CompressJob{u.bytes, {b("/t")}, {}, {b("/f")}});
        EXPECT_TRUE(noZip.bytes.isEmpty()) << label;
        EXPECT_FALSE(noZip.hasWork);
        EXPECT_EQ(noZip.leftOut, QStringList{u.readable});

        // An item: left out, the group keeps the rest; a group left with nothing is not written.
        const QString item = u.text;
        const ListText expand = writeList(ExtractJob{
            ExtractLayout::Expand,
            {{b("/z/1.zip"), b("/d"), {s("a.txt"), item}}, {b("/z/2.zip"), b("/d"), {item}}}});
        EXPECT_EQ(expand.bytes, b("/z/1.zip\r\n/d\r\na.txt\r\n$\r\n")) << label;
        EXPECT_EQ(expand.leftOut.size(), 2);

        // A view of that entry has nothing left to do.
        const ListText view =
            writeList(ExtractJob{ExtractLayout::View, {{b("/z/1.zip"), b("/d"), {item}}}});
        EXPECT_FALSE(view.hasWork) << label;
        EXPECT_TRUE(view.bytes.isEmpty()) << label;

        const ListText test = writeList(TestJob{{b("/z/1.zip"), u.bytes}});
        EXPECT_EQ(test.bytes, b("/z/1.zip\r\n")) << label;
        EXPECT_EQ(test.leftOut, QStringList{u.readable});
    }
}

TEST(EngineJob, AGroupWhoseZipOrDestinationCannotBeWrittenIsLeftOutWhole)
{
    const ListText text = writeList(ExtractJob{ExtractLayout::Expand,
                                               {{b("/z/a\n.zip"), b("/d"), {s("x")}},
                                                {b("/z/b.zip"), b("/d\tx"), {s("y")}},
                                                {b("/z/c.zip"), b("$"), {s("z")}}}});
    EXPECT_EQ(text.bytes, b("$\r\n")); // the expand list of nothing
    EXPECT_FALSE(text.hasWork);
    EXPECT_EQ(text.leftOut, (QStringList{s("/z/a\\n.zip"), s("/d\\tx"), s("$")}));
}

TEST(EngineJob, BoxesShowEveryNameReadably)
{
    const struct
    {
        QByteArray bytes;
        QString readable;
    } cases[] = {
        {b("plain \xc3\xbc.txt"), s("plain \xc3\xbc.txt")},
        {b("a\xff"
           "b"),
         s("a\\xffb")},
        {b("\xed\xa0\x80"), s("\\xed\\xa0\\x80")}, // an encoded surrogate is not UTF-8
        {b("\xef\xbf\xbd"), s("\xef\xbf\xbd")},    // U+FFFD itself is
        {b("cut \xc3"), s("cut \\xc3")},
        {b("bell\x07"), s("bell\\x07")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readableName(c.bytes), c.readable) << c.readable.toStdString();
    EXPECT_EQ(readableName(s("line\nbreak\xc2\x85")), s("line\\nbreak\\x85"));
    QString lone;
    lone += QChar(0xD800);
    EXPECT_FALSE(isWritableName(lone));
    EXPECT_TRUE(leftOutText({s("/d/a\\nb"), s("$")}).endsWith(s("\n\n/d/a\\nb\n$")));
}
