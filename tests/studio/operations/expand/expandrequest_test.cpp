// SPDX-License-Identifier: GPL-3.0-or-later
// The expand request as plain rules: the typed target refused or made before any engine starts,
// "dlg_exp.hbs", the job and its list file, the chosen items of the open zip files, the items a
// changed zip file no longer holds; and the window's target field.
#include "common/enginejob.h"
#include "platform/messagebox.h"
#include "studio/core/neighborhood.h"
#include "studio/operations/expand/expandoperation.h"
#include "studio/operations/expand/tewizard.h"
#include "tests/studio/core/ziptestdata.h"
#include "tests/studio/operations/operationtesting.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hb;
using namespace hb::studio;

namespace {

} // namespace

// Each typed target: refused (with the reason's words) or taken, as which folder, made or not.
TEST(ExpandTarget, RefusedOrMadeBeforeAnyEngineStarts)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    const QString file = root + QStringLiteral("/plain.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString home = root + QStringLiteral("/home/");
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_TRUE(QDir::setCurrent(root));
    struct Case
    {
        const char *name;
        QString typed;
        QString folder;  // empty with refused
        QString refusal; // a part of the message
    } cases[] = {
        {"empty: each zip's own folder", QString(), QString(), QString()},
        {"an existing folder", root, root, QString()},
        {"a new folder two levels deep", root + QStringLiteral("/new/deep"),
         root + QStringLiteral("/new/deep"), QString()},
        {"home", QStringLiteral("~/unpacked"), root + QStringLiteral("/home/unpacked"), QString()},
        {"home alone", QStringLiteral("~"), root + QStringLiteral("/home"), QString()},
        {"relative", QStringLiteral("rel/out"), root + QStringLiteral("/rel/out"), QString()},
        {"a tilde inside", QStringLiteral("a~/b"), root + QStringLiteral("/a~/b"), QString()},
        {"$", QStringLiteral("$"), QString(), QStringLiteral("cannot be \"$\"")},
        {"a line break", root + QStringLiteral("/a\nb"), QString(), QStringLiteral("a\\nb")},
        {"a tab", root + QStringLiteral("/a\tb"), QString(), QStringLiteral("control character")},
        {"a file", file, QString(), QStringLiteral("it is a file")},
        {"below a file", file + QStringLiteral("/sub"), QString(),
         QStringLiteral("cannot be created: Not a directory")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ExpandTarget t = prepareExpandTarget(c.typed, home);
        EXPECT_EQ(t.ok, c.refusal.isEmpty()) << t.message.toStdString();
        EXPECT_EQ(t.folder, c.folder);
        if (!c.refusal.isEmpty()) {
            EXPECT_TRUE(t.message.contains(c.refusal)) << t.message.toStdString();
        } else if (!c.folder.isEmpty()) {
            EXPECT_TRUE(QFileInfo(c.folder).isDir());
        }
    }
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/a\nb")));
}

// "dlg_exp.hbs": missing gives an empty field; the window shows its first line when it is made.
TEST(ExpandTarget, TheLastTargetIsRemembered)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    EXPECT_EQ(readLastTarget(folder), QString());
    ASSERT_TRUE(writeLastTarget(folder, QStringLiteral("/data/out dir")).ok());
    QFile f(folder + QStringLiteral("dlg_exp.hbs"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("/data/out dir\r\n"));
    OperationSetup setup;
    setup.studioFolder = folder;
    ExpandOperation op(setup);
    TeWizard wizard(op, nullptr);
    EXPECT_EQ(wizard.targetField()->text(), QStringLiteral("/data/out dir"));
}

// The list file of an expand job: per zip file with items, its path, the target, the item lines
// and "$"; a zip without items gives nothing; nothing at all is the single line "$".
TEST(ExpandJob, IsWrittenInTheEngineLayout)
{
    const std::vector<ExpandGroupLines> groups = {
        {QStringLiteral("/z/one.zip"), {QStringLiteral("*.*"), QStringLiteral("docs/a.txt")}},
        {QStringLiteral("/z/two.zip"), {QStringLiteral("notes:v2.txt")}},
    };
    EXPECT_EQ(common::writeList(expandJob(groups, QStringLiteral("/out"))).bytes,
              QByteArray("/z/one.zip\r\n/out\r\n*.*\r\ndocs/a.txt\r\n$\r\n"
                         "/z/two.zip\r\n/out\r\nnotes:v2.txt\r\n$\r\n"));
    EXPECT_EQ(common::writeList(expandJob({}, QStringLiteral("/out"))).bytes, QByteArray("$\r\n"));

    // Items a changed zip file no longer names, and a zip file no longer open.
    const std::vector<ExpandGroupLines> now = {
        {QStringLiteral("/z/one.zip"), {QStringLiteral("*.*")}}};
    EXPECT_EQ(missingItems(groups, now), (QStringList{QStringLiteral("/z/one.zip: docs/a.txt"),
                                                      QStringLiteral("/z/two.zip: notes:v2.txt")}));
}

// Opening and "Expand" on a model with two open zip files.
TEST(ExpandOperation, ChoosesFromEveryOpenZipAndRefusesBeforeStarting)
{
    QTemporaryDir dir;
    const QString one = dir.filePath(QStringLiteral("one.zip"));
    const QString two = dir.filePath(QStringLiteral("two.zip"));
    ASSERT_TRUE(test::makeZip(one, {{QStringLiteral("a.txt"), 5}}));
    ASSERT_TRUE(test::makeZip(two, {{QStringLiteral("docs/x.txt"), 5},
                                    {QStringLiteral("docs/y.txt"), 5},
                                    {QStringLiteral("docs/z.txt"), 5}}));
    Neighborhood model;
    model.setReaderLibraryFolders({QStringLiteral(HB_ROOT_DIR)});
    ASSERT_TRUE(test::openNow(model, one));
    ASSERT_TRUE(test::openNow(model, two));
    OperationSetup setup;
    setup.studioFolder = dir.path() + u'/';
    ExpandOperation op(setup);
    std::vector<common::ExtractJob> started;
    op.startTask = [&](const common::ExtractJob &job) { started.push_back(job); };

    test::RecordedBoxes boxes;
    EXPECT_FALSE(op.mayOpen(model));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral(
                                 "UNZIP Error: Please select one or more files to unzip.")});

    // Only the second zip: its folder chosen as a whole, then one file unchosen.
    Node *docs = model.FindZip(two)->ZipNode->child(0);
    model.select(docs);
    model.chooseSelectedFolder(true);
    model.toggleEntries(docs, {1});
    EXPECT_TRUE(op.mayOpen(model));

    boxes.clear();
    EXPECT_FALSE(op.expand(model, QStringLiteral("$")));
    EXPECT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("dlg_exp.hbs"))));

    const QString target = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(op.expand(model, target));
    for (int i = 0; i < 100 && started.empty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(started.size(), 1u);
    ASSERT_EQ(started[0].groups.size(), 1);
    EXPECT_EQ(started[0].groups[0].zipFile, QFile::encodeName(two));
    EXPECT_EQ(started[0].groups[0].destination, QFile::encodeName(target));
    EXPECT_EQ(started[0].groups[0].items,
              (QStringList{QStringLiteral("docs/x.txt"), QStringLiteral("docs/z.txt")}));
    EXPECT_EQ(op.lastTarget(), target);
    EXPECT_EQ(boxes.texts().size(), 1);
}
