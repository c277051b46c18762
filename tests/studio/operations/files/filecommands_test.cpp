// SPDX-License-Identifier: GPL-3.0-or-later
// The File menu's commands on whole zip files, without windows: opening several files through
// the file dialog, the messages with no zip file selected, clone, copy and move with what they
// read into the Zip Neighborhood afterwards (by path, whatever the selection is by then), and the
// comment read and written through the main window's components.
#include "studio/core/neighborhood.h"
#include "studio/operations/files/filecommands.h"
#include "studio/operations/files/zipcomments.h"
#include "tests/studio/core/ziptestdata.h"
#include "tests/studio/operations/opstest.h"
#include "tests/support/coreapplication.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace hb::studio;
using namespace hb::studio::test;
using hb::platform::MsgButton;

namespace {

// Returns the reader library folder fixed at build time through HB_ROOT_DIR; SetUp gives it to the
// tree, and each ZipCommentEditor below is built with it.
QString lib()
{
    return QStringLiteral(HB_ROOT_DIR);
}

// Gives the file's whole contents, or an empty array when it cannot be opened, so a missing file
// compares unequal to a written one instead of stopping the test here.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets a fresh temporary folder and a FakeContext whose tree reads zip files through the
// library folder; the helpers build zips in that folder, run commands until the tree settles, and
// read back what the tree shows.
class FileCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The trailing slash lets file names be appended directly, as in m_root + "a.zip".
        m_root = m_dir.path() + u'/';
        f.tree.setReaderLibraryFolders({lib()});
    }
    // Stops whatever the tree still has running at the end of every test, before the fixture's
    // members are destroyed.
    void TearDown() override { f.tree.stopTasks(); }

    // A failed build is only recorded with EXPECT, and the path is still returned, so the test
    // goes on and fails at its own checks.
    QString zip(const QString &name, const std::vector<ZipItem> &items)
    {
        const QString path = m_root + name;
        EXPECT_TRUE(makeZip(path, items));
        return path;
    }
    // Waits for the tree to settle after the command starts, so the checks that follow see what
    // its tasks read or closed; the result of settle is not checked here.
    void run(FileCommands &commands, Command c)
    {
        commands.start(c, f);
        settle(f.tree);
    }
    // Gives an empty list when the path is not found as an open zip, so a zip the tree no longer
    // holds compares as empty.
    QStringList rootNames(const QString &path)
    {
        const FolderRecord *folder = f.tree.FindFolder(path, rootFolderPath());
        return folder ? folder->names() : QStringList();
    }

    QTemporaryDir m_dir;
    QString m_root;
    FakeContext f;
};

TEST_F(FileCommandsTest, OpenTakesEveryFileTheDialogReturns)
{
    const QString a = zip(QStringLiteral("a.zip"), {{QStringLiteral("x.txt"), 5}});
    QDir().mkpath(m_root + QStringLiteral("sub"));
    const QString b = zip(QStringLiteral("sub/b.zip"), {{QStringLiteral("y.txt"), 5}});
    FileCommands commands;
    {
        // The answers are used in order: the first dialog returns b then a, and the second returns
        // nothing, as a cancelled dialog would.
        DialogAnswers dialogs({{b, a}, {}});
        run(commands, Command::OpenFile);
        ASSERT_EQ(dialogs.requests.size(), 1u);
        const auto &r = dialogs.requests[0];
        EXPECT_EQ(r.kind, hb::platform::FileDialogKind::OpenFiles);
        EXPECT_EQ(r.caption, QStringLiteral("Zip Archive to Open:"));
        EXPECT_EQ(r.filters.size(), 4);
        // The zips open in the order the dialog returned them, b before a, whatever their folders.
        EXPECT_EQ(f.tree.openZips(), (QStringList{b, a}));
        // The next dialog starts in the folder of the first file chosen.
        run(commands, Command::OpenFile);
        ASSERT_EQ(dialogs.requests.size(), 2u);
        EXPECT_EQ(dialogs.requests[1].folder, m_root + QStringLiteral("sub/"));
    }
    // While all linked files are read, "Open File..." does nothing.
    Node *folder = f.tree.addFavoriteFolder(QStringLiteral("F"));
    f.tree.addLink(folder, zip(QStringLiteral("c.zip"), {{QStringLiteral("z.txt"), 5}}));
    f.tree.OpenAllLinkedFiles(f.tree.favoritesRoot());
    ASSERT_TRUE(f.tree.readingAllLinks());
    DialogAnswers none({{a}});
    commands.start(Command::OpenFile, f);
    EXPECT_TRUE(none.requests.empty());
    settle(f.tree);
}

TEST_F(FileCommandsTest, WithoutAZipFileSelected)
{
    // A null caption means the command must show no message at all, which is the case for
    // CloseFile.
    struct Case
    {
        Command command;
        const char *caption;
        const char *text;
    } cases[] = {
        {Command::RefreshFile, "Refresh Error", "Please select a zip file to refresh."},
        {Command::CloneFile, "Clone Error", "Please select a zip file to clone."},
        {Command::CopyFile, "Copy Error", "Please select a zip file to copy."},
        {Command::MoveFile, "Move Error", "Please select a zip file to move."},
        {Command::ZipComment, "Comments Error",
         "Please select a zip file to enter/update comments."},
        {Command::CloseFile, nullptr, nullptr},
    };
    FileCommands commands;
    ZipCommentEditor editor({lib()});
    bool shown = false;
    CommentCommand comment(editor, [&] { shown = true; });
    // None of the three nodes is a zip or lies inside one, so every command meets the same "no zip
    // file selected" case.
    for (Node *node : {f.tree.desktop(), f.tree.myZipFiles(), f.tree.favoritesRoot()}) {
        f.tree.select(node);
        for (const Case &c : cases) {
            // A new recorder and dialog answers for each case keep the counts to that one command.
            BoxRecorder boxes;
            DialogAnswers dialogs({});
            if (c.command == Command::ZipComment)
                comment.start(c.command, f);
            else
                commands.start(c.command, f);
            const auto got = boxes.boxes();
            if (!c.caption) {
                EXPECT_TRUE(got.empty());
                continue;
            }
            ASSERT_EQ(got.size(), 1u) << c.caption;
            EXPECT_EQ(got[0].caption, QLatin1String(c.caption));
            EXPECT_EQ(got[0].text, QLatin1String(c.text));
            EXPECT_EQ(got[0].icon, hb::platform::MsgIcon::Information);
            EXPECT_TRUE(dialogs.requests.empty());
        }
    }
    // The comment window's show callback must never run when the message is given instead.
    EXPECT_FALSE(shown);
}

// The clone goes beside the original as "Clone of a.zip"; a second clone becomes "Clone of a
// (2).zip", leaves the first untouched, and is the node selected afterwards.
TEST_F(FileCommandsTest, CloneOfAFolderNodeClonesTheZipAndNeverReplaces)
{
    const QString a = zip(QStringLiteral("a.zip"), {{QStringLiteral("docs/x.txt"), 50}});
    ASSERT_TRUE(openNow(f.tree, a));
    FileCommands commands;
    Node *docs = f.tree.FindZip(a)->ZipNode->child(0);
    f.tree.select(docs);
    run(commands, Command::CloneFile);
    const QString clone = m_root + QStringLiteral("Clone of a.zip");
    EXPECT_EQ(fileHash(clone), fileHash(a));
    ASSERT_TRUE(f.tree.FindZip(clone));
    // A second clone of a.zip is numbered, and that one is what is opened.
    const QByteArray first = fileHash(clone);
    f.tree.select(f.tree.FindZip(a)->ZipNode);
    run(commands, Command::CloneFile);
    const QString second = m_root + QStringLiteral("Clone of a (2).zip");
    EXPECT_EQ(fileHash(second), fileHash(a));
    EXPECT_EQ(fileHash(clone), first);
    EXPECT_TRUE(f.tree.FindZip(second));
    EXPECT_EQ(f.tree.selected(), f.tree.FindZip(second)->ZipNode);
}

TEST_F(FileCommandsTest, CopyOntoAZipOpenInTheTreeReadsItAgain)
{
    const QString a = zip(QStringLiteral("a.zip"), {{QStringLiteral("new.txt"), 5}});
    const QString b = zip(QStringLiteral("b.zip"), {{QStringLiteral("old.txt"), 5}});
    ASSERT_TRUE(openNow(f.tree, b));
    ASSERT_TRUE(openNow(f.tree, a));
    FileCommands commands;
    DialogAnswers dialogs({{b}});
    run(commands, Command::CopyFile);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].caption, QStringLiteral("Copy File As:"));
    // The copy dialog proposes the selected file's own path as its starting point.
    EXPECT_EQ(dialogs.requests[0].folder, a); // proposed: the file itself
    EXPECT_EQ(fileHash(b), fileHash(a));
    // b was already open, so after being overwritten its root in the tree shows a's single entry.
    EXPECT_EQ(rootNames(b), QStringList{QStringLiteral("new.txt")});
    EXPECT_EQ(rootNames(a), QStringList{QStringLiteral("new.txt")});
}

TEST_F(FileCommandsTest, CopyOrMoveOntoItselfIsRefused)
{
    const QString a = zip(QStringLiteral("a.zip"), {{QStringLiteral("x.txt"), 500}});
    const QByteArray before = readAll(a);
    ASSERT_TRUE(openNow(f.tree, a));
    FileCommands commands;
    // Both commands are answered with the zip's own path; each must give one message, leave the
    // bytes as they were and keep the zip open.
    for (Command c : {Command::CopyFile, Command::MoveFile}) {
        BoxRecorder boxes;
        DialogAnswers dialogs({{a}});
        run(commands, c);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_TRUE(boxes.boxes()[0].text.contains(QStringLiteral(" onto itself")));
        EXPECT_EQ(readAll(a), before);
        EXPECT_TRUE(f.tree.FindZip(a));
    }
}

// The moved zip is closed by the path it had, though another node was selected while the file
// was moved; the new path is read under "My Zip Files".
TEST_F(FileCommandsTest, MoveClosesTheMovedZipByItsPath)
{
    const QString a = zip(QStringLiteral("a.zip"), {{QStringLiteral("x.txt"), 5}});
    const QString other = zip(QStringLiteral("other.zip"), {{QStringLiteral("y.txt"), 5}});
    ASSERT_TRUE(openNow(f.tree, other));
    ASSERT_TRUE(openNow(f.tree, a));
    const QString target = m_root + QStringLiteral("moved/a.zip");
    QDir().mkpath(m_root + QStringLiteral("moved"));
    const QByteArray hash = fileHash(a);
    // The transfer callback changes the selection while the file is moved, so the later close can
    // only find a.zip through the path it had before the move.
    FileCommands commands([&](const QString &title, const TransferRequest &request) {
        EXPECT_EQ(title, QStringLiteral("Moving \"a.zip\", one moment please..."));
        f.tree.select(f.tree.FindZip(other)->ZipNode); // the user goes on meanwhile
        return transferFile(request);
    });
    DialogAnswers dialogs({{target}});
    run(commands, Command::MoveFile);
    EXPECT_EQ(dialogs.requests[0].caption, QStringLiteral("Move File As:"));
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_EQ(fileHash(target), hash);
    EXPECT_FALSE(f.tree.FindZip(a));
    ASSERT_TRUE(f.tree.FindZip(other));
    ASSERT_TRUE(f.tree.FindZip(target));
    // The moved file is read again as a new zip under My Zip Files.
    EXPECT_EQ(f.tree.FindZip(target)->ZipNode->parent, f.tree.myZipFiles());
}

TEST_F(FileCommandsTest, AFailedCopySaysWhyAndOpensNothing)
{
    const QString a = zip(QStringLiteral("a.zip"), {{QStringLiteral("x.txt"), 5}});
    ASSERT_TRUE(openNow(f.tree, a));
    FileCommands commands;
    BoxRecorder boxes;
    // The answer lies in folders that do not exist, so the copy fails; the error names that path
    // and no new zip is opened.
    DialogAnswers dialogs({{m_root + QStringLiteral("missing/folder/b.zip")}});
    run(commands, Command::CopyFile);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, QStringLiteral("Copy Error"));
    EXPECT_EQ(boxes.boxes()[0].icon, hb::platform::MsgIcon::Error);
    EXPECT_TRUE(boxes.boxes()[0].text.contains(QStringLiteral("missing/folder")));
    EXPECT_EQ(f.tree.openZips(), QStringList{a});
}

// --- Comments -----------------------------------------------------------------------------------

QByteArray zipcmd(const QStringList &arguments)
{
    // Runs the zip tool built with the tests, waits up to a minute and returns what it wrote to
    // standard output.
    QProcess p;
    p.start(QStringLiteral(HB_ZIPCMD), arguments);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

// Where the central directory starts (the end record's offset; no Zip64 in these zips).
qsizetype directoryStart(const QByteArray &bytes)
{
    // Searches from the end for the end-of-central-directory signature; bytes 16 to 19 of that
    // record hold the directory's offset, little-endian, so 10 27 00 00 gives 10000.
    const qsizetype end = bytes.lastIndexOf(QByteArray("PK\5\6", 4));
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + end + 16);
    // The top byte is widened to quint32 before the shift so that a value of 0x80 or more is not
    // shifted into an int's sign bit.
    return qsizetype(p[0] | p[1] << 8 | p[2] << 16 | quint32(p[3]) << 24);
}

TEST_F(FileCommandsTest, ACommentIsWrittenAndReadBack)
{
    const QString a = zip(QStringLiteral("a.zip"),
                          {{QStringLiteral("one.txt"), 3000}, {QStringLiteral("d/two.txt"), 70}});
    // Taken before any comment exists, so its directory start marks the end of the entry data that
    // must stay unchanged.
    const QByteArray before = readAll(a);
    ASSERT_TRUE(openNow(f.tree, a));
    // A folder inside the zip is selected, yet the editor must still take the zip file itself as
    // its target.
    f.tree.select(f.tree.FindZip(a)->ZipNode->child(0)); // a folder of the zip
    ZipCommentEditor editor({lib()});
    int shown = 0;
    CommentCommand command(editor, [&] { ++shown; });
    command.start(Command::ZipComment, f);
    ASSERT_EQ(shown, 1);
    EXPECT_EQ(editor.target(), a);
    EXPECT_EQ(editor.read(), QString());
    const QString text = QStringLiteral("First line\nGrüße, \"quoted\" *");
    ASSERT_TRUE(editor.accept(text));
    EXPECT_EQ(editor.read(), text);
    EXPECT_EQ(zipcmd({QStringLiteral("hbunzip"), QStringLiteral("6"), a}),
              QByteArray("comment ") + text.toUtf8() + "\nrc 0 Successful operation\n");
    // Every entry byte for byte where it was: only the directory and its end were written.
    const QByteArray after = readAll(a);
    // Every byte before the old directory, meaning all local headers and entry data, must be
    // identical, and unzip -tqq must then test the whole file without error.
    const qsizetype front = directoryStart(before);
    EXPECT_EQ(after.left(front), before.left(front));
    EXPECT_EQ(QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-tqq"), a}), 0);
}

TEST_F(FileCommandsTest, ACommentTheLibraryRefusesLeavesTheZip)
{
    const QString a = zip(QStringLiteral("a.zip"), {{QStringLiteral("one.txt"), 30}});
    ZipCommentEditor editor({lib()});
    // Writes a known comment first, so each refused change below can be checked against "kept".
    ASSERT_TRUE(editor.begin(a));
    ASSERT_TRUE(editor.accept(QStringLiteral("kept")));
    const QByteArray before = readAll(a);
    {
        BoxRecorder boxes;
        // A comment of 65536 characters is over the 65,535 limit that the message states; the file
        // stays byte for byte as before.
        EXPECT_FALSE(editor.accept(QString(65536, u'x')));
        ASSERT_EQ(boxes.boxes().size(), 1u);
        // The library's message under the main window's title, without the brand word.
        EXPECT_EQ(boxes.boxes()[0].caption, QStringLiteral("Orvanta Harbix"));
        EXPECT_TRUE(boxes.boxes()[0].text.contains(QStringLiteral("65,535")));
        EXPECT_FALSE(boxes.boxes()[0].text.contains(QStringLiteral("ZIPCORE")));
        EXPECT_EQ(readAll(a), before);
    }
    {
        // Another program writes the zip: on the user-interface thread nothing waits for it.
        const int holder = ::open(QFile::encodeName(a).constData(), O_RDONLY | O_CLOEXEC);
        // An exclusive lock on a second descriptor stands for another program writing; begin and
        // accept each fail at once with their own message, and the lock is released before the
        // boxes are checked.
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        BoxRecorder boxes;
        EXPECT_FALSE(editor.begin(a));
        EXPECT_FALSE(editor.accept(QStringLiteral("new")));
        ::close(holder);
        ASSERT_EQ(boxes.boxes().size(), 2u);
        for (const auto &box : boxes.boxes()) {
            EXPECT_EQ(box.caption, QStringLiteral("Comments Error"));
            EXPECT_TRUE(box.text.contains(QStringLiteral("being changed by another program")));
        }
        EXPECT_EQ(readAll(a), before);
    }
    {
        // The file is made read-only; the write fails with one message, and reading the comment
        // back still gives "kept".
        ASSERT_EQ(::chmod(QFile::encodeName(a).constData(), 0444), 0);
        BoxRecorder boxes;
        EXPECT_FALSE(editor.accept(QStringLiteral("new")));
        EXPECT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(readAll(a), before);
        EXPECT_EQ(editor.read(), QStringLiteral("kept"));
    }
}

} // namespace
