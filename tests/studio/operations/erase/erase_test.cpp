// SPDX-License-Identifier: GPL-3.0-or-later
// Erasing chosen entries without windows: what each zip file's one library call names (a table of
// choices), the erase of names that quoting, wildcards or line breaks would change (checked with
// unzip -l), an erase stopped half way by Cancel or by the task list's kill while the library
// waits for a zip another program holds (the later zip files byte-identical, the commands given
// back), a read-only zip file among others, and entries gone from a zip file since it was read.
#include "studio/core/neighborhood.h"
#include "studio/core/taskregistry.h"
#include "studio/operations/erase/erasecommand.h"
#include "studio/operations/erase/erasejobs.h"
#include "studio/operations/router.h"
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

#include <algorithm>

using namespace hb::studio;
using namespace hb::studio::test;
using hb::platform::MsgButton;

namespace {

QString lib()
{
    return QStringLiteral(HB_ROOT_DIR);
}

// The names unzip -l lists, as it shows them (a line break as "^J").
QStringList unzipNames(const QString &zip)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-l"), zip});
    p.waitForFinished(60000);
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n');
    const qsizetype header = lines.indexOf(QStringLiteral("---------  ---------- -----   ----"));
    const qsizetype column = lines.value(1).indexOf(QStringLiteral("Name"));
    QStringList names;
    if (header < 0 || column < 0)
        return {QStringLiteral("<unzip -l failed>")};
    for (qsizetype i = header + 1; i < lines.size() && !lines[i].startsWith(u'-'); ++i)
        names << lines[i].mid(column);
    names.sort();
    return names;
}

QStringList without(QStringList names, const QStringList &gone)
{
    for (const QString &n : gone)
        names.removeOne(n);
    return names;
}

// A context whose state follows the zip-command lock, as the main window's does.
class LockedContext : public FakeContext
{
public:
    StudioState state() override
    {
        StudioState s = current;
        s.zipCommandsEnabled = zipCommandLock().commandsEnabled();
        return s;
    }
};

class Erase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path() + u'/';
        f.tree.setReaderLibraryFolders({lib()});
        auto command = std::make_unique<EraseCommand>(QStringList{lib()}, hooks());
        m_command = command.get();
        m_router.add(std::move(command));
        f.current.zipCommandsEnabled = true;
    }
    void TearDown() override
    {
        if (m_command->lastTask())
            waitUntil([&] { return m_command->lastTask()->hasEnded(); });
        f.tree.stopTasks();
    }

    EraseWindowHooks hooks()
    {
        EraseWindowHooks h;
        h.begin = [this](const std::shared_ptr<hb::engines::EngineProgress> &) { ++m_begun; };
        h.finish = [this] { ++m_finished; };
        return h;
    }
    QString zip(const QString &name, const std::vector<ZipItem> &items)
    {
        const QString path = m_root + name;
        EXPECT_TRUE(makeZip(path, items));
        return path;
    }
    // Toggles (chooses) the named entries of a folder of an open zip file.
    void choose(const QString &zipPath, const QString &folderPath, const QStringList &names)
    {
        ZipRecord *record = f.tree.FindZip(zipPath);
        ASSERT_TRUE(record);
        FolderRecord *folder = record->folder(folderPath);
        ASSERT_TRUE(folder);
        QList<int> entries;
        for (const QString &n : names) {
            entries << folder->indexOf(n);
            ASSERT_GE(entries.last(), 0) << n.toStdString();
        }
        Node *node = record->ZipNode;
        if (folderPath != rootFolderPath()) {
            for (const QString &part : folderPath.chopped(1).split(u'/')) {
                Node *next = nullptr;
                for (int i = 0; i < node->childCount() && !next; ++i)
                    if (node->child(i)->text == part)
                        next = node->child(i);
                ASSERT_TRUE(next) << part.toStdString();
                node = next;
            }
        }
        f.tree.toggleEntries(node, entries);
    }
    // Answers Yes to the question and waits until the task started has ended.
    void eraseNow()
    {
        BoxRecorder yes({MsgButton::Yes});
        ASSERT_TRUE(m_router.start(Command::EraseSelected, f));
        ASSERT_TRUE(m_command->lastTask());
        ASSERT_TRUE(waitUntil([&] { return m_command->lastTask()->hasEnded(); }));
        settle(f.tree);
        m_boxes = yes.texts();
    }

    QTemporaryDir m_dir;
    QString m_root;
    LockedContext f;
    OperationRouter m_router;
    EraseCommand *m_command = nullptr; // the router's
    int m_begun = 0, m_finished = 0;
    QStringList m_boxes;
};

TEST_F(Erase, WhatEachZipFileNames)
{
    const QString a = zip(QStringLiteral("a.zip"), {{QStringLiteral("r1.txt"), 5},
                                                    {QStringLiteral("r2.txt"), 5},
                                                    {QStringLiteral("docs/x.txt"), 5},
                                                    {QStringLiteral("docs/y.txt"), 5},
                                                    {QStringLiteral("docs/z.txt"), 5},
                                                    {QStringLiteral("empty/"), 0}});
    const QString b = zip(QStringLiteral("b.zip"), {{QStringLiteral("only.txt"), 5}});
    ASSERT_TRUE(openNow(f.tree, a));
    ASSERT_TRUE(openNow(f.tree, b));
    ZipRecord *za = f.tree.FindZip(a);
    Node *docs = nullptr;
    for (int i = 0; i < za->ZipNode->childCount(); ++i)
        if (za->ZipNode->child(i)->text == u"docs")
            docs = za->ZipNode->child(i);
    ASSERT_TRUE(docs);
    const QString docsPath = QStringLiteral("docs/");

    struct Case
    {
        const char *what;
        std::function<void()> choose;
        std::vector<EraseJob> expected;
    };
    const Case cases[] = {
        {"nothing chosen", [] {}, {}},
        {"files in two folders, in the order chosen",
         [&] {
             choose(a, docsPath, {QStringLiteral("z.txt"), QStringLiteral("x.txt")});
             choose(a, rootFolderPath(), {QStringLiteral("r2.txt")});
         },
         {{a, {"r2.txt", "docs/z.txt", "docs/x.txt"}}}},
        {"a folder as a whole but its toggled file, named one by one",
         [&] {
             f.tree.ChooseTree(docs);
             choose(a, docsPath, {QStringLiteral("y.txt")});
         },
         {{a, {"docs/x.txt", "docs/z.txt"}}}},
        {"a folder as a whole with every file toggled: nothing of it",
         [&] {
             f.tree.ChooseTree(docs);
             choose(a, docsPath,
                    {QStringLiteral("x.txt"), QStringLiteral("y.txt"), QStringLiteral("z.txt")});
         },
         {}},
        {"two zip files, in opening order",
         [&] {
             choose(b, rootFolderPath(), {QStringLiteral("only.txt")});
             choose(a, rootFolderPath(), {QStringLiteral("r1.txt")});
         },
         {{a, {"r1.txt"}}, {b, {"only.txt"}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        f.tree.chooseGroup(f.tree.myZipFiles(), false);
        c.choose();
        EXPECT_EQ(buildEraseJobs(f.tree.openRecords()), c.expected);
    }
}

// Names a quoted list or a wildcard would change go exactly as chosen: unzip -l lacks them and
// lists every other entry, the look-alikes included.
TEST_F(Erase, ExactlyTheChosenNamesGo)
{
    const QString fixture = m_root + QStringLiteral("fixture.zip");
    ASSERT_TRUE(makeRawNameZip(fixture, {"*", "x\" \"a.txt", "a.txt", "[a]", "b?", "line\nbreak",
                                         "back\\slash", "d/one.txt", "caf\xE9.txt"}));
    const QStringList before = unzipNames(fixture);
    ASSERT_EQ(before.size(), 9);
    ASSERT_TRUE(openNow(f.tree, fixture));
    choose(fixture, rootFolderPath(),
           {QStringLiteral("*"), QStringLiteral("x\" \"a.txt"), QStringLiteral("line\nbreak")});
    eraseNow();
    EXPECT_EQ(unzipNames(fixture),
              without(before, {QStringLiteral("*"), QStringLiteral("x\" \"a.txt"),
                               QStringLiteral("line^Jbreak")}));
    EXPECT_EQ(m_boxes.size(), 1) << m_boxes.join(u'\n').toStdString(); // the question alone
    EXPECT_EQ(QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-tqq"), fixture}), 0);
    // Read again by its path: the tree shows what is left, nothing chosen.
    const FolderRecord *root = f.tree.FindFolder(fixture, rootFolderPath());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->indexOf(u"*"), -1);
    EXPECT_GE(root->indexOf(u"a.txt"), 0);
    EXPECT_TRUE(buildEraseJobs(f.tree.openRecords()).empty());
    EXPECT_EQ(m_begun, 1);
    EXPECT_EQ(m_finished, 1);
}

TEST_F(Erase, NoLeavesEverything)
{
    const QString a = zip(QStringLiteral("a.zip"), {{QStringLiteral("x.txt"), 5}});
    ASSERT_TRUE(openNow(f.tree, a));
    choose(a, rootFolderPath(), {QStringLiteral("x.txt")});
    const QByteArray hash = fileHash(a);
    BoxRecorder no({MsgButton::No});
    EXPECT_TRUE(m_router.start(Command::EraseSelected, f));
    ASSERT_EQ(no.boxes().size(), 1u);
    EXPECT_EQ(no.boxes()[0].caption, QStringLiteral("Orvanta Erase"));
    EXPECT_EQ(no.boxes()[0].text,
              QStringLiteral("Are you sure you want to erase all selected files?\rThis process "
                             "will irreversibly change the involved zip files."));
    EXPECT_FALSE(m_command->lastTask());
    EXPECT_EQ(fileHash(a), hash);
    EXPECT_TRUE(zipCommandLock().commandsEnabled());
}

// A three-zip erase stopped while the library waits for the second zip file, which another
// program writes: the first is erased, the later two stay byte for byte, and the zip-changing
// commands are greyed from the click on (a second click starts nothing) and given back at the
// end, however the task was stopped.
TEST_F(Erase, StoppedHalfWayLeavesTheLaterZipFiles)
{
    enum class Stop { Cancel, Kill };
    int round = 0;
    for (Stop stop : {Stop::Cancel, Stop::Kill}) {
        SCOPED_TRACE(stop == Stop::Cancel ? "Cancel" : "killed from the task list");
        const QString folder = QStringLiteral("round%1/").arg(++round);
        QDir().mkpath(m_root + folder);
        QStringList zips;
        for (const char *name : {"one.zip", "two.zip", "three.zip"}) {
            zips << zip(folder + QLatin1String(name),
                        {{QStringLiteral("keep.txt"), 50}, {QStringLiteral("gone.txt"), 50}});
            ASSERT_TRUE(openNow(f.tree, zips.last()));
            choose(zips.last(), rootFolderPath(), {QStringLiteral("gone.txt")});
        }
        const QByteArray two = fileHash(zips[1]), three = fileHash(zips[2]);
        const int holder = ::open(QFile::encodeName(zips[1]).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        m_begun = m_finished = 0;

        BoxRecorder boxes({MsgButton::Yes, MsgButton::Yes});
        ASSERT_TRUE(m_router.start(Command::EraseSelected, f));
        EXPECT_FALSE(zipCommandLock().commandsEnabled());
        EXPECT_FALSE(m_router.start(Command::EraseSelected, f)) << "a second click started";
        EXPECT_EQ(boxes.boxes().size(), 1u);
        const TaskHandle task = m_command->lastTask();
        const auto progress = m_command->lastProgress();
        ASSERT_TRUE(task && progress);
        // The window says what is waited for.
        ASSERT_TRUE(waitUntil([&] {
            return progress->snapshot().lowerText.startsWith(QStringLiteral("Waiting: "));
        }));
        EXPECT_EQ(progress->snapshot().upperText, zips[1]);
        if (stop == Stop::Cancel)
            progress->cancel = true;
        else
            EXPECT_EQ(taskRegistry().terminateTask(ZipErase::taskName()), 0);
        ASSERT_TRUE(waitUntil([&] { return task->hasEnded(); }));
        ::close(holder);
        settle(f.tree);

        EXPECT_TRUE(zipCommandLock().commandsEnabled());
        EXPECT_TRUE(m_router.enabled(Command::EraseSelected, f.state()));
        EXPECT_EQ(unzipNames(zips[0]), QStringList{QStringLiteral("keep.txt")});
        EXPECT_EQ(fileHash(zips[1]), two);
        EXPECT_EQ(fileHash(zips[2]), three);
        EXPECT_EQ(m_begun, 1);
        // A killed task's own calls do nothing: its window is closed by whoever watches its end.
        EXPECT_EQ(m_finished, stop == Stop::Cancel ? 1 : 0);
        EXPECT_EQ(boxes.boxes().size(), 1u) << boxes.texts().join(u'\n').toStdString();
        for (const QString &z : zips)
            f.tree.CloseZip(f.tree.FindZip(z)->ZipNode);
    }
}

// A zip file that cannot be erased from gets its message under "Orvanta Erase" and the next zip
// file is erased all the same.
TEST_F(Erase, AZipFileThatFailsLeavesTheNextToGoOn)
{
    enum Bad { ReadOnly, Replaced, Deleted };
    struct Case
    {
        const char *what;
        Bad bad;
        QStringList boxes; // how the boxes after the question begin
    } cases[] = {
        {"read-only", ReadOnly, {QStringLiteral("Orvanta Erase: ZIPCORE: the zip file ")}},
        {"replaced on disk without one chosen entry",
         Replaced,
         {QStringLiteral("Orvanta Erase: These chosen files are no longer in the zip file")}},
        // The library's message, then the reading error of the zip file read again.
        {"deleted on disk",
         Deleted,
         {QStringLiteral("Orvanta Erase: ZIPCORE: cannot open the zip file "),
          QStringLiteral("Orvanta Harbix: Cannot read ")}},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = QStringLiteral("round%1/").arg(++round);
        QDir().mkpath(m_root + folder);
        const QString bad = zip(folder + QStringLiteral("bad.zip"),
                                {{QStringLiteral("x.txt"), 50}, {QStringLiteral("y.txt"), 50}});
        const QString good = zip(folder + QStringLiteral("good.zip"),
                                 {{QStringLiteral("x.txt"), 50}, {QStringLiteral("y.txt"), 50}});
        ASSERT_TRUE(openNow(f.tree, bad));
        ASSERT_TRUE(openNow(f.tree, good));
        choose(bad, rootFolderPath(), {QStringLiteral("x.txt"), QStringLiteral("y.txt")});
        choose(good, rootFolderPath(), {QStringLiteral("x.txt")});
        switch (c.bad) {
        case ReadOnly:
            ASSERT_EQ(::chmod(QFile::encodeName(bad).constData(), 0444), 0);
            break;
        case Replaced: {
            const QString other = m_root + folder + QStringLiteral("other.zip");
            ASSERT_TRUE(
                makeZip(other, {{QStringLiteral("y.txt"), 50}, {QStringLiteral("z.txt"), 50}}));
            ASSERT_EQ(
                ::rename(QFile::encodeName(other).constData(), QFile::encodeName(bad).constData()),
                0);
            break;
        }
        case Deleted:
            ASSERT_TRUE(QFile::remove(bad));
            break;
        }
        const QByteArray badHash = fileHash(bad);
        eraseNow();
        ASSERT_EQ(m_boxes.size(), c.boxes.size() + 1) << m_boxes.join(u'\n').toStdString();
        for (qsizetype i = 0; i < c.boxes.size(); ++i)
            EXPECT_TRUE(m_boxes[i + 1].startsWith(c.boxes[i])) << m_boxes[i + 1].toStdString();
        EXPECT_EQ(unzipNames(good), QStringList{QStringLiteral("y.txt")});
        EXPECT_TRUE(zipCommandLock().commandsEnabled());
        switch (c.bad) {
        case ReadOnly:
            EXPECT_TRUE(m_boxes[1].endsWith(QStringLiteral(" is read-only")));
            EXPECT_EQ(fileHash(bad), badHash);
            break;
        case Replaced:
            // What was still there went; the box named what was not.
            EXPECT_EQ(unzipNames(bad), QStringList{QStringLiteral("z.txt")});
            EXPECT_TRUE(m_boxes[1].endsWith(QStringLiteral("\nx.txt"))) << m_boxes[1].toStdString();
            break;
        case Deleted:
            EXPECT_FALSE(QFileInfo::exists(bad));
            break;
        }
        for (const QString &z : {bad, good})
            if (ZipRecord *r = f.tree.FindZip(z))
                f.tree.CloseZip(r->ZipNode);
    }
}

} // namespace
