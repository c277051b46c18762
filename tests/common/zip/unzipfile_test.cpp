// SPDX-License-Identifier: GPL-3.0-or-later
// TUnzipFile: loading, Run's codes, the member iteration, and the boxes it shows for the library.
#include "common/unzipfile.h"

#include "platform/messagebox.h"
#include "platform/threads.h"
#include "tests/support/testinstall.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using hb::platform::MessageBoxAnswer;
using hb::platform::MessageBoxRequest;
using hb::platform::MsgButton;
using hb::platform::MsgIcon;

namespace {

// Folder holding the built unzip library; each test that must load it passes this folder to the
// constructor, sometimes after an empty folder so the search has to move on.
const QString kLibraryFolder = QStringLiteral(HB_LIBRARY_FOLDER);

// Writes a small zip with Python's zipfile (names, comment, an encrypted member is not possible
// there, so the password case uses Info-ZIP).
QString makeZip(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    // The archive holds one.txt (1 byte) and then dir/two.txt (2 bytes), with the 11-character
    // comment "the comment"; the tests below rely on these numbers. The command runs through the
    // shell, so a failure only shows as a nonzero status that is reported without stopping the
    // test.
    const QByteArray cmd = "python3 -c \"import zipfile; z=zipfile.ZipFile('" +
                           QFile::encodeName(path) +
                           "','w'); z.writestr('one.txt','1'); z.writestr('dir/two.txt','22'); "
                           "z.comment=b'the comment'; z.close()\"";
    EXPECT_EQ(std::system(cmd.constData()), 0);
    return path;
}

void reportBoxesOnStderr()
{
    // Set inside the death tests' child processes: each box becomes a BOX[icon|text] line on
    // stderr for the exit regex to match, and the empty answer is the reply the library gets.
    hb::platform::setMessageBoxHandler([](const MessageBoxRequest &r) {
        std::fprintf(stderr, "BOX[%s|%s]\n", qPrintable(hb::platform::iconName(r.icon)),
                     qPrintable(r.text));
        return MessageBoxAnswer{};
    });
}

} // namespace

TEST(TUnzipFileDeathTest, MissingLibraryShowsWarningAndExits)
{
    QTemporaryDir empty;
    // Runs in a forked child because a missing library makes the constructor show a warning and
    // exit with status 1, which would otherwise end the test program.
    EXPECT_EXIT(
        {
            reportBoxesOnStderr();
            TUnzipFile u({empty.path()});
        },
        ::testing::ExitedWithCode(1), "BOX\\[warning\\|Could not load HBUNZIP32.DLL!\\]");
}

TEST(TUnzipFileDeathTest, MissingEntryShowsWarningAndExits)
{
    QTemporaryDir dir;
    // The zlib file under the library's name loads, but it has no hbunzip function, so the failure
    // reported is the missing function rather than the missing library.
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(HB_ZLIB_FILE), dir.filePath(QStringLiteral("libhbunzip32.so"))));
    EXPECT_EXIT(
        {
            reportBoxesOnStderr();
            TUnzipFile u({dir.path()});
        },
        ::testing::ExitedWithCode(1), "BOX\\[warning\\|Could not load hbunzip function!\\]");
}

TEST(TUnzipFile, LooksInTheFoldersInOrderAndRunsTheCodes)
{
    QTemporaryDir empty, work;
    // The empty folder is searched first and holds nothing, so a working object here shows the
    // constructor goes on to the next folder in the list.
    TUnzipFile u({empty.path(), kLibraryFolder});
    u.lpszZipFile = makeZip(work);
    // Codes outside the accepted set, here 0 and 10, make Run return false.
    EXPECT_FALSE(u.Run(0));
    EXPECT_FALSE(u.Run(10));
    // Run(1) puts the number of members in count: 2 for makeZip's archive.
    ASSERT_TRUE(u.Run(1));
    EXPECT_EQ(u.count, 2);
    QStringList names;
    for (int i = 0; i < 2; ++i) {
        // Each Run(2) steps to the next member in stored order, and memberInfo gives a block of
        // 310 bytes for every member.
        ASSERT_TRUE(u.Run(2));
        names << u.memberName();
        EXPECT_EQ(u.memberInfo().size(), 310);
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("one.txt"), QStringLiteral("dir/two.txt")}));
    // After the loop the current member is dir/two.txt, whose content "22" is 2 bytes.
    EXPECT_EQ(u.memberSize(), 2u);
    // Run(5) puts the comment's length in count (11 for "the comment"), and Run(6) then returns
    // the comment text itself.
    ASSERT_TRUE(u.Run(5));
    EXPECT_EQ(u.count, 11);
    ASSERT_TRUE(u.Run(6));
    EXPECT_EQ(u.lpszReturnString, QStringLiteral("the comment"));

    u.Options = TUnzipFile::TestFlag | TUnzipFile::RecurseFlag | TUnzipFile::QuietFlag;
    QStringList items;
    // Only the final report for each member, at 100 percent, is kept; cutting the first nine
    // characters leaves the member name, and returning false lets the run go on.
    u.OnMinorCallback = [&](const QString &item, int percent) {
        if (percent == 100)
            items << item.mid(9);
        return false;
    };
    // With TestFlag, Run(8) checks the members without extracting them, and return code 0 means
    // both passed; sorting makes the comparison ignore the order of the reports.
    EXPECT_TRUE(u.Run(8));
    EXPECT_EQ(u.returnCode(), 0);
    items.sort();
    EXPECT_EQ(items, (QStringList{QStringLiteral("dir/two.txt"), QStringLiteral("one.txt")}));
}

TEST(TUnzipFile, AnswerZeroShowsTheBoxWithTheTitleTheHandlerSet)
{
    QTemporaryDir work;
    std::vector<MessageBoxRequest> shown;
    hb::platform::setMessageBoxHandler([&](const MessageBoxRequest &r) {
        shown.push_back(r);
        return MessageBoxAnswer{};
    });
    TUnzipFile u({kLibraryFolder});
    u.lpszZipFile = work.filePath(QStringLiteral("missing.zip"));
    // The handler sets a caption on every message except number 13 and returns 0, which lets the
    // library's box reach the platform handler.
    u.OnMessageCallback = [](int number, int, qint64, qint64, QString &, QString &title, int &) {
        if (number != 13)
            title = QStringLiteral("Orvanta Zip Test");
        return 0;
    };
    // A missing archive makes Run(1) fail with code 18, and exactly one box is shown, with the
    // handler's caption, the library's text and the error icon.
    EXPECT_FALSE(u.Run(1));
    EXPECT_EQ(u.returnCode(), 18);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Orvanta Zip Test"));
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("ZIPCORE: file not found: ")));
    EXPECT_EQ(shown[0].icon, MsgIcon::Error);

    // A handler that answers 1 shows nothing.
    shown.clear();
    // Returning 1 means the handler has taken the message, so no box is shown.
    u.OnMessageCallback = [](int, int, qint64, qint64, QString &, QString &, int &) { return 1; };
    EXPECT_FALSE(u.Run(1));
    EXPECT_TRUE(shown.empty());
    // The handler captures the local vector by reference, so the default handler is restored
    // before that vector goes away.
    hb::platform::setMessageBoxHandler({});
}

TEST(TUnzipFile, PasswordBoxAnswersTheLibrary)
{
    QTemporaryDir work;
    QFile f(work.filePath(QStringLiteral("s.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("secret\n");
    f.close();
    // The zip tool writes s.txt encrypted with the password "right", so this test needs that tool
    // on the path.
    const QByteArray cmd =
        "cd '" + QFile::encodeName(work.path()) + "' && zip -q -P right enc.zip s.txt";
    ASSERT_EQ(std::system(cmd.constData()), 0);
    std::vector<MessageBoxRequest> shown;
    // The library asks for the password through a box with a password text field; answering Ok
    // with "right" lets it decrypt s.txt.
    hb::platform::setMessageBoxHandler([&](const MessageBoxRequest &r) {
        shown.push_back(r);
        MessageBoxAnswer a;
        a.button = MsgButton::Ok;
        a.text = QStringLiteral("right");
        return a;
    });
    TUnzipFile u({kLibraryFolder});
    u.lpszZipFile = work.filePath(QStringLiteral("enc.zip"));
    u.lpszDestination = work.filePath(QStringLiteral("out"));
    u.Options = TUnzipFile::QuietFlag;
    // Without TestFlag, Run(8) extracts into lpszDestination; the return code is printed if the
    // run fails.
    EXPECT_TRUE(u.Run(8)) << u.returnCode();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].hasTextField);
    EXPECT_TRUE(shown[0].textIsPassword);
    QFile out(work.filePath(QStringLiteral("out/s.txt")));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // The content matches only if the password from the box reached the library.
    EXPECT_EQ(out.readAll(), QByteArray("secret\n"));
    hb::platform::setMessageBoxHandler({});
}

TEST(TUnzipFile, ACancelledPauseGateStopsTheOperation)
{
    QTemporaryDir work;
    hb::platform::PauseGate gate;
    // The gate is cancelled before Run, so Run(8) stops and fails with return code 9.
    gate.cancel();
    TUnzipFile u({kLibraryFolder});
    u.lpszZipFile = makeZip(work);
    u.Options = TUnzipFile::TestFlag | TUnzipFile::RecurseFlag | TUnzipFile::QuietFlag;
    u.pauseGate = &gate;
    EXPECT_FALSE(u.Run(8));
    EXPECT_EQ(u.returnCode(), 9);
}

// The child side of the next test: a copy of this program constructs TUnzipFile the way every
// program does (its own folder, then the parent) and counts the members of a zip.
int childMain(const char *zip)
{
    // A default-constructed object searches the program's own folder and then its parent; if
    // neither holds the library, the constructor exits with status 1 before the next line runs.
    TUnzipFile u;
    u.lpszZipFile = QString::fromLocal8Bit(zip);
    // The child returns 0 only for makeZip's two members and 3 otherwise, so an exit status of 1
    // can only come from the failed load.
    return u.Run(1) && u.count == 2 ? 0 : 3;
}

TEST(TUnzipFile, ProgramsFindTheLibraryInTheirFolderOrItsParentOnly)
{
    hb::test::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    QTemporaryDir work;
    const QString zip = makeZip(work);
    // /proc/self/exe resolves to this test program, which is copied and started again in child
    // mode.
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    // In the engine folder: the library is found in the parent (the installation folder).
    const QString engineCopy = sandbox.engineFolder() + QStringLiteral("unzipfile_child");
    ASSERT_TRUE(QFile::copy(self, engineCopy));
    // The copy gets the test program's permissions so that it can be started.
    QFile::setPermissions(engineCopy, QFile::permissions(self));
    auto run = hb::test::runProgram(sandbox, engineCopy, {QStringLiteral("--child"), zip});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();

    // Two levels below: neither its folder nor its parent holds the library.
    const QString deepFolder = sandbox.engineFolder() + QStringLiteral("a/b/");
    ASSERT_TRUE(QDir().mkpath(deepFolder));
    ASSERT_TRUE(QFile::copy(self, deepFolder + QStringLiteral("unzipfile_child")));
    QFile::setPermissions(deepFolder + QStringLiteral("unzipfile_child"), QFile::permissions(self));
    // HB_MESSAGEBOX_LOG names a file that receives each box the child shows, so the parent can
    // read the warning after the child exits with status 1.
    const QString log = work.filePath(QStringLiteral("boxes.log"));
    run = hb::test::runProgram(sandbox, deepFolder + QStringLiteral("unzipfile_child"),
                               {QStringLiteral("--child"), zip},
                               {QStringLiteral("HB_MESSAGEBOX_LOG=") + log});
    EXPECT_EQ(run.exitCode, 1);
    const auto boxes = hb::test::readMessageBoxLog(log);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].value(QStringLiteral("text")).toString(),
              QStringLiteral("Could not load HBUNZIP32.DLL!"));
    EXPECT_EQ(boxes[0].value(QStringLiteral("icon")).toString(), QStringLiteral("warning"));
}

int main(int argc, char **argv)
{
    // Exactly "--child <zip>" runs the child side instead of the test suite, before InitGoogleTest
    // sees the arguments.
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return childMain(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
