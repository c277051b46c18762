// SPDX-License-Identifier: GPL-3.0-or-later
// The Zip Neighborhood model without windows: reading zip files into memory (on the model's own
// thread), the tree it maps, closing and refreshing, the change check, chosen items and the lists
// built from them over hostile names, the display texts, the zip-library message rule and the
// temporary folders.
#include "studio/core/neighborhood.h"

#include "common/unzipfile.h"
#include "platform/messagebox.h"
#include "studio/core/contentslist.h"
#include "studio/core/zipmessages.h"
#include "tests/studio/core/ziptestdata.h"
#include "tests/support/coreapplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace hb::studio;
using namespace Qt::StringLiterals;

// googletest finds this overload and prints QString values quoted in failure messages instead of
// as raw bytes.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

using hb::studio::test::makeRawNameZip;
using hb::studio::test::makeZip;
using hb::studio::test::ZipItem;

namespace {

// Lets the model's readings end (their results arrive through the event loop).
bool settle(Neighborhood &model)
{
    // Each pass waits up to 20 ms for events, with a 60 s cap overall. The final processEvents
    // delivers results posted just as the reading ended.
    QElapsedTimer timer;
    timer.start();
    while (model.isReading() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    QCoreApplication::processEvents();
    return !model.isReading();
}

// Opens path and waits for the reading; true when the zip file is open then.
bool openNow(Neighborhood &model, const QString &path, Node *link = nullptr)
{
    // Only Started counts. A refused request, or an open of a path that is already open, returns
    // false without waiting, and opened stays false unless the callback reports success.
    bool opened = false;
    if (model.OpenZip(path, link, [&](bool ok) { opened = ok; }) != OpenResult::Started)
        return false;
    settle(model);
    return opened;
}

int entryIndex(const FolderRecord *folder, const QString &name)
{
    // -1 when the folder record does not exist, for example a folder with no files.
    return folder ? int(folder->indexOf(name)) : -1;
}

// Records what the model tells the windows.
class RecordingUi : public NeighborhoodUi
{
public:
    // Status texts in the order the model sent them.
    QStringList statuses;
    // Runs inside showStatus. A test can use it to act at a precise point of a reading, as the
    // stop test does.
    std::function<void(const QString &)> onStatus;
    void showStatus(const QString &text) override
    {
        statuses << text;
        if (onStatus)
            onStatus(text);
    }
    // Counts of find requests that ended served or dropped.
    int served = 0;
    int dropped = 0;
    void findRequestServed() override { ++served; }
    void findRequestDropped() override { ++dropped; }
};

// Each test gets a fresh temporary directory as studio folder. Its message box handler records
// each box and answers with a default answer.
class NeighborhoodTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        model.setReaderLibraryFolders({QStringLiteral(HB_ROOT_DIR)});
        model.setStudioFolder(dir.path() + u'/');
        hb::platform::setMessageBoxHandler([this](const hb::platform::MessageBoxRequest &r) {
            boxes.push_back(r);
            return hb::platform::MessageBoxAnswer{};
        });
    }
    void TearDown() override { hb::platform::setMessageBoxHandler({}); }

    // EXPECT rather than ASSERT, because googletest's ASSERT macros can only be used in functions
    // returning void.
    QString zip(const QString &name, const std::vector<ZipItem> &items)
    {
        const QString path = dir.path() + u'/' + name;
        EXPECT_TRUE(makeZip(path, items));
        return path;
    }
    static QStringList childTexts(const Node *node)
    {
        QStringList texts;
        for (const auto &c : node->children)
            texts << c->text;
        return texts;
    }
    static Node *child(Node *node, const QString &text)
    {
        for (const auto &c : node->children)
            if (c->text == text)
                return c.get();
        return nullptr;
    }

    // Members are built in declaration order, so ui exists before model takes its address, and
    // model is destroyed before ui.
    QTemporaryDir dir;
    RecordingUi ui;
    Neighborhood model{&ui};
    std::vector<hb::platform::MessageBoxRequest> boxes;
};

TEST_F(NeighborhoodTest, TopLevelNodes)
{
    EXPECT_EQ(childTexts(model.desktop()), (QStringList{QStringLiteral("My Zip Files"),
                                                        QStringLiteral("My Favorite Zip Files")}));
    EXPECT_EQ(model.desktop()->text, QStringLiteral("Harbel Desktop"));
    EXPECT_TRUE(model.desktop()->expanded);
    EXPECT_TRUE(model.desktop()->isStructural());
}

TEST_F(NeighborhoodTest, OnlyEntryDeepInFoldersCreatesIntermediateFolders)
{
    // The single file sits two folders deep. The zip gets one folder record, a/b/, while the tree
    // still gets nodes for both a and b.
    const QString path = zip(QStringLiteral("deep.zip"), {{QStringLiteral("a/b/c.txt"), 10}});
    ASSERT_TRUE(openNow(model, path));
    ZipRecord *record = model.FindZip(path);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->EntryCount, 1);
    ASSERT_EQ(record->Folders.size(), 1u);
    EXPECT_EQ(record->Folders[0]->Path, QStringLiteral("a/b/"));
    EXPECT_EQ(model.FindFolder(path, rootFolderPath()), nullptr); // the top level lists nothing
    Node *zipNode = record->ZipNode;
    EXPECT_EQ(zipNode->text, QStringLiteral("deep.zip"));
    EXPECT_EQ(zipNode->parent, model.myZipFiles());
    Node *a = child(zipNode, QStringLiteral("a"));
    ASSERT_NE(a, nullptr);
    Node *b = child(a, QStringLiteral("b"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(model.FolderOfNode(b), QStringLiteral("a/b/"));
    EXPECT_EQ(model.FolderOfNode(zipNode), rootFolderPath());
    EXPECT_EQ(model.ZipOfNode(b), record);
    EXPECT_EQ(model.selected(), zipNode);
    EXPECT_TRUE(zipNode->expanded);
    // Three statuses in order: the reading, the mapping with its file count, and the final count.
    EXPECT_EQ(
        ui.statuses,
        (QStringList{QStringLiteral("Reading file \"") + path + QStringLiteral("\" into memory."),
                     QStringLiteral("Mapping the tree of 1 files in zip file \"") + path +
                         QStringLiteral("\"."),
                     QStringLiteral("Read 1 files into memory from zip \"") + path +
                         QStringLiteral("\".")}));
}

TEST_F(NeighborhoodTest, EmptyFileIsZipWithoutEntries)
{
    // A zero-byte file is read as a zip with no entries, an empty date and a total size of 0, not
    // as an error.
    const QString path = dir.path() + QStringLiteral("/empty.zip");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_TRUE(openNow(model, path));
    ZipRecord *record = model.FindZip(path);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->EntryCount, 0);
    EXPECT_EQ(record->ZipNode->childCount(), 0);
    EXPECT_TRUE(record->DateText.isEmpty());
    EXPECT_EQ(record->TotalSize, 0);
}

TEST_F(NeighborhoodTest, DirectoryEntriesMakeFoldersButNoRows)
{
    const QString path = zip(QStringLiteral("dirs.zip"), {{QStringLiteral("d/"), 0},
                                                          {QStringLiteral("d/x.txt"), 5},
                                                          {QStringLiteral("e/"), 0},
                                                          {QStringLiteral("top.txt"), 3}});
    ASSERT_TRUE(openNow(model, path));
    ZipRecord *record = model.FindZip(path);
    // Directory entries count in EntryCount, 4 here, but list no rows. e/ has a folder record with
    // no files.
    EXPECT_EQ(record->EntryCount, 4);
    EXPECT_EQ(childTexts(record->ZipNode), (QStringList{QStringLiteral("d"), QStringLiteral("e")}));
    EXPECT_EQ(model.FindFolder(path, QStringLiteral("d/"))->names(),
              QStringList{QStringLiteral("x.txt")});
    EXPECT_FALSE(model.FindFolder(path, QStringLiteral("e/"))->hasFiles());
    EXPECT_EQ(model.FindFolder(path, rootFolderPath())->names(),
              QStringList{QStringLiteral("top.txt")});
    // 5 + 3 bytes: only file sizes add to TotalSize.
    EXPECT_EQ(record->TotalSize, 8);
}

TEST_F(NeighborhoodTest, ZeroByteStoredEntryTexts)
{
    const QString path = zip(QStringLiteral("zero.zip"), {{QStringLiteral("nothing.dat"), 0, true},
                                                          {QStringLiteral("some.txt"), 5000}});
    ASSERT_TRUE(openNow(model, path));
    const FolderRecord *top = model.FindFolder(path, rootFolderPath());
    ASSERT_NE(top, nullptr);
    // Even a 0-byte entry shows as 1KB (0 / 1024 + 1). With nothing packed, its ratio is 1.0:1.
    EXPECT_EQ(top->sizeText(0), QStringLiteral("1KB"));
    EXPECT_EQ(top->ratioText(0), QStringLiteral("1.0:1"));
    EXPECT_EQ(top->dateText(0), QStringLiteral("05/17/20 10:30:00"));
    EXPECT_EQ(top->attributeText(0), QStringLiteral("A"));
    EXPECT_EQ(top->crcText(0), QStringLiteral("00000000"));
    EXPECT_FALSE(model.types().typeOf(top->name(0)).isEmpty());
    // 5000 / 1024 = 4, plus 1, gives 5KB.
    EXPECT_EQ(top->sizeText(1), QStringLiteral("5KB"));
}

TEST_F(NeighborhoodTest, SamePathTwiceSelectsTheOpenNode)
{
    const QString path = zip(QStringLiteral("twice.zip"), {{QStringLiteral("x.txt"), 5}});
    ASSERT_TRUE(openNow(model, path));
    Node *node = model.FindZip(path)->ZipNode;
    model.select(model.desktop());
    // The second OpenZip is not Started, so openNow is false. Instead the existing node is
    // selected again, and no second node or record appears.
    EXPECT_FALSE(openNow(model, path));
    EXPECT_EQ(model.selected(), node);
    EXPECT_EQ(model.myZipFiles()->childCount(), 1);
    EXPECT_EQ(model.openZips(), QStringList{path});
}

TEST_F(NeighborhoodTest, UnreadableFileKeepsNothing)
{
    const QString path = dir.path() + QStringLiteral("/bad.zip");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a zip file at all");
    f.close();
    // Bytes that are not a zip leave no record or node, and the model is not reading afterwards.
    EXPECT_FALSE(openNow(model, path));
    EXPECT_EQ(ui.statuses.last(), QStringLiteral("Error reading file \"") + path +
                                      QStringLiteral("\" into memory, try fixing it."));
    EXPECT_EQ(model.FindZip(path), nullptr);
    EXPECT_TRUE(model.openZips().isEmpty());
    EXPECT_EQ(model.myZipFiles()->childCount(), 0);
    EXPECT_FALSE(model.isReading());
    // The library's box: the main window's title, the brand word gone with the blank after it,
    // the file named once.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.back().caption, QStringLiteral("Orvanta Harbix"));
    const QString text = boxes.back().text;
    EXPECT_TRUE(text.startsWith(QLatin1String("not a zip file"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(u": " + path)) << text.toStdString();
    EXPECT_EQ(text.count(path), 1);
    // A missing file fails the same way, with its reason.
    const QString missing = dir.path() + QStringLiteral("/missing.zip");
    // The same failure path for a path that does not exist, with the system's reason in the box.
    EXPECT_FALSE(openNow(model, missing));
    EXPECT_TRUE(model.openZips().isEmpty());
    EXPECT_EQ(boxes.back().text, QStringLiteral("Cannot read \"") + missing +
                                     QStringLiteral("\": No such file or directory."));
}

TEST_F(NeighborhoodTest, LinksOpenCloseAndRefresh)
{
    const QString path = zip(QStringLiteral("linked.zip"), {{QStringLiteral("f/x.txt"), 5}});
    Node *folder = model.addFavoriteFolder(QStringLiteral("Mine"));
    Node *link = model.addLink(folder, path);
    // An unopened link shows its full path and carries linkMark.
    EXPECT_TRUE(link->linkMark);
    EXPECT_EQ(link->text, path);
    ASSERT_TRUE(openNow(model, link->text, link));
    // Opening through the link turns the same node into a Zip node named by its file name, and the
    // record remembers it came from a link.
    EXPECT_EQ(link->kind, NodeKind::Zip);
    EXPECT_EQ(link->text, QStringLiteral("linked.zip"));
    EXPECT_FALSE(link->linkMark);
    EXPECT_TRUE(model.FindZip(path)->FromLink);
    EXPECT_EQ(childTexts(link), QStringList{QStringLiteral("f")});

    // Refreshing through a folder node re-reads the whole zip. The link node stays at index 0 of
    // its favourite folder.
    model.RefreshZip(child(link, QStringLiteral("f")));
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(folder->childCount(), 1);
    EXPECT_EQ(folder->child(0), link); // refreshed in place, still from the link
    EXPECT_EQ(link->kind, NodeKind::Zip);

    // Closing through a folder node closes the whole zip. The node becomes a link again with its
    // path text, and the favourite folder is selected.
    model.CloseZip(child(link, QStringLiteral("f")));
    EXPECT_EQ(link->kind, NodeKind::Link);
    EXPECT_TRUE(link->linkMark);
    EXPECT_EQ(link->text, path);
    EXPECT_EQ(link->childCount(), 0);
    EXPECT_EQ(model.selected(), folder);
    EXPECT_EQ(model.FindZip(path), nullptr);
    EXPECT_TRUE(model.openZips().isEmpty()) << model.openZips().join(u',').toStdString();
}

TEST_F(NeighborhoodTest, RefreshUnderMyZipFilesMovesToTheEnd)
{
    const QString one = zip(QStringLiteral("one.zip"), {{QStringLiteral("x.txt"), 5}});
    const QString two = zip(QStringLiteral("two.zip"), {{QStringLiteral("y.txt"), 5}});
    ASSERT_TRUE(openNow(model, one));
    ASSERT_TRUE(openNow(model, two));
    // Refreshing the first zip under My Zip Files re-reads it and moves it after two.zip.
    model.RefreshZip(model.myZipFiles()->child(0));
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(childTexts(model.myZipFiles()),
              (QStringList{QStringLiteral("two.zip"), QStringLiteral("one.zip")}));
    model.CloseZip(model.myZipFiles()); // a structural node: nothing
    EXPECT_EQ(model.myZipFiles()->childCount(), 2);
    // child(0) is now two.zip, so one.zip is the only zip left open.
    model.CloseZip(model.myZipFiles()->child(0));
    EXPECT_EQ(childTexts(model.myZipFiles()), QStringList{QStringLiteral("one.zip")});
    EXPECT_EQ(model.openZips(), QStringList{one});
}

TEST_F(NeighborhoodTest, IconClickOnCollapsedAndExpandedZipNode)
{
    const QString path = zip(QStringLiteral("icons.zip"), {{QStringLiteral("top.txt"), 5},
                                                           {QStringLiteral("a/x.txt"), 5},
                                                           {QStringLiteral("a/b/y.txt"), 5}});
    ASSERT_TRUE(openNow(model, path));
    ZipRecord *zip = model.FindZip(path);
    Node *node = zip->ZipNode;
    Node *a = child(node, QStringLiteral("a"));
    Node *b = child(a, QStringLiteral("b"));

    // expandedFromView reports the tree view's expanded state to the model, and the icon click
    // reads it.
    model.expandedFromView(node, true);
    model.iconClicked(node); // expanded: only the top level
    EXPECT_EQ(zip->ChosenFolders.list(), QStringList{rootFolderPath()});
    EXPECT_TRUE(node->chosenMark);
    EXPECT_FALSE(a->chosenMark);
    model.iconClicked(node);
    EXPECT_TRUE(zip->ChosenFolders.isEmpty());
    EXPECT_FALSE(node->chosenMark);

    model.expandedFromView(node, false);
    // Collapsed, the click chooses the zip's top level and every folder below it, and marks each
    // folder node.
    model.iconClicked(node); // collapsed: every folder below
    EXPECT_EQ(zip->ChosenFolders.list(),
              (QStringList{rootFolderPath(), QStringLiteral("a/"), QStringLiteral("a/b/")}));
    EXPECT_TRUE(a->chosenMark && b->chosenMark);
    model.iconClicked(node);
    EXPECT_TRUE(zip->ChosenFolders.isEmpty());
    EXPECT_FALSE(a->chosenMark || b->chosenMark);

    // A folder node: expanded chooses only itself, collapsed its whole tree.
    model.expandedFromView(a, true);
    model.iconClicked(a);
    EXPECT_EQ(zip->ChosenFolders.list(), QStringList{QStringLiteral("a/")});
    EXPECT_EQ(model.selected(), a);
    model.iconClicked(a);
    model.expandedFromView(a, false);
    model.iconClicked(a);
    EXPECT_EQ(zip->ChosenFolders.list(),
              (QStringList{QStringLiteral("a/"), QStringLiteral("a/b/")}));
}

// The chosen states of the table below, set on one.zip (top.txt, a/x.txt, a/y.txt, b/z.txt) and
// two.zip (q.txt), and the lines each list builder writes.
struct ListCase
{
    const char *name;
    // Sets the chosen state on the two freshly opened records; the first is one.zip, the second
    // two.zip.
    std::function<void(Neighborhood &, ZipRecord &, ZipRecord &)> choose;
    // Expected BuildExpandList output, one line per element.
    QStringList expand;
    // Expected BuildEraseList output, one line per element.
    QStringList erase;
    // Expected BuildChosenZipList output, as zip paths.
    QStringList chosenZips; // "one", "two"
};

TEST_F(NeighborhoodTest, ListBuildersOnATableOfChosenStates)
{
    const QString one = zip(QStringLiteral("one.zip"), {{QStringLiteral("top.txt"), 5},
                                                        {QStringLiteral("a/x.txt"), 5},
                                                        {QStringLiteral("a/y.txt"), 5},
                                                        {QStringLiteral("b/z.txt"), 5}});
    const QString two = zip(QStringLiteral("two.zip"), {{QStringLiteral("q.txt"), 5}});
    const QString dest = QStringLiteral("/dest/");
    // Separator line written before each zip's path in the erase list.
    const QString E = QStringLiteral("\\|/");
    // Appends straight to ChosenFolders, bypassing the node marks that the model's own choose
    // calls set.
    auto chooseFolder = [](ZipRecord &z, const QString &p) { z.ChosenFolders.append(p); };
    auto toggle = [](ZipRecord &z, const QString &p, const QString &n) {
        // Flips the entry's index in the folder's Toggles. In a chosen folder a toggled entry is
        // left out; in an unchosen folder it is chosen on its own, listed in toggle order.
        z.folder(p)->Toggles.flip(entryIndex(z.folder(p), n));
    };
    const std::vector<ListCase> cases = {
        {"nothing chosen",
         [](Neighborhood &, ZipRecord &, ZipRecord &) {},
         {QStringLiteral("$")},
         {E, one, E, two},
         {}},
        {"top level of one",
         [&](Neighborhood &, ZipRecord &o, ZipRecord &) { chooseFolder(o, rootFolderPath()); },
         {one, dest, QStringLiteral("*.*"), QStringLiteral("$")},
         {E, one, QStringLiteral("\"top.txt\""), E, two},
         {one}},
        {"whole folder with a toggle",
         [&](Neighborhood &, ZipRecord &o, ZipRecord &) {
             chooseFolder(o, QStringLiteral("a/"));
             toggle(o, QStringLiteral("a/"), QStringLiteral("y.txt"));
         },
         {one, dest, QStringLiteral("a/x.txt"), QStringLiteral("$")},
         {E, one, QStringLiteral("\"a/x.txt\""), E, two},
         {one}},
        {"toggles only, and all of two",
         [&](Neighborhood &, ZipRecord &o, ZipRecord &t) {
             toggle(o, QStringLiteral("a/"), QStringLiteral("y.txt"));
             toggle(o, QStringLiteral("a/"), QStringLiteral("x.txt"));
             chooseFolder(t, rootFolderPath());
         },
         {one, dest, QStringLiteral("a/y.txt"), QStringLiteral("a/x.txt"), QStringLiteral("$"), two,
          dest, QStringLiteral("*.*"), QStringLiteral("$")},
         {E, one, QStringLiteral("\"a/y.txt\" \"a/x.txt\""), E, two, QStringLiteral("\"q.txt\"")},
         {one, two}},
        {"whole folder with every file toggled",
         [&](Neighborhood &, ZipRecord &o, ZipRecord &) {
             // With both files of a/ toggled out, the expand list is just "$". The erase list
             // holds an empty line for a/, and one still counts as chosen because a/ stays in
             // ChosenFolders.
             chooseFolder(o, QStringLiteral("a/"));
             toggle(o, QStringLiteral("a/"), QStringLiteral("x.txt"));
             toggle(o, QStringLiteral("a/"), QStringLiteral("y.txt"));
         },
         {QStringLiteral("$")},
         {E, one, QString(), E, two},
         {one}},
    };
    for (const ListCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own model and fresh records, so choices do not carry over. ui is
        // shared, so statuses accumulate.
        Neighborhood m(&ui);
        m.setReaderLibraryFolders({QStringLiteral(HB_ROOT_DIR)});
        ASSERT_TRUE(openNow(m, one));
        ASSERT_TRUE(openNow(m, two));
        c.choose(m, *m.FindZip(one), *m.FindZip(two));
        EXPECT_EQ(m.BuildExpandList(dest), c.expand);
        EXPECT_EQ(m.BuildEraseList(), c.erase);
        EXPECT_EQ(m.BuildChosenZipList(), c.chosenZips);
        // The install list ignores choices. It names every folder with files as a wildcard, root
        // first.
        EXPECT_EQ(m.BuildInstallList(one, dest),
                  (QStringList{one, dest, QStringLiteral("*.*"), QStringLiteral("a/*.*"),
                               QStringLiteral("b/*.*"), QStringLiteral("$")}));
    }
}

// One fixture of hostile names, copied as x/a.zip and y/a.zip (two zip files of one name): ":"
// in names and in a folder's name, a line break, a name that is not UTF-8 (read as CP437). Each
// row chooses something by identity (node, entry index, zip node) and names what every list
// builder must then hold: exactly the intended entries of exactly the intended zip file.
struct HostileCase
{
    const char *name;
    std::function<void(Neighborhood &, ZipRecord &x, ZipRecord &y)> choose;
    // Each expectation takes x's and y's paths, so a list that named the wrong a.zip fails even
    // though both share a file name.
    std::function<QStringList(const QString &x, const QString &y)> expand, erase, chosenZips;
};

TEST_F(NeighborhoodTest, HostileNamesChooseAndListExactlyTheIntendedEntries)
{
    const QList<QByteArray> names{"notes:v2.txt",   "line\nbreak.txt", "caf\xe9.txt",
                                  "logs/10:00.txt", "logs/10:30.txt",  "10:/inside.txt",
                                  "docs/readme.txt"};
    const QString fixture = dir.path() + QStringLiteral("/hostile.zip");
    // Raw name bytes are written as given, so the reader's own decoding of names that are not
    // UTF-8 is what gets tested.
    ASSERT_TRUE(makeRawNameZip(fixture, names));
    QDir().mkpath(dir.path() + QStringLiteral("/x"));
    QDir().mkpath(dir.path() + QStringLiteral("/y"));
    const QString x = dir.path() + QStringLiteral("/x/a.zip");
    const QString y = dir.path() + QStringLiteral("/y/a.zip");
    ASSERT_TRUE(QFile::copy(fixture, x));
    ASSERT_TRUE(QFile::copy(fixture, y));
    const QString dest = QStringLiteral("/dest/");
    const QString E = QStringLiteral("\\|/");
    const QString cp437 = QStringLiteral("caf\u0398.txt"); // 0xE9 in CP437

    auto entry = [](ZipRecord &z, const QString &folder, const QString &name) {
        return entryIndex(z.folder(folder), name);
    };
    // Searches only the zip node's direct children. The cast gives both returns the same Node*
    // type, so the lambda's return type can be deduced.
    auto folderNode = [](ZipRecord &z, const QString &text) {
        for (const auto &c : z.ZipNode->children)
            if (c->text == text)
                return c.get();
        return static_cast<Node *>(nullptr);
    };
    const std::vector<HostileCase> cases = {
        {"the folder named 10: chosen through its node",
         [&](Neighborhood &m, ZipRecord &, ZipRecord &zy) {
             // ChooseTree on y's "10:" node chooses that folder, which holds inside.txt, in y
             // only.
             m.ChooseTree(folderNode(zy, u"10:"_s));
         },
         [&](const QString &, const QString &b) {
             return QStringList{b, dest, u"10:/*.*"_s, u"$"_s};
         },
         [&](const QString &a, const QString &b) {
             return QStringList{E, a, E, b, u"\"10:/inside.txt\""_s};
         },
         [&](const QString &, const QString &b) { return QStringList{b}; }},
        {"notes:v2.txt at the top of x",
         [&](Neighborhood &m, ZipRecord &zx, ZipRecord &) {
             m.toggleEntries(zx.ZipNode, {entry(zx, rootFolderPath(), u"notes:v2.txt"_s)});
         },
         [&](const QString &a, const QString &) {
             return QStringList{a, dest, u"notes:v2.txt"_s, u"$"_s};
         },
         [&](const QString &a, const QString &b) {
             return QStringList{E, a, u"\"notes:v2.txt\""_s, E, b};
         },
         [&](const QString &a, const QString &) { return QStringList{a}; }},
        {"logs/10:00.txt of y, with the folder chosen but 10:30.txt",
         [&](Neighborhood &m, ZipRecord &, ZipRecord &zy) {
             Node *logs = folderNode(zy, u"logs"_s);
             // The folder is chosen through selection. Toggling 10:30.txt out leaves only
             // 10:00.txt of logs/.
             m.select(logs);
             m.chooseSelectedFolder(true);
             m.toggleEntries(logs, {entry(zy, u"logs/"_s, u"10:30.txt"_s)});
         },
         [&](const QString &, const QString &b) {
             return QStringList{b, dest, u"logs/10:00.txt"_s, u"$"_s};
         },
         [&](const QString &a, const QString &b) {
             return QStringList{E, a, E, b, u"\"logs/10:00.txt\""_s};
         },
         [&](const QString &, const QString &b) { return QStringList{b}; }},
        {"the name with a line break, in y",
         [&](Neighborhood &m, ZipRecord &, ZipRecord &zy) {
             m.toggleEntries(zy.ZipNode, {entry(zy, rootFolderPath(), u"line\nbreak.txt"_s)});
         },
         [&](const QString &, const QString &b) {
             return QStringList{b, dest, u"line\nbreak.txt"_s, u"$"_s};
         },
         [&](const QString &a, const QString &b) {
             return QStringList{E, a, E, b, u"\"line\nbreak.txt\""_s};
         },
         [&](const QString &, const QString &b) { return QStringList{b}; }},
        {"the name that is not UTF-8, in x",
         [&](Neighborhood &m, ZipRecord &zx, ZipRecord &) {
             m.toggleEntries(zx.ZipNode, {entry(zx, rootFolderPath(), cp437)});
         },
         [&](const QString &a, const QString &) {
             return QStringList{a, dest, cp437, u"$"_s};
         },
         [&](const QString &a, const QString &b) {
             return QStringList{E, a, u'"' + cp437 + u'"', E, b};
         },
         [&](const QString &a, const QString &) { return QStringList{a}; }},
        {"the second a.zip chosen from its row under My Zip Files",
         [&](Neighborhood &m, ZipRecord &, ZipRecord &zy) {
             // Toggling y's node under My Zip Files chooses all of y, so every folder appears as a
             // wildcard.
             m.toggleZips(m.myZipFiles(), {zy.ZipNode});
         },
         [&](const QString &, const QString &b) {
             return QStringList{b,     dest, u"*.*"_s, u"logs/*.*"_s, u"10:/*.*"_s, u"docs/*.*"_s,
                                u"$"_s};
         },
         [&](const QString &a, const QString &b) {
             // y's root line quotes each of its three names separately, with the line break kept
             // inside its quotes.
             return QStringList{E,
                                a,
                                E,
                                b,
                                u"\"notes:v2.txt\" \"line\nbreak.txt\" \""_s + cp437 + u'"',
                                u"\"logs/10:00.txt\" \"logs/10:30.txt\""_s,
                                u"\"10:/inside.txt\""_s,
                                u"\"docs/readme.txt\""_s};
         },
         [&](const QString &, const QString &b) { return QStringList{b}; }},
    };
    for (const HostileCase &c : cases) {
        SCOPED_TRACE(c.name);
        Neighborhood m(&ui);
        m.setReaderLibraryFolders({QStringLiteral(HB_ROOT_DIR)});
        ASSERT_TRUE(openNow(m, x));
        ASSERT_TRUE(openNow(m, y));
        ZipRecord &zx = *m.FindZip(x);
        ZipRecord &zy = *m.FindZip(y);
        // Only "/" makes folders: "10:" is a folder of its own, "notes:v2.txt" a top-level file.
        EXPECT_EQ(childTexts(zy.ZipNode), (QStringList{u"logs"_s, u"10:"_s, u"docs"_s}));
        EXPECT_EQ(zy.folder(rootFolderPath())->names(),
                  (QStringList{u"notes:v2.txt"_s, u"line\nbreak.txt"_s, cp437}));
        c.choose(m, zx, zy);
        EXPECT_EQ(m.BuildExpandList(dest), c.expand(x, y));
        EXPECT_EQ(m.BuildEraseList(), c.erase(x, y));
        EXPECT_EQ(m.BuildChosenZipList(), c.chosenZips(x, y));
        // The install list for y is the same in every case, whatever was chosen.
        EXPECT_EQ(m.BuildInstallList(y, dest), (QStringList{y, dest, u"*.*"_s, u"logs/*.*"_s,
                                                            u"10:/*.*"_s, u"docs/*.*"_s, u"$"_s}));
    }

    // Reveals go by path: the second a.zip, and a folder of it.
    ASSERT_TRUE(openNow(model, x));
    ASSERT_TRUE(openNow(model, y));
    // Reveals take the path, so the second a.zip is found even though x has the same name.
    model.RevealZip(y);
    EXPECT_EQ(model.selected(), model.FindZip(y)->ZipNode);
    model.select(model.desktop());
    // RevealEntry selects the entry's folder, and takeRevealedEntry hands over the entry's name.
    model.RevealEntry(u"10:30.txt"_s, y, u"logs/"_s);
    EXPECT_EQ(model.FolderOfNode(model.selected()), u"logs/"_s);
    EXPECT_EQ(model.ZipOfNode(model.selected())->Path, y);
    EXPECT_EQ(model.takeRevealedEntry(), u"10:30.txt"_s);

    // Two links named alike: opening the second opens the second.
    QDir().mkpath(dir.path() + QStringLiteral("/p"));
    QDir().mkpath(dir.path() + QStringLiteral("/q"));
    const QString p = dir.path() + QStringLiteral("/p/a.zip");
    const QString q = dir.path() + QStringLiteral("/q/a.zip");
    ASSERT_TRUE(QFile::copy(fixture, p));
    ASSERT_TRUE(QFile::copy(fixture, q));
    Node *work = model.addFavoriteFolder(u"Work"_s);
    Node *linkP = model.addLink(work, p);
    Node *linkQ = model.addLink(work, q);
    // Opened through the link's data with the link node, so q's node becomes the Zip node and p is
    // never read.
    ASSERT_TRUE(openNow(model, linkQ->data, linkQ));
    EXPECT_EQ(linkQ->kind, NodeKind::Zip);
    EXPECT_EQ(linkP->kind, NodeKind::Link);
    EXPECT_EQ(model.FindZip(q)->ZipNode, linkQ);
    EXPECT_EQ(model.FindZip(p), nullptr);
}

// A zip file that changed on disk after it was read: the next list built for an operation is
// built from what the file holds now, and what was chosen stays chosen where it still exists.
TEST_F(NeighborhoodTest, AListBuiltAfterAChangeOnDiskNamesTheNewEntries)
{
    struct Case
    {
        const char *name;
        bool replaceByRename; // a new file renamed over the old (new inode), or rewritten in place
    } cases[] = {{"replaced by a new file", true}, {"rewritten in place", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path =
            zip(QStringLiteral("changing.zip"), {{u"docs/x.txt"_s, 5}, {u"docs/gone.txt"_s, 5}});
        Neighborhood m(&ui);
        m.setReaderLibraryFolders({QStringLiteral(HB_ROOT_DIR)});
        ASSERT_TRUE(openNow(m, path));
        // Before the change, docs is chosen with x.txt toggled out, so only gone.txt is listed.
        ZipRecord *before = m.FindZip(path);
        Node *docs = child(before->ZipNode, u"docs"_s);
        m.select(docs);
        m.chooseSelectedFolder(true);
        m.toggleEntries(docs, {entryIndex(before->folder(u"docs/"_s), u"x.txt"_s)});
        EXPECT_EQ(m.BuildExpandList(u"/d/"_s),
                  (QStringList{path, u"/d/"_s, u"docs/gone.txt"_s, u"$"_s}));

        const std::vector<ZipItem> now{{u"docs/x.txt"_s, 9}, {u"docs/new.txt"_s, 7}};
        // Both ways of changing the file are covered: a new inode renamed over the path, and the
        // same file truncated and written again.
        if (c.replaceByRename) {
            const QString fresh = dir.path() + QStringLiteral("/fresh.zip");
            ASSERT_TRUE(makeZip(fresh, now));
            ASSERT_EQ(
                ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()),
                0);
        } else {
            ASSERT_TRUE(makeZip(path, now)); // the same file, truncated and written again
        }
        QStringList list;
        bool built = false;
        // whenCurrent sees the file changed, reads it again and then runs the callback. x.txt's
        // toggle and docs' choice survive, so only new.txt is listed.
        m.whenCurrent([&] {
            list = m.BuildExpandList(u"/d/"_s);
            built = true;
        });
        ASSERT_TRUE(settle(m));
        ASSERT_TRUE(built);
        EXPECT_EQ(list, (QStringList{path, u"/d/"_s, u"docs/new.txt"_s, u"$"_s}));
        EXPECT_TRUE(ui.statuses.contains(u"The zip file \""_s + path +
                                         u"\" changed on disk; reading it again."_s));
        // Unchanged since: the list is built at once, without a reading.
        bool again = false;
        // Nothing changed since the last read, so the callback runs before whenCurrent returns and
        // no reading starts.
        m.whenCurrent([&] { again = true; });
        EXPECT_TRUE(again);
        EXPECT_FALSE(m.isReading());
        // Removed so the next case's zip() writes a new file at the same path.
        QFile::remove(path);
    }
}

// A task's follow-up: the zip file it changed is read again when open (at its place, from its
// link), and opened under "My Zip Files" when not.
TEST_F(NeighborhoodTest, RefreshOrOpenByPath)
{
    const QString linked = zip(u"linked.zip"_s, {{u"a.txt"_s, 5}});
    const QString fresh = zip(u"fresh.zip"_s, {{u"b.txt"_s, 5}});
    Node *folder = model.addFavoriteFolder(u"F"_s);
    Node *link = model.addLink(folder, linked);
    ASSERT_TRUE(openNow(model, linked, link));
    // The zip changes on disk after it was opened through its link.
    ASSERT_TRUE(makeZip(linked, {{u"a.txt"_s, 5}, {u"new.txt"_s, 5}})); // the task's change
    std::vector<bool> ended;
    // One zip is open and one is not. Both callbacks report true.
    model.refreshOrOpen(linked, [&](bool opened) { ended.push_back(opened); });
    model.refreshOrOpen(fresh, [&](bool opened) { ended.push_back(opened); });
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(ended, (std::vector<bool>{true, true}));
    EXPECT_EQ(model.FindZip(linked)->ZipNode, link); // still in its favourite folder
    EXPECT_EQ(model.FindFolder(linked, rootFolderPath())->names(),
              (QStringList{u"a.txt"_s, u"new.txt"_s}));
    EXPECT_EQ(model.FindZip(fresh)->ZipNode->parent, model.myZipFiles());

    // Asked for while the zip file is being read: read once more after that reading, which may
    // have begun before the task's change.
    const QString busy = zip(u"busy.zip"_s, {{u"c.txt"_s, 5}});
    // Started and not yet read when refreshOrOpen comes. The model must read busy.zip again after
    // this reading, which may have seen the old contents.
    ASSERT_EQ(model.OpenZip(busy, nullptr), OpenResult::Started);
    ASSERT_TRUE(makeZip(busy, {{u"c.txt"_s, 5}, {u"d.txt"_s, 5}}));
    bool opened = false;
    model.refreshOrOpen(busy, [&](bool ok) { opened = ok; });
    ASSERT_TRUE(settle(model));
    EXPECT_TRUE(opened);
    EXPECT_EQ(model.FindFolder(busy, rootFolderPath())->names(),
              (QStringList{u"c.txt"_s, u"d.txt"_s}));
}

// Readings wait in turn; a second request for the zip file being read is refused with the
// reading's status text; a FIFO named like a zip file is refused at once with its reason.
TEST_F(NeighborhoodTest, ReadingsWaitInTurnAndOnlyRegularFilesAreRead)
{
    // one.zip, the FIFO and two.zip are queued in that order. A fourth request for one.zip, still
    // pending, is refused while the status line still shows one's reading.
    const QString one = zip(u"one.zip"_s, {{u"x.txt"_s, 5}});
    const QString two = zip(u"two.zip"_s, {{u"y.txt"_s, 5}});
    const QString fifo = dir.path() + QStringLiteral("/x.zip");
    // Opening a FIFO for reading waits for a writer. The model rejects it by file type, with the
    // box's reason, and two.zip is still read after it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QStringList ended;
    auto note = [&](const QString &path) {
        return
            [&ended, path](bool opened) { ended << path + (opened ? u" open"_s : u" not open"_s); };
    };
    EXPECT_EQ(model.OpenZip(one, nullptr, note(one)), OpenResult::Started);
    EXPECT_EQ(model.OpenZip(fifo, nullptr, note(fifo)), OpenResult::Started);
    EXPECT_EQ(model.OpenZip(two, nullptr, note(two)), OpenResult::Started);
    EXPECT_EQ(model.OpenZip(one, nullptr), OpenResult::Refused);
    EXPECT_EQ(ui.statuses.last(), u"Reading file \""_s + one + u"\" into memory."_s);
    EXPECT_EQ(model.pendingReads(), (QStringList{one, fifo, two}));
    EXPECT_TRUE(model.isReading());
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(ended, (QStringList{one + u" open"_s, fifo + u" not open"_s, two + u" open"_s}));
    EXPECT_EQ(model.openZips(), (QStringList{one, two}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Cannot read \""_s + fifo + u"\": it is not a regular file."_s);
}

TEST_F(NeighborhoodTest, ClosedZipLeavesTheLists)
{
    const QString one = zip(QStringLiteral("one.zip"), {{QStringLiteral("x.txt"), 5}});
    ASSERT_TRUE(openNow(model, one));
    // A chosen folder of a zip that is then closed must not reach any list.
    model.FindZip(one)->ChosenFolders.append(rootFolderPath());
    model.CloseZip(model.FindZip(one)->ZipNode);
    // With no zip open, the expand list is just "$" and the erase list has no lines at all, not
    // even separators.
    EXPECT_EQ(model.BuildExpandList(QStringLiteral("/d/")), QStringList{QStringLiteral("$")});
    EXPECT_TRUE(model.BuildEraseList().isEmpty());
    // Opened again it has a fresh record: nothing chosen.
    ASSERT_TRUE(openNow(model, one));
    EXPECT_TRUE(model.FindZip(one)->ChosenFolders.isEmpty());
}

TEST_F(NeighborhoodTest, ChooseGroupsAndTreeToggles)
{
    const QString one = zip(QStringLiteral("one.zip"),
                            {{QStringLiteral("x.txt"), 5}, {QStringLiteral("a/y.txt"), 5}});
    ASSERT_TRUE(openNow(model, one));
    ZipRecord *z = model.FindZip(one);
    // chooseGroup on My Zip Files chooses every folder with files in each open zip and marks the
    // zip nodes.
    model.chooseGroup(model.myZipFiles(), true);
    EXPECT_EQ(z->ChosenFolders.list(), (QStringList{rootFolderPath(), QStringLiteral("a/")}));
    EXPECT_TRUE(z->ZipNode->chosenMark);
    const int x = entryIndex(z->folder(rootFolderPath()), QStringLiteral("x.txt"));
    // Toggling x.txt out of the chosen top level greys the zip node. Toggling it again clears the
    // toggle and the grey.
    model.toggleEntries(z->ZipNode, {x});
    EXPECT_TRUE(z->ZipNode->greyed);
    EXPECT_FALSE(z->isChosen(*z->folder(rootFolderPath()), x));
    model.toggleEntries(z->ZipNode, {x});
    EXPECT_FALSE(z->ZipNode->greyed);
    EXPECT_TRUE(z->folder(rootFolderPath())->Toggles.isEmpty());
    model.chooseGroup(model.myZipFiles(), false);
    EXPECT_TRUE(z->ChosenFolders.isEmpty());
    // The desktop is not a group that chooseGroup acts on, so nothing is chosen.
    model.chooseGroup(model.desktop(), true); // nothing
    EXPECT_TRUE(z->ChosenFolders.isEmpty());
}

TEST_F(NeighborhoodTest, RevealZipAndEntry)
{
    const QString one = zip(QStringLiteral("one.zip"), {{QStringLiteral("a/b/y.txt"), 5}});
    ASSERT_TRUE(openNow(model, one));
    model.select(model.desktop());
    model.RevealZip(one);
    EXPECT_EQ(model.selected(), model.FindZip(one)->ZipNode);
    model.RevealEntry(QStringLiteral("y.txt"), one, QStringLiteral("a/b/"));
    EXPECT_EQ(model.FolderOfNode(model.selected()), QStringLiteral("a/b/"));
    EXPECT_EQ(model.takeRevealedEntry(), QStringLiteral("y.txt"));
    // a/missing/ does not exist. The reveal falls back to its nearest existing parent, a/.
    model.RevealEntry(QStringLiteral("y.txt"), one, QStringLiteral("a/missing/"));
    EXPECT_EQ(model.FolderOfNode(model.selected()), QStringLiteral("a/"));
}

TEST_F(NeighborhoodTest, ReadingAllLinksStopsBeforeTheNextLink)
{
    const QString one = zip(QStringLiteral("one.zip"), {{QStringLiteral("x.txt"), 5}});
    const QString two = zip(QStringLiteral("two.zip"), {{QStringLiteral("y.txt"), 5}});
    Node *folder = model.addFavoriteFolder(QStringLiteral("F"));
    model.addLink(folder, one);
    model.addLink(folder, two);
    // A find request is pending before the reading of all links starts.
    model.setFindPending(true);
    // Stops at the first "Read " status, after one.zip has been read and before two.zip's link is
    // taken.
    ui.onStatus = [this](const QString &text) {
        if (text.startsWith(QLatin1String("Read ")))
            model.stopOpeningLinkedFiles();
    };
    model.OpenAllLinkedFiles(model.desktop());
    ASSERT_TRUE(settle(model));
    EXPECT_NE(model.FindZip(one), nullptr);
    EXPECT_EQ(model.FindZip(two), nullptr);
    // The find request ends with the stop, unserved: its wait window closes, nothing more opens.
    EXPECT_FALSE(model.findPending());
    EXPECT_EQ(ui.served, 0);
    EXPECT_EQ(ui.dropped, 1);
    model.setFindPending(true); // a new request, as a hand-off makes

    ui.onStatus = {};
    // My Zip Files holds no links, so nothing opens.
    model.OpenAllLinkedFiles(model.myZipFiles()); // "My Zip Files": nothing
    EXPECT_EQ(model.FindZip(two), nullptr);
    // From the favourites root the remaining link opens, and the new pending find request is
    // served.
    model.OpenAllLinkedFiles(model.favoritesRoot());
    ASSERT_TRUE(settle(model));
    EXPECT_NE(model.FindZip(two), nullptr);
    EXPECT_FALSE(model.findPending());
    EXPECT_EQ(ui.served, 1);
    EXPECT_EQ(ui.dropped, 1);
    EXPECT_FALSE(model.readingAllLinks());
}

TEST_F(NeighborhoodTest, RefreshNeighborhoodWithoutScannerGivesTheCommandsBack)
{
    const QString one = zip(QStringLiteral("one.zip"), {{QStringLiteral("x.txt"), 5}});
    Node *folder = model.addFavoriteFolder(QStringLiteral("F"));
    Node *link = model.addLink(folder, one);
    ASSERT_TRUE(openNow(model, one, link));
    // With no scan starter set, the refresh empties the favourites, closes the open zips and
    // leaves no scan running. The root stays expanded.
    model.RefreshNeighborhood();
    EXPECT_EQ(model.favoritesRoot()->childCount(), 0);
    EXPECT_TRUE(model.openZips().isEmpty());
    EXPECT_FALSE(model.scanRunning());
    EXPECT_TRUE(model.favoritesRoot()->expanded);
}

TEST(EntryTexts, Table)
{
    // Each row pins sizeText(size) and the ratio text of size over packed.
    struct Case
    {
        quint64 size, packed;
        const char *sizeText, *ratio;
    } cases[] = {
        {0, 0, "1KB", "1.0:1"},
        {1023, 100, "1KB", "10.1:1"},
        {1024, 1024, "2KB", "1.0:1"},
        {9 * 1024, 3 * 1024, "10KB", "2.9:1"},
        {5000000000ull, 1000000000ull, "4882813KB", "4.9:1"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sizeText(c.size), QLatin1String(c.sizeText)) << c.size;
        EXPECT_EQ(ratioText(ratioTenths(c.size, c.packed)), QLatin1String(c.ratio)) << c.size;
    }
    EXPECT_EQ(attributeText(0x3F, true), QStringLiteral("RHSVDAE"));
    EXPECT_EQ(attributeText(0x21, false), QStringLiteral("RA"));
    // Padded to eight uppercase hex digits.
    EXPECT_EQ(crcText(0xAB12), QStringLiteral("0000AB12"));
    // Only "/" separates folders inside a zip file.
    EXPECT_EQ(entryFileName(QStringLiteral("a/b:c.txt")), QStringLiteral("b:c.txt"));
    EXPECT_EQ(entryFolderPath(QStringLiteral("a/b:c.txt")), QStringLiteral("a/"));
    EXPECT_EQ(entryFolderPath(QStringLiteral("10:00.log")), QString());
    // An unknown extension gives its upper-case form plus " File". An empty one gives "File".
    EXPECT_EQ(TypeNameCache::lookUp(QStringLiteral("qqzz")), QStringLiteral("QQZZ File"));
    EXPECT_EQ(TypeNameCache::lookUp(QString()), QStringLiteral("File"));
}

TEST(ZipMessages, MainWindowRule)
{
    // Each row gives a message number and text, the text expected after the call and the title
    // expected in place of "library".
    struct Case
    {
        int number;
        const char *text, *expectText, *expectTitle;
    } cases[] = {
        {1, "ZIPCORE: file not found", "file not found", "Orvanta Harbix"},
        {2, "Zipcore error", "error", "Orvanta Harbix"},
        {1, "no brand here", "no brand here", "Orvanta Harbix"},
        {13, "ZIPCORE: item", "ZIPCORE: item", "library"},
    };
    // Numbers 1 and 2 lose the leading library word, in either letter case, and get the main
    // window's title. Number 13 keeps both text and title. The call returns 0 in every row.
    for (const Case &c : cases) {
        QString text = QLatin1String(c.text);
        QString title = QStringLiteral("library");
        int result = 0;
        EXPECT_EQ(mainWindowZipMessage(c.number, 0, 0, 0, text, title, result), 0);
        EXPECT_EQ(text, QLatin1String(c.expectText));
        EXPECT_EQ(title, QLatin1String(c.expectTitle));
    }
}

TEST(TempFolder, MadeInsideThePerUserFolder)
{
    // Two calls with one name give two distinct, empty folders under the per-user folder's
    // View/hbs prefix.
    const QString first = MakeTempFolder(QStringLiteral("View"));
    const QString second = MakeTempFolder(QStringLiteral("View"));
    ASSERT_FALSE(first.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.startsWith(harbixFolder() + QStringLiteral("View/hbs")));
    EXPECT_TRUE(QDir(first).isEmpty());
    struct stat st
    {
    };
    // lstat reads the per-user folder itself, not a link's target. Its permission bits must be
    // exactly 0700.
    ASSERT_EQ(::lstat(QFile::encodeName(harbixFolder()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A name that climbs out with ".." gives an empty result.
    EXPECT_TRUE(MakeTempFolder(QStringLiteral("../x")).isEmpty());
}

TEST(TempFolder, ALinkInPlaceOfTheFolderIsRefused)
{
    QTemporaryDir tmp;
    // TMPDIR is saved first and restored at the end, because the per-user folder is placed under
    // it.
    const QByteArray old = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    // The per-user folder's path as the code builds it: a fixed prefix plus the user id, under
    // TMPDIR.
    const QString harbix = tmp.path() + QStringLiteral("/Harbix-") + QString::number(::getuid());
    QDir().mkpath(tmp.path() + QStringLiteral("/elsewhere"));
    // A symbolic link stands where the per-user folder would be. MakeTempFolder then returns empty
    // instead of using the link's target.
    ASSERT_TRUE(QFile::link(tmp.path() + QStringLiteral("/elsewhere"), harbix));
    EXPECT_TRUE(MakeTempFolder(QStringLiteral("Install")).isEmpty());
    qputenv("TMPDIR", old);
}

} // namespace
