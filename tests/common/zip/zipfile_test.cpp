// SPDX-License-Identifier: GPL-3.0-or-later
// TZipFile: loading, Run's codes and properties, callbacks, and the boxes it shows for the library.
#include "common/zipfile.h"

#include "common/unzipfile.h"
#include "platform/messagebox.h"
#include "platform/threads.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

using hb::platform::MessageBoxAnswer;
using hb::platform::MessageBoxRequest;

namespace {

// Folder holding the built zip and unzip libraries; both TZipFile and the TUnzipFile used to
// inspect results load from it.
const QString kLibraryFolder = QStringLiteral(HB_LIBRARY_FOLDER);

void reportBoxesOnStderr()
{
    // Used only inside the death tests' child processes: each box becomes a BOX[icon|text] line on
    // stderr for the exit regex to match.
    hb::platform::setMessageBoxHandler([](const MessageBoxRequest &r) {
        std::fprintf(stderr, "BOX[%s|%s]\n", qPrintable(hb::platform::iconName(r.icon)),
                     qPrintable(r.text));
        return MessageBoxAnswer{};
    });
}

void writeFile(const QString &path, const QByteArray &data)
{
    // Missing parent folders are created first, so nested paths such as src/sub/b.txt can be
    // written in one call.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed open ends only this helper; the failure is still recorded against the calling test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QStringList members(const QString &zip)
{
    // Reads the member names in stored order through TUnzipFile. An archive that cannot be counted
    // gives an empty list, and any member whose step fails is left out.
    TUnzipFile u({kLibraryFolder});
    u.lpszZipFile = zip;
    QStringList names;
    if (!u.Run(HB_OP_COUNT))
        return names;
    for (qint64 i = 0; i < u.count; ++i)
        if (u.Run(HB_OP_NEXT_MEMBER))
            names << u.memberName();
    return names;
}

} // namespace

TEST(TZipFileDeathTest, MissingLibraryShowsWarningAndExits)
{
    QTemporaryDir empty;
    // Runs in a forked child because a missing library makes the constructor show a warning and
    // exit with status 1.
    EXPECT_EXIT(
        {
            reportBoxesOnStderr();
            TZipFile z({empty.path()});
        },
        ::testing::ExitedWithCode(1), "BOX\\[warning\\|Could not load HBZIP32.DLL!\\]");
}

TEST(TZipFileDeathTest, MissingEntryShowsWarningAndExits)
{
    QTemporaryDir dir;
    // The zlib file under the library's name loads, but it has no hbzip function, so the failure
    // reported is the missing function.
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(HB_ZLIB_FILE), dir.filePath(QStringLiteral("libhbzip32.so"))));
    EXPECT_EXIT(
        {
            reportBoxesOnStderr();
            TZipFile z({dir.path()});
        },
        ::testing::ExitedWithCode(1), "BOX\\[warning\\|Could not load hbzip function!\\]");
}

TEST(TZipFile, RunsTheCodesWithItsProperties)
{
    QTemporaryDir empty, work;
    writeFile(work.filePath(QStringLiteral("src/a.txt")), "alpha");
    writeFile(work.filePath(QStringLiteral("src/sub/b.txt")), "beta");
    // The first folder is empty, so a working object shows the search goes on to the library
    // folder.
    TZipFile z({empty.path(), kLibraryFolder});
    z.lpszZipFile = work.filePath(QStringLiteral("t.zip"));
    z.lpszItemList =
        QLatin1Char('"') + work.filePath(QStringLiteral("src")) + QStringLiteral("/*.*\"");
    // Codes outside the accepted set, here 0 and 10, make Run return false.
    EXPECT_FALSE(z.Run(0));
    EXPECT_FALSE(z.Run(10));
    z.Options = TZipFile::RecurseFlag;
    z.wZipSubOptions = TZipFile::ZSO_RELATIVEPATH;
    z.ZipFormats = TZipFile::QuietFlag | TZipFile::EncryptFlag;
    z.lpszEncryptCode = QStringLiteral("pw");
    QStringList items;
    QList<int> overall;
    // The minor callback gets one text per item, such as "Adding:  sub/b.txt" with two blanks; the
    // major callback gets the overall percent, whose last value must be 100.
    z.OnMinorCallback = [&](const QString &text, int) {
        items << text;
        return false;
    };
    z.OnMajorCallback = [&](const QString &, int percent) {
        overall << percent;
        return false;
    };
    ASSERT_TRUE(z.Run(4)) << z.returnCode();
    EXPECT_EQ(z.returnCode(), 0);
    EXPECT_TRUE(items.contains(QStringLiteral("Adding:  sub/b.txt")));
    EXPECT_EQ(overall.last(), 100);
    QStringList names = members(z.lpszZipFile);
    // With RecurseFlag the sub/ folder gets its own entry next to the two files.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("a.txt"), QStringLiteral("sub/"),
                                  QStringLiteral("sub/b.txt")}));
    // Comment, then delete.
    z.Options = TZipFile::AddCommentFlag;
    // With AddCommentFlag and no items, Run(3) only writes lpszComment; the non-ASCII text checks
    // that the comment keeps its characters through both libraries.
    z.lpszItemList.clear();
    z.lpszComment = QStringLiteral("Kommentar äöü");
    ASSERT_TRUE(z.Run(3));
    TUnzipFile u({kLibraryFolder});
    u.lpszZipFile = z.lpszZipFile;
    // Read in the same order as in the unzip tests: the size first, then the text.
    ASSERT_TRUE(u.Run(HB_OP_COMMENT_SIZE));
    ASSERT_TRUE(u.Run(HB_OP_COMMENT));
    EXPECT_EQ(u.lpszReturnString, QStringLiteral("Kommentar äöü"));
    z.Options = 0;
    z.lpszItemList = QStringLiteral("\"sub/b.txt\"");
    // Run(2) with the quoted name removes that member only; the sub/ folder entry stays.
    ASSERT_TRUE(z.Run(2));
    names = members(z.lpszZipFile);
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("a.txt"), QStringLiteral("sub/")}));
}

// Exact items go through both components byte for byte; an item holding a zero byte, which
// would end it early, is refused before the library is called.
TEST(TZipFile, ExactItemsReachBothLibraries)
{
    QTemporaryDir work;
    // The names are built as raw bytes, so they reach both libraries exactly as the file system
    // holds them.
    const QByteArray src = QFile::encodeName(work.filePath(QStringLiteral("src/")));
    writeFile(QFile::decodeName(src + "*"), "star");
    writeFile(QFile::decodeName(src + "a.txt"), "a");
    writeFile(QFile::decodeName(src + "q\"uote"), "q");
    TZipFile z({kLibraryFolder});
    z.lpszZipFile = work.filePath(QStringLiteral("e.zip"));
    z.wZipSubOptions = TZipFile::ZSO_RELATIVEPATH;
    // "*" and the name with a quote are exact names, not patterns: a.txt, which "*" would match as
    // a pattern, is not added.
    z.exactItems = {TZipItem::name(src + "*"), TZipItem::name(src + "q\"uote")};
    ASSERT_TRUE(z.Run(HB_OP_ADD)) << z.returnCode();
    EXPECT_EQ(members(z.lpszZipFile),
              (QStringList{QStringLiteral("*"), QStringLiteral("q\"uote")}));

    TUnzipFile u({kLibraryFolder});
    u.lpszZipFile = z.lpszZipFile;
    u.lpszDestination = work.filePath(QStringLiteral("out"));
    u.exactItems = {TZipItem::name("*")};
    ASSERT_TRUE(u.Run(HB_OP_EXTRACT)) << u.returnCode();
    // Extracting the exact name "*" writes only the file called "*".
    EXPECT_EQ(QDir(u.lpszDestination).entryList(QDir::Files), QStringList{QStringLiteral("*")});

    z.exactItems = {TZipItem::name("*")};
    ASSERT_TRUE(z.Run(HB_OP_DELETE)) << z.returnCode();
    EXPECT_EQ(members(z.lpszZipFile), QStringList{QStringLiteral("q\"uote")});

    const QByteArray before = [&] {
        QFile f(z.lpszZipFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // The 8 bytes have a zero after q"uote; the library would read only the part before it, so Run
    // refuses with HB_ZE_PARMS.
    z.exactItems = {TZipItem::name(QByteArray("q\"uote\0*", 8))};
    EXPECT_FALSE(z.Run(HB_OP_DELETE));
    EXPECT_EQ(z.returnCode(), HB_ZE_PARMS);
    u.exactItems = {TZipItem::name(QByteArray("x\0q", 3))};
    EXPECT_FALSE(u.Run(HB_OP_EXTRACT));
    EXPECT_EQ(u.returnCode(), HB_ZE_PARMS);
    QFile after(z.lpszZipFile);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // Identical bytes show that neither refused call touched the archive.
    EXPECT_EQ(after.readAll(), before);
}

TEST(TZipFile, ShowsTheLibrarysBoxWithTheTitleTheHandlerSet)
{
    QTemporaryDir work;
    TZipFile z({kLibraryFolder});
    z.lpszZipFile = work.filePath(QStringLiteral("missing.zip"));
    z.lpszItemList = QStringLiteral("\"x\"");
    QList<MessageBoxRequest> shown;
    hb::platform::setMessageBoxHandler([&](const MessageBoxRequest &r) {
        shown << r;
        return MessageBoxAnswer{};
    });
    // The handler sets a caption on every message except HB_MSG_ITEM and returns 0, so the
    // library's box is shown with that caption.
    z.OnMessageCallback = [](int number, int, qint64, qint64, QString &text, QString &title,
                             int &) {
        if (number != HB_MSG_ITEM) {
            title = QStringLiteral("Orvanta Zip");
            text.remove(0, 8); // the engines strip "ZIPCORE:" this way
        }
        return 0;
    };
    // Run(3) on an archive that does not exist fails with HB_ZE_NAME; after the handler cuts 8
    // characters, the text starts with a blank.
    EXPECT_FALSE(z.Run(3));
    EXPECT_EQ(z.returnCode(), HB_ZE_NAME);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Orvanta Zip"));
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral(" cannot open the zip file")))
        << qPrintable(shown[0].text);
    hb::platform::setMessageBoxHandler({});
}

TEST(TZipFile, ACancelledPauseGateStopsTheOperation)
{
    QTemporaryDir work;
    writeFile(work.filePath(QStringLiteral("src/a.txt")), QByteArray(300000, 'a'));
    hb::platform::PauseGate gate;
    gate.cancel();
    TZipFile z({kLibraryFolder});
    z.pauseGate = &gate;
    z.lpszZipFile = work.filePath(QStringLiteral("p.zip"));
    z.lpszItemList =
        QLatin1Char('"') + work.filePath(QStringLiteral("src/a.txt")) + QLatin1Char('"');
    // The gate is cancelled before Run, so adding the 300000-byte file fails with HB_ZE_ABORT, and
    // no partial zip file is left behind.
    EXPECT_FALSE(z.Run(4));
    EXPECT_EQ(z.returnCode(), HB_ZE_ABORT);
    EXPECT_FALSE(QFile::exists(z.lpszZipFile));
}
