// SPDX-License-Identifier: GPL-3.0-or-later
// The Compress, Expand and ZipTest tasks with the real engines, started as processes from a copy
// of the installation: the model and the operations run in this process as in the Studio, the
// engines write their boxes to a message-box log (HB_MESSAGEBOX_LOG), and every result is checked
// with unzip -t, diff -r and the boxes of both sides.
#include "common/settingsfile.h"
#include "platform/filenames.h"
#include "platform/messagebox.h"
#include "studio/core/neighborhood.h"
#include "studio/core/taskregistry.h"
#include "studio/operations/compress/compressoperation.h"
#include "studio/operations/expand/expandoperation.h"
#include "studio/operations/test/testcommands.h"
#include "studio/operations/test/ziptesttask.h"
#include "tests/studio/core/ziptestdata.h"
#include "tests/studio/operations/operationtesting.h"
#include "tests/support/testinstall.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

using namespace hb;
using namespace hb::studio;
using hb::studio::test::makeRawNameZip;
using hb::studio::test::makeZip;

namespace {

// What an operation sees of the Studio: the model, nothing else.
class ModelContext : public StudioContext
{
public:
    explicit ModelContext(Neighborhood &model) : m_model(model) {}
    Neighborhood &model() override { return m_model; }
    StudioState state() override { return {}; }
    void showStatus(const QString &) override {}
    void setViewStyle(int) override {}
    void stepViewStyle() override {}
    void setSortKey(int) override {}
    void stepSortKey() override {}
    void showTaskList() override {}
    void terminateStudio() override {}
    QObject *dialogParent() override { return nullptr; }
    void compressDropped(const CompressDrop &) override {}
    void viewEntry(const ViewRequest &) override {}

private:
    Neighborhood &m_model;
};

struct Run
{
    int exitCode = -1;
    QByteArray out;
};

Run run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    Run r;
    if (p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit)
        r.exitCode = p.exitCode();
    r.out = p.readAll();
    return r;
}

bool unzipTestPasses(const QString &zip)
{
    return run(QStringLiteral("unzip"), {QStringLiteral("-tqq"), zip}).exitCode == 0;
}

// diff -r; empty when the trees are the same.
QByteArray diffTrees(const QString &a, const QString &b)
{
    const Run r = run(QStringLiteral("diff"), {QStringLiteral("-r"), a, b});
    return r.exitCode == 0 ? QByteArray()
                           : r.out + "(diff exit " + QByteArray::number(r.exitCode) + ")";
}

// Every file below folder, relative, sorted.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(folder.size() + 1);
    files.sort();
    return files;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

class EngineOps : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_sandbox = new hb::test::Sandbox(true);
        s_sandbox->applyToThisProcess();
    }
    static void TearDownTestSuite()
    {
        delete s_sandbox;
        s_sandbox = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_sandbox->isValid());
        ASSERT_TRUE(work.isValid());
        engineLog = work.filePath(QStringLiteral("engine-boxes.log"));
        qputenv("HB_MESSAGEBOX_LOG", QFile::encodeName(engineLog));
        model.setReaderLibraryFolders({s_sandbox->installFolder()});
        // The user's settings: folder names kept, relative to the sources' folders.
        common::CompressionSettings packing;
        packing.storeFolders = true;
        packing.relativeOnly = true;
        packing.growExisting = true;
        writePacking(packing);
        common::DecompressionSettings unpacking;
        unpacking.overwrite = 3;
        ASSERT_TRUE(common::writeDecompressionSettings(engines().unzipSettings, unpacking));
    }
    void TearDown() override
    {
        waitTasks();
        qunsetenv("HB_MESSAGEBOX_LOG");
    }

    void writePacking(const common::CompressionSettings &settings)
    {
        ASSERT_TRUE(common::writeCompressionSettings(engines().zipSettings, settings));
    }

    static common::EngineValues engines()
    {
        return common::engineValuesFor(s_sandbox->installFolder());
    }

    OperationSetup setup(bool openNewZip = true)
    {
        OperationSetup s;
        s.studioFolder = s_sandbox->installFolder();
        s.engines = engines();
        s.steps = [openNewZip] {
            StepSavers steps;
            steps.set(StepSaver::OpenNewZip, openNewZip);
            steps.set(StepSaver::CompressTrees, true);
            steps.set(StepSaver::CompressFolders, true);
            steps.set(StepSaver::CompressFiles, true);
            return steps;
        };
        return s;
    }

    // Lets the tasks run to their end and the model settle; running counts the tasks an
    // operation started that have not ended (a task registers on its own thread, a moment after
    // it was started).
    void waitTasks(const std::function<int()> &running = {})
    {
        QElapsedTimer timer;
        timer.start();
        int quiet = 0;
        while (timer.elapsed() < 120000 && quiet < 5) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            const bool busy = HasActiveTasks() || model.isReading() || (running && running() > 0);
            quiet = busy ? 0 : quiet + 1;
            QThread::msleep(5);
        }
        ASSERT_FALSE(HasActiveTasks()) << "tasks still run";
    }

    bool openNow(const QString &path)
    {
        bool opened = false;
        if (model.OpenZip(path, nullptr, [&](bool ok) { opened = ok; }) != OpenResult::Started)
            return false;
        waitTasks();
        return opened;
    }

    // Runs the compress wizard from its first step to the start, as "Next" clicks do.
    void compressThroughWizard(CompressOperation &op)
    {
        op.begin();
        for (int i = 0; i < 6; ++i)
            if (op.next(&model) != CompressOperation::NextResult::Moved)
                break;
        waitTasks([&op] { return op.runningTasks(); });
    }

    std::vector<platform::MessageBoxRequest> studioBoxes() const { return m_boxes.boxes(); }
    QStringList studioBoxTexts() const { return m_boxes.texts(); }
    QStringList engineBoxTexts() const
    {
        QStringList texts;
        for (const QVariantMap &box : hb::test::readMessageBoxLog(engineLog))
            texts << box.value(QStringLiteral("caption")).toString() + QStringLiteral(": ") +
                         box.value(QStringLiteral("text")).toString();
        return texts;
    }

    QString path(const QString &name) const { return work.filePath(name); }

    static hb::test::Sandbox *s_sandbox;
    QTemporaryDir work;
    QString engineLog;
    Neighborhood model;
    ModelContext context{model};

private:
    hb::studio::test::RecordedBoxes m_boxes;
};

hb::test::Sandbox *EngineOps::s_sandbox = nullptr;

// A source tree with a subfolder and an empty file.
QString makeSourceTree(const QString &root)
{
    const QString tree = root + QStringLiteral("/src");
    writeFile(tree + QStringLiteral("/a.txt"), QByteArray(5000, 'a'));
    writeFile(tree + QStringLiteral("/empty.dat"), {});
    writeFile(tree + QStringLiteral("/sub/b.txt"), "bee\n");
    writeFile(tree + QStringLiteral("/sub/deeper/c.bin"), QByteArray(70000, '\x07'));
    return tree;
}

} // namespace

// A tree compressed into a new zip: the zip passes unzip -t, holds the tree, and is opened in the
// model when the task ends (with the option on) or left closed (with it off).
TEST_F(EngineOps, ATreeIntoANewZipIsOpenedWhenTheOptionIsOn)
{
    const QString tree = makeSourceTree(work.path());
    for (bool openNewZip : {true, false}) {
        SCOPED_TRACE(openNewZip ? "open newly created zip files: on" : "off");
        const QString zip =
            path(openNewZip ? QStringLiteral("new-open.zip") : QStringLiteral("new-closed.zip"));
        CompressOperation op(setup(openNewZip));
        op.wizard().setTarget({zip, true, 0});
        op.wizard().setLists({tree}, {}, {});
        compressThroughWizard(op);

        EXPECT_TRUE(unzipTestPasses(zip));
        const QString out = path(QStringLiteral("out-") + QString::number(openNewZip));
        ASSERT_EQ(
            run(QStringLiteral("unzip"), {QStringLiteral("-q"), zip, QStringLiteral("-d"), out})
                .exitCode,
            0);
        // Relative names: the tree's contents, below the zip's top.
        EXPECT_EQ(diffTrees(tree, out), "");
        EXPECT_EQ(model.FindZip(zip) != nullptr, openNewZip);
        if (openNewZip) {
            EXPECT_EQ(model.FindZip(zip)->EntryCount, 6); // 4 files, 2 folders
        }
        EXPECT_EQ(studioBoxTexts(), QStringList());
        EXPECT_EQ(engineBoxTexts(), QStringList());
    }
}

// "Add to Zip" on the chosen zip, growth on and off: both sets of entries are in the zip, the
// tree shows the new entries, and growth kept the file (same inode) where a rewrite replaced it.
TEST_F(EngineOps, AddIntoTheChosenZipWithGrowthOnAndOff)
{
    const QString tree = makeSourceTree(work.path());
    const QString extra = path(QStringLiteral("extra.txt"));
    ASSERT_TRUE(writeFile(extra, "extra\n"));
    for (bool grow : {true, false}) {
        SCOPED_TRACE(grow ? "growth on" : "growth off");
        common::CompressionSettings packing;
        packing.action = 3;
        packing.storeFolders = true;
        packing.growExisting = grow;
        writePacking(packing);
        const QString zip = path(grow ? QStringLiteral("grow.zip") : QStringLiteral("rewrite.zip"));
        ASSERT_TRUE(makeZip(zip, {{QStringLiteral("old/kept.txt"), 100}}));
        ASSERT_TRUE(openNow(zip));
        const quint64 inode = platform::fileStatus(zip).inode;
        model.select(model.FindZip(zip)->ZipNode);

        CompressOperation op(setup());
        ASSERT_TRUE(op.chooseSelectedZip(model));
        EXPECT_EQ(op.wizard().target().zipPath, zip);
        EXPECT_FALSE(op.wizard().target().newZip);
        op.wizard().setLists({}, {tree + QStringLiteral("/sub")}, {extra});
        compressThroughWizard(op);

        EXPECT_TRUE(unzipTestPasses(zip));
        const QByteArray listing = run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip}).out;
        EXPECT_TRUE(listing.contains("old/kept.txt")) << listing.constData();
        EXPECT_TRUE(listing.contains("\nb.txt")) << listing.constData(); // relative to its folder
        EXPECT_FALSE(listing.contains("deeper")) << "a folder is compressed without its subfolders";
        EXPECT_TRUE(listing.contains("extra.txt")) << listing.constData();
        EXPECT_EQ(platform::fileStatus(zip).inode == inode, grow);
        // The tree was read again: it shows the new entries.
        ASSERT_NE(model.FindZip(zip), nullptr);
        EXPECT_EQ(model.FindZip(zip)->EntryCount, 3) << "old/kept.txt, b.txt, extra.txt";
        EXPECT_EQ(studioBoxTexts(), QStringList());
        EXPECT_EQ(engineBoxTexts(), QStringList());
    }
}

// Two "Add to Zip" runs into one zip at the same time: the second waits for the first through the
// library's lock, and both sets of files arrive.
TEST_F(EngineOps, TwoAddRunsIntoOneZipBothArrive)
{
    common::CompressionSettings packing;
    packing.action = 3;
    writePacking(packing);
    const QString zip = path(QStringLiteral("shared.zip"));
    ASSERT_TRUE(makeZip(zip, {{QStringLiteral("first.txt"), 10}}));
    QStringList one, two;
    for (int i = 0; i < 40; ++i) {
        one << path(QStringLiteral("one/f%1.txt").arg(i));
        two << path(QStringLiteral("two/g%1.txt").arg(i));
        ASSERT_TRUE(writeFile(one.last(), QByteArray(20000 + i, 'x')));
        ASSERT_TRUE(writeFile(two.last(), QByteArray(20000 + i, 'y')));
    }
    CompressOperation a(setup()), b(setup());
    for (auto [op, files] : {std::pair{&a, &one}, {&b, &two}}) {
        op->wizard().setTarget({zip, false, 0});
        op->wizard().setLists({}, {}, *files);
        op->begin();
        while (op->next(&model) == CompressOperation::NextResult::Moved) {
        }
    }
    waitTasks([&] { return a.runningTasks() + b.runningTasks(); });
    EXPECT_TRUE(unzipTestPasses(zip));
    const QByteArray listing = run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip}).out;
    EXPECT_EQ(listing.count('\n'), 81) << listing.constData();
    EXPECT_EQ(engineBoxTexts(), QStringList());
}

// The engine made no zip (its only source does not exist): nothing is opened and no "Error
// reading file" follows; the engine's own box said why.
TEST_F(EngineOps, NoZipMadeNothingIsOpened)
{
    const QString zip = path(QStringLiteral("never.zip"));
    CompressOperation op(setup(true));
    op.wizard().setTarget({zip, true, 0});
    op.wizard().setLists({}, {}, {path(QStringLiteral("missing/source.txt"))});
    compressThroughWizard(op);
    EXPECT_FALSE(QFile::exists(zip));
    EXPECT_EQ(model.FindZip(zip), nullptr);
    EXPECT_EQ(studioBoxTexts(), QStringList());
    const QStringList engine = engineBoxTexts();
    ASSERT_FALSE(engine.isEmpty());
    EXPECT_TRUE(engine.join(u'\n').contains(QStringLiteral("source.txt")))
        << engine.join(u'\n').toStdString();
}

// The chosen items of two open zip files, one file of a folder chosen as a whole toggled off:
// exactly those entries land in the new target folder, byte for byte as unzip extracts them.
TEST_F(EngineOps, ExpandTheChosenItemsOfTwoOpenZips)
{
    const QString one = path(QStringLiteral("one.zip"));
    const QString two = path(QStringLiteral("two.zip"));
    ASSERT_TRUE(makeZip(one, {{QStringLiteral("a.txt"), 300},
                              {QStringLiteral("docs/x.txt"), 4000},
                              {QStringLiteral("docs/y.txt"), 50},
                              {QStringLiteral("docs/z.txt"), 60}}));
    ASSERT_TRUE(makeZip(two, {{QStringLiteral("b.txt"), 70}, {QStringLiteral("c.txt"), 80}}));
    ASSERT_TRUE(openNow(one));
    ASSERT_TRUE(openNow(two));
    ZipRecord &z1 = *model.FindZip(one);
    Node *docs = z1.ZipNode->child(0);
    ASSERT_EQ(docs->text, QStringLiteral("docs"));
    model.select(docs);
    model.chooseSelectedFolder(true);
    model.toggleEntries(docs, {z1.folder(QStringLiteral("docs/"))->indexOf(u"y.txt")});
    ZipRecord &z2 = *model.FindZip(two);
    model.toggleEntries(z2.ZipNode, {z2.folder(rootFolderPath())->indexOf(u"c.txt")});

    ExpandOperation op(setup());
    ASSERT_TRUE(op.mayOpen(model));
    const QString target = path(QStringLiteral("target/new"));
    common::ExtractJob job;
    ASSERT_TRUE(op.expand(model, target, [&](const common::ExtractJob &j) { job = j; }));
    waitTasks([&op] { return op.runningTasks(); });
    ASSERT_EQ(job.groups.size(), 2);
    EXPECT_EQ(job.groups[0].items,
              (QStringList{QStringLiteral("docs/x.txt"), QStringLiteral("docs/z.txt")}));
    EXPECT_EQ(job.groups[1].items, (QStringList{QStringLiteral("c.txt")}));

    const QString expected = path(QStringLiteral("expected"));
    ASSERT_EQ(
        run(QStringLiteral("unzip"), {QStringLiteral("-q"), one, QStringLiteral("docs/x.txt"),
                                      QStringLiteral("docs/z.txt"), QStringLiteral("-d"), expected})
            .exitCode,
        0);
    ASSERT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-q"), two, QStringLiteral("c.txt"),
                                            QStringLiteral("-d"), expected})
                  .exitCode,
              0);
    EXPECT_EQ(diffTrees(expected, target), "");
    EXPECT_EQ(op.lastTarget(), target); // "dlg_exp.hbs" remembers it
    EXPECT_EQ(studioBoxTexts(), QStringList());
    EXPECT_EQ(engineBoxTexts(), QStringList());
}

// The hostile-names fixture expanded through the Studio, its top-level files chosen one by one:
// every file lands inside the target, each chosen name exactly as the zip names it, and the name
// with a line break is left out of the list and named in one box.
TEST_F(EngineOps, HostileNamesExpandExactlyInsideTheTarget)
{
    const QString zip = path(QStringLiteral("hostile.zip"));
    ASSERT_TRUE(
        makeRawNameZip(zip, {"notes:v2.txt", "line\nbreak.txt", "caf\xe9.txt", "logs/10:00.txt",
                             "logs/10:30.txt", "10:/inside.txt", "*.*", "$"}));
    ASSERT_TRUE(openNow(zip));
    ZipRecord &z = *model.FindZip(zip);
    const FolderRecord *top = z.folder(rootFolderPath());
    ASSERT_NE(top, nullptr);
    QList<int> all;
    for (int i = 0; i < top->count(); ++i)
        if (top->name(i) != QStringLiteral("*.*"))
            all << i; // "*.*" as an item line would name every top-level file
    model.toggleEntries(z.ZipNode, all);
    Node *tenColon = nullptr;
    for (const auto &c : z.ZipNode->children)
        if (c->text == QStringLiteral("10:"))
            tenColon = c.get();
    ASSERT_NE(tenColon, nullptr);
    model.ChooseTree(tenColon);

    ExpandOperation op(setup());
    const QString target = path(QStringLiteral("hostile-out"));
    ASSERT_TRUE(op.expand(model, target));
    waitTasks([&op] { return op.runningTasks(); });

    // Inside the target only, and exactly the chosen names ("caf" + 0xE9 is shown in CP437).
    EXPECT_EQ(filesBelow(target),
              (QStringList{QStringLiteral("10:/inside.txt"), QStringLiteral("caf\u0398.txt"),
                           QStringLiteral("notes:v2.txt")}));
    EXPECT_EQ(filesBelow(work.path()).filter(QStringLiteral("inside.txt")).size(), 1);
    // One box names the names that cannot be handed over (a line break; "$", the end of a
    // group); the engine reported nothing.
    const QStringList boxes = studioBoxTexts();
    ASSERT_EQ(boxes.size(), 1) << boxes.join(u'\n').toStdString();
    EXPECT_TRUE(boxes[0].endsWith(QStringLiteral("\n\nline\\nbreak.txt\n$")))
        << boxes[0].toStdString();
    EXPECT_EQ(engineBoxTexts(), QStringList());
}

// A zip file changed on disk after it was read: it is read again before the list is built; the
// chosen entry that is gone is named in a box, the one still there is extracted.
TEST_F(EngineOps, ExpandAfterTheZipChangedOnDisk)
{
    const QString zip = path(QStringLiteral("changing.zip"));
    ASSERT_TRUE(makeZip(
        zip, {{QStringLiteral("docs/keep.txt"), 30}, {QStringLiteral("docs/gone.txt"), 30}}));
    ASSERT_TRUE(openNow(zip));
    ZipRecord &z = *model.FindZip(zip);
    Node *docs = z.ZipNode->child(0);
    const FolderRecord *folder = z.folder(QStringLiteral("docs/"));
    model.toggleEntries(docs, {folder->indexOf(u"keep.txt"), folder->indexOf(u"gone.txt")});
    // Rewritten by another program, without gone.txt (and a second later, so the stamp differs).
    QThread::msleep(20);
    ASSERT_TRUE(
        makeZip(zip, {{QStringLiteral("docs/keep.txt"), 31}, {QStringLiteral("docs/new.txt"), 5}}));

    ExpandOperation op(setup());
    const QString target = path(QStringLiteral("changed-out"));
    ASSERT_TRUE(op.expand(model, target));
    waitTasks([&op] { return op.runningTasks(); });
    EXPECT_EQ(filesBelow(target), QStringList{QStringLiteral("docs/keep.txt")});
    EXPECT_EQ(QFileInfo(target + QStringLiteral("/docs/keep.txt")).size(), 31);
    const QStringList boxes = studioBoxTexts();
    ASSERT_EQ(boxes.size(), 1) << boxes.join(u'\n').toStdString();
    EXPECT_TRUE(boxes[0].contains(zip + QStringLiteral(": docs/gone.txt")))
        << boxes[0].toStdString();
}

// Testing two chosen zip files: both sound gives "Chosen files tested."; one truncated on disk
// after it was read gives the engine's box naming it and a Studio box naming the failure.
TEST_F(EngineOps, TestTwoZipsOneOfThemTruncated)
{
    struct Case
    {
        const char *name;
        bool truncate;
        QString caption;
        QString text;
    } cases[] = {
        {"both sound", false, QStringLiteral("ZIP TEST"), QStringLiteral("Chosen files tested.")},
        {"the second truncated", true, QStringLiteral("ZIP TEST Error"),
         QStringLiteral("The test found damage")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString good = dir.filePath(QStringLiteral("good.zip"));
        const QString bad = dir.filePath(QStringLiteral("bad.zip"));
        ASSERT_TRUE(makeZip(good, {{QStringLiteral("a.txt"), 5000}}));
        ASSERT_TRUE(
            makeZip(bad, {{QStringLiteral("b.txt"), 50000}, {QStringLiteral("c.txt"), 50000}}));
        Neighborhood m;
        m.setReaderLibraryFolders({s_sandbox->installFolder()});
        ModelContext ctx(m);
        for (const QString &zip : {good, bad}) {
            bool opened = false;
            m.OpenZip(zip, nullptr, [&](bool ok) { opened = ok; });
            while (m.isReading())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            ASSERT_TRUE(opened);
            ZipRecord &z = *m.FindZip(zip);
            m.toggleEntries(z.ZipNode, {0}); // one file chosen: the whole zip is tested
        }
        if (c.truncate) {
            ASSERT_TRUE(QFile::resize(bad, QFileInfo(bad).size() / 2));
        }
        const std::vector<platform::MessageBoxRequest> before = studioBoxes();
        TestCommands test(setup());
        EXPECT_EQ(m.BuildChosenZipList(), (QStringList{good, bad}));
        test.start(Command::TestSelected, ctx);
        waitTasks([&test] { return test.runningTasks(); });
        const std::vector<platform::MessageBoxRequest> after = studioBoxes();
        ASSERT_EQ(after.size(), before.size() + 1);
        EXPECT_EQ(after.back().caption, c.caption);
        EXPECT_TRUE(after.back().text.startsWith(c.text)) << after.back().text.toStdString();
        EXPECT_EQ(unzipTestPasses(bad), !c.truncate);
        const QString engine = engineBoxTexts().join(u'\n');
        EXPECT_EQ(engine.contains(QStringLiteral("bad.zip")), c.truncate) << engine.toStdString();
        QFile::remove(engineLog);
    }
}

// An engine that cannot be started: the Part's "... Module missing" box under its caption, no
// list file left behind, nothing opened.
TEST_F(EngineOps, AMissingEngineIsNamedInItsBox)
{
    const QString zip = path(QStringLiteral("any.zip"));
    ASSERT_TRUE(makeZip(zip, {{QStringLiteral("a.txt"), 10}}));
    ASSERT_TRUE(openNow(zip));
    ZipRecord &z = *model.FindZip(zip);
    model.toggleEntries(z.ZipNode, {0});
    OperationSetup missing = setup();
    missing.engines.zipEngine = path(QStringLiteral("no/hbpacker"));
    missing.engines.unzipEngine = path(QStringLiteral("no/hbunpacker"));
    missing.engines.testEngine = path(QStringLiteral("no/hbtester"));

    CompressOperation compress(missing);
    compress.wizard().setTarget({path(QStringLiteral("made.zip")), true, 0});
    compress.wizard().setLists({}, {}, {zip});
    compressThroughWizard(compress);
    ExpandOperation expand(missing);
    ASSERT_TRUE(expand.expand(model, path(QStringLiteral("out"))));
    waitTasks([&expand] { return expand.runningTasks(); });
    TestCommands test(missing);
    test.start(Command::TestSelected, context);
    waitTasks([&test] { return test.runningTasks(); });

    EXPECT_EQ(
        studioBoxTexts(),
        (QStringList{
            QStringLiteral("ZIP Error: Orvanta Zip Module missing. Please re-install Harbel."),
            QStringLiteral("UNZIP Error: Orvanta Unzip Module missing. Please re-install Harbel."),
            QStringLiteral(
                "ZIP TEST Error: Orvanta Zip Test Module missing. Please re-install Harbel.")}));
    EXPECT_EQ(model.FindZip(path(QStringLiteral("made.zip"))), nullptr);
    EXPECT_EQ(QDir(s_sandbox->installFolder()).entryList({QStringLiteral("hbs*.tmp")}, QDir::Files),
              QStringList());
}

// An engine stopped by a signal (here it kills itself before it reads its list): the zip and the
// tree stay as they were, nothing is opened, nothing lands in the target, and one box per task
// names the signal under the task's own caption.
TEST_F(EngineOps, AnEngineStoppedByASignalChangesNothingAndIsNamed)
{
    const QString killed = path(QStringLiteral("killed-engine.sh"));
    ASSERT_TRUE(writeFile(killed, "#!/bin/sh\nkill -KILL $$\n"));
    ASSERT_TRUE(
        QFile::setPermissions(killed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString zip = path(QStringLiteral("kept.zip"));
    ASSERT_TRUE(makeZip(zip, {{QStringLiteral("a.txt"), 100}, {QStringLiteral("b.txt"), 200}}));
    QFile original(zip);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();
    ASSERT_TRUE(openNow(zip));
    model.select(model.FindZip(zip)->ZipNode);
    const QString source = path(QStringLiteral("new.txt"));
    ASSERT_TRUE(writeFile(source, "new\n"));
    OperationSetup stopped = setup();
    stopped.engines.zipEngine = killed;
    stopped.engines.unzipEngine = killed;
    stopped.engines.testEngine = killed;

    CompressOperation add(stopped);
    ASSERT_TRUE(add.chooseSelectedZip(model));
    add.wizard().setLists({}, {}, {source});
    compressThroughWizard(add);
    CompressOperation create(stopped);
    create.wizard().setTarget({path(QStringLiteral("never-made.zip")), true, 0});
    create.wizard().setLists({}, {}, {source});
    compressThroughWizard(create);
    // Chosen after the Add run: its follow-up read the zip again.
    model.toggleEntries(model.FindZip(zip)->ZipNode, {0});
    ExpandOperation expand(stopped);
    const QString target = path(QStringLiteral("stopped-out"));
    ASSERT_TRUE(expand.expand(model, target));
    waitTasks([&expand] { return expand.runningTasks(); });
    TestCommands test(stopped);
    test.start(Command::TestSelected, context);
    waitTasks([&test] { return test.runningTasks(); });

    QFile after(zip);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
    ASSERT_NE(model.FindZip(zip), nullptr);
    EXPECT_EQ(model.FindZip(zip)->EntryCount, 2);
    EXPECT_EQ(model.FindZip(path(QStringLiteral("never-made.zip"))), nullptr);
    EXPECT_EQ(filesBelow(target), QStringList());
    const QStringList boxes = studioBoxTexts();
    ASSERT_EQ(boxes.size(), 4) << boxes.join(u'\n').toStdString();
    const QStringList captions{QStringLiteral("Orvanta Zip: Compressing into \"") + zip,
                               QStringLiteral("Orvanta Zip: Compressing into \"") +
                                   path(QStringLiteral("never-made.zip")),
                               QStringLiteral("Orvanta Unzip: Decompressing the chosen files"),
                               QStringLiteral("ZIP TEST Error: The test engine was stopped")};
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        EXPECT_TRUE(boxes[i].startsWith(captions[i])) << boxes[i].toStdString();
        EXPECT_TRUE(boxes[i].contains(QStringLiteral("signal 9"))) << boxes[i].toStdString();
    }
}
