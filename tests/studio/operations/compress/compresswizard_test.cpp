// SPDX-License-Identifier: GPL-3.0-or-later
// The compress wizard as plain rules (steps, lists, the job and its list file, the targets of its
// commands and of a drop) and its thin window (pages, Back, the file page's add, lists kept).
#include "common/enginejob.h"
#include "platform/filedialog.h"
#include "platform/messagebox.h"
#include "studio/core/neighborhood.h"
#include "studio/operations/compress/compressoperation.h"
#include "studio/operations/compress/tcwizard.h"
#include "studio/operations/wizardviews/shellsort.h"
#include "studio/operations/wizardviews/shellviews.h"
#include "tests/studio/core/ziptestdata.h"
#include "tests/studio/operations/operationtesting.h"

#include <QApplication>
#include <QFileSystemModel>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace hb;
using namespace hb::studio;

namespace {

OperationSetup setupWith(bool trees, bool folders, bool files)
{
    OperationSetup s;
    s.studioFolder = QStringLiteral("/nowhere/");
    s.steps = [=] {
        StepSavers steps;
        steps.set(StepSaver::CompressTrees, trees);
        steps.set(StepSaver::CompressFolders, folders);
        steps.set(StepSaver::CompressFiles, files);
        return steps;
    };
    return s;
}

} // namespace

// Each row: the three step options, then moves ("N" next, "B" back) and the step after each, with
// "Back" greyed (lower case) or not. Back on the first step shown keeps that step.
TEST(CompressWizard, StepsSkipWhatIsOffInTheDirectionOfTheMove)
{
    struct Case
    {
        const char *name;
        bool trees, folders, files;
        QString moves;    // "NNB..."
        QString expected; // the step after showing, then after each move; "b" marks Back greyed
    } cases[] = {
        {"all on", true, true, true, QStringLiteral("NNNBBB"), QStringLiteral("1b 2 3 4 3 2 1b")},
        {"trees and folders off", false, false, true, QStringLiteral("NBB"),
         QStringLiteral("3b 4 3b 3b")},
        {"all off", false, false, false, QStringLiteral("BN"), QStringLiteral("4b 4b 5")},
        {"folders off", true, false, true, QStringLiteral("NNBB"), QStringLiteral("1b 3 4 3 1b")},
        {"files off", true, true, false, QStringLiteral("NNNB"), QStringLiteral("1b 2 4 5 4")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CompressWizard w;
        w.setStepOptions(c.trees, c.folders, c.files);
        w.begin();
        auto state = [&w]() -> QString {
            return QString::number(w.step()) + (w.backEnabled() ? QString() : QStringLiteral("b"));
        };
        QStringList seen{state()};
        for (QChar m : c.moves) {
            m == u'N' ? w.next() : w.back();
            seen << state();
        }
        EXPECT_EQ(seen.join(u' '), c.expected);
    }
    CompressWizard w;
    w.setStepOptions(true, true, true);
    w.begin();
    EXPECT_EQ(w.title(), QStringLiteral("Zip Trees"));
    for (int i = 0; i < 3; ++i)
        w.next();
    EXPECT_EQ(w.title(), QStringLiteral("Compress Now!"));
    w.next();
    EXPECT_TRUE(w.starting());
    EXPECT_FALSE(w.nextEnabled());
}

TEST(CompressWizard, ListsHoldEachPathOnceWithoutRegardToCase)
{
    CompressWizard w;
    EXPECT_TRUE(w.add(SourceList::Trees, QStringLiteral("/home/u/Docs")));
    EXPECT_FALSE(w.add(SourceList::Trees, QStringLiteral("/home/u/docs")));
    EXPECT_FALSE(w.add(SourceList::Trees, QString())); // the virtual root has no path
    EXPECT_TRUE(w.add(SourceList::Folders, QStringLiteral("/home/u/Docs"))); // another list
    EXPECT_EQ(w.addAll(SourceList::Files, {QStringLiteral("/a/x.txt"), QStringLiteral("/a/X.TXT"),
                                           QStringLiteral("/a/y.txt"), QStringLiteral("/a/z.txt")}),
              3);
    w.remove(SourceList::Files, {2, 0, 2, 7});
    EXPECT_EQ(w.list(SourceList::Files), QStringList{QStringLiteral("/a/y.txt")});
    w.clear(SourceList::Folders);
    EXPECT_TRUE(w.list(SourceList::Folders).isEmpty());
    // A drop replaces all three lists.
    w.setLists({QStringLiteral("/t")}, {}, {QStringLiteral("/f1"), QStringLiteral("/F1")});
    EXPECT_EQ(w.list(SourceList::Trees), QStringList{QStringLiteral("/t")});
    EXPECT_EQ(w.list(SourceList::Files), QStringList{QStringLiteral("/f1")});
}

// The list file the engine gets: the target, the trees, "$", the folders, "$", the files, "$",
// every line ended by CR LF; paths byte for byte, a name that is not UTF-8 too.
TEST(CompressWizard, TheJobIsWrittenInTheEngineLayout)
{
    CompressWizard w;
    w.setTarget({QStringLiteral("/z/new.zip"), true, 0});
    w.setLists({QStringLiteral("/src/tree one"), QStringLiteral("/src/t2")},
               {QStringLiteral("/src/folder")},
               {QStringLiteral("/src/a.txt"), platform::fileNameFromBytes("/src/caf\xe9.txt")});
    const common::ListText text = common::writeList(w.job());
    EXPECT_EQ(text.bytes,
              QByteArray("/z/new.zip\r\n/src/tree one\r\n/src/t2\r\n$\r\n/src/folder\r\n$\r\n"
                         "/src/a.txt\r\n/src/caf\xe9.txt\r\n$\r\n"));
    EXPECT_TRUE(text.hasWork);
    CompressWizard empty;
    empty.setTarget({QStringLiteral("/z/e.zip"), true, 0});
    EXPECT_EQ(common::writeList(empty.job()).bytes, QByteArray("/z/e.zip\r\n$\r\n$\r\n$\r\n"));
}

// The last "Next" with three empty lists starts nothing: a box says so and step 4 stays. With
// something listed it starts one task with the target, the lists and the option.
TEST(CompressOperation, TheLastNextStartsATaskOnlyWithSomethingToCompress)
{
    test::RecordedBoxes boxes;
    CompressOperation op(setupWith(false, false, false));
    std::vector<Compress::Setup> started;
    op.startTask = [&](Compress::Setup s) { started.push_back(std::move(s)); };
    op.wizard().setTarget({QStringLiteral("/z/a.zip"), true, 0});
    op.begin();
    EXPECT_EQ(op.next(nullptr), CompressOperation::NextResult::NothingToCompress);
    EXPECT_EQ(op.wizard().step(), 4);
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(boxes.texts().size(), 1);
    op.wizard().add(SourceList::Files, QStringLiteral("/src/a.txt"));
    EXPECT_EQ(op.next(nullptr), CompressOperation::NextResult::Started);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].target.zipPath, QStringLiteral("/z/a.zip"));
    EXPECT_EQ(started[0].job.files, QList<QByteArray>{"/src/a.txt"});
    EXPECT_EQ(Compress::taskName(started[0].target.zipPath),
              QStringLiteral("Compressing: /z/a.zip"));
}

// "Add to Zip" takes the zip of the selected content node; on a structural node it says so and
// the wizard is not shown. "Create Zip" takes the save dialog's file in an existing folder.
TEST(CompressOperation, TargetsOfTheCommands)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("a.zip"));
    ASSERT_TRUE(test::makeZip(zip, {{QStringLiteral("docs/x.txt"), 5}}));
    Neighborhood model;
    model.setReaderLibraryFolders({QStringLiteral(HB_ROOT_DIR)});
    bool opened = false;
    model.OpenZip(zip, nullptr, [&](bool ok) { opened = ok; });
    while (model.isReading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(opened);

    test::RecordedBoxes boxes;
    CompressOperation op(setupWith(true, true, true));
    model.select(model.myZipFiles());
    EXPECT_FALSE(op.chooseSelectedZip(model));
    EXPECT_EQ(boxes.texts(),
              QStringList{QStringLiteral(
                  "ZIP Error: Please select a zip file to add into, or click \"Create "
                  "Zip\".")});
    Node *docs = model.FindZip(zip)->ZipNode->child(0);
    model.select(docs);
    ASSERT_TRUE(op.chooseSelectedZip(model));
    EXPECT_EQ(op.wizard().target(), (CompressTarget{zip, false, docs->id}));

    struct DialogCase
    {
        const char *name;
        QStringList answer; // empty: cancelled
        bool chosen;
    } dialogs[] = {
        {"a new file in an existing folder", {dir.filePath(QStringLiteral("new.zip"))}, true},
        {"cancelled", {}, false},
        {"a folder that does not exist", {dir.filePath(QStringLiteral("no/new.zip"))}, false},
    };
    for (const DialogCase &c : dialogs) {
        SCOPED_TRACE(c.name);
        QString caption;
        platform::setFileDialogHandler([&](const platform::FileDialogRequest &request) {
            caption = request.caption;
            return platform::FileDialogAnswer{!c.answer.isEmpty(), c.answer};
        });
        EXPECT_EQ(op.chooseNewZip(nullptr), c.chosen);
        EXPECT_EQ(caption, QStringLiteral("Save New Zip Archive As:"));
        if (c.chosen) {
            EXPECT_EQ(op.wizard().target(), (CompressTarget{c.answer.first(), true, 0}));
        }
    }
    platform::setFileDialogHandler({});

    // A drop brings its target and replaces the lists.
    op.takeDrop({QStringLiteral("/z/d.zip"),
                 0,
                 true,
                 {QStringLiteral("/f")},
                 {},
                 {QStringLiteral("/t1"), QStringLiteral("/t2")}});
    EXPECT_EQ(op.wizard().target(), (CompressTarget{QStringLiteral("/z/d.zip"), true, 0}));
    EXPECT_EQ(op.wizard().list(SourceList::Trees).size(), 2);
    EXPECT_EQ(op.wizard().list(SourceList::Files), QStringList{QStringLiteral("/f")});
    EXPECT_TRUE(op.wizard().list(SourceList::Folders).isEmpty());
}

// The file list's order by each sort key; folders first.
TEST(ShellSort, EachKeyOrdersTheFileList)
{
    const std::vector<ShellEntry> entries = {
        {QStringLiteral("b.TXT"), false, 10000, 300}, {QStringLiteral("a.txt"), false, 9000, 100},
        {QStringLiteral("Zed"), true, 0, 50},         {QStringLiteral("c.doc"), false, 20, 200},
        {QStringLiteral("noext"), false, 9001, 400},
    };
    struct Case
    {
        int key;
        QStringList order;
    } cases[] = {
        {1,
         {QStringLiteral("Zed"), QStringLiteral("a.txt"), QStringLiteral("b.TXT"),
          QStringLiteral("c.doc"), QStringLiteral("noext")}},
        {2,
         {QStringLiteral("Zed"), QStringLiteral("noext"), QStringLiteral("c.doc"),
          QStringLiteral("a.txt"), QStringLiteral("b.TXT")}},
        {3,
         {QStringLiteral("Zed"), QStringLiteral("c.doc"), QStringLiteral("a.txt"),
          QStringLiteral("noext"), QStringLiteral("b.TXT")}},
        {4,
         {QStringLiteral("Zed"), QStringLiteral("a.txt"), QStringLiteral("c.doc"),
          QStringLiteral("b.TXT"), QStringLiteral("noext")}},
        {0,
         {QStringLiteral("Zed"), QStringLiteral("a.txt"), QStringLiteral("b.TXT"),
          QStringLiteral("c.doc"), QStringLiteral("noext")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        std::vector<ShellEntry> sorted = entries;
        std::stable_sort(
            sorted.begin(), sorted.end(),
            [&](const ShellEntry &a, const ShellEntry &b) { return shellEntryLess(c.key, a, b); });
        QStringList names;
        for (const ShellEntry &e : sorted)
            names << e.name;
        EXPECT_EQ(names, c.order);
    }
}

// The window: the first step shown with its page and title, Back greyed there; the file page
// adds only files; closing and showing again keeps the lists; the last Next hides it.
TEST(TcWizard, ShowsTheStepsAndAddsOnlyFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    QFile file(dir.filePath(QStringLiteral("one.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    test::RecordedBoxes boxes;
    CompressOperation op(setupWith(false, false, true));
    int started = 0;
    op.startTask = [&](Compress::Setup) { ++started; };
    op.wizard().setTarget({dir.filePath(QStringLiteral("t.zip")), true, 0});
    TcWizard wizard(op, nullptr);
    wizard.showWizard();
    EXPECT_EQ(wizard.statusText()->text(), QStringLiteral("Zip Files"));
    EXPECT_EQ(wizard.steps()->currentWidget()->objectName(), QStringLiteral("Step3"));
    EXPECT_FALSE(wizard.backButton()->isEnabled());

    // A folder and a file selected in the file list: only the file is added.
    ShellFileList *list = wizard.fileList();
    list->setFolder(dir.path());
    QFileSystemModel *files = list->fileModel();
    for (int i = 0; i < 200 && files->rowCount(files->index(dir.path())) < 2; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QItemSelectionModel *selection = list->reportView()->selectionModel();
    for (const QString &name : {QStringLiteral("sub"), QStringLiteral("one.txt")})
        selection->select(list->sortModel()->mapFromSource(files->index(dir.filePath(name))),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    wizard.findChild<QAbstractButton *>(QStringLiteral("aFiles"))->click();
    auto *lFiles = wizard.findChild<QListWidget *>(QStringLiteral("lFiles"));
    ASSERT_EQ(lFiles->count(), 1);
    EXPECT_EQ(lFiles->item(0)->text(), dir.filePath(QStringLiteral("one.txt")));

    wizard.findChild<QPushButton *>(QStringLiteral("ToolbarButton972"))->click(); // Close
    EXPECT_FALSE(wizard.isVisible());
    wizard.showWizard();
    EXPECT_EQ(lFiles->count(), 1);
    wizard.nextButton()->click();
    EXPECT_EQ(wizard.statusText()->text(), QStringLiteral("Compress Now!"));
    EXPECT_TRUE(wizard.backButton()->isEnabled());
    wizard.nextButton()->click();
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_TRUE(boxes.texts().isEmpty());
}
