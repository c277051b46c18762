// SPDX-License-Identifier: GPL-3.0-or-later
// The Studio as a program, driven by studiodrive as a reviewer would from a shell: two zip files
// opened through the file dialog, entries chosen in both, "Erase Selected Files" answered Yes; the
// chosen entries are gone from both files (unzip -l), the others stay, and the tree shows it.
#include "tests/studio/core/ziptestdata.h"
#include "tests/support/testinstall.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace hb;

namespace {

using test::unzipNames;

TEST(EraseDrive, OpenTwoByTheDialogAndEraseFromBoth)
{
    test::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    const QString a = sandbox.root() + QStringLiteral("a.zip");
    const QString b = sandbox.root() + QStringLiteral("b.zip");
    ASSERT_TRUE(studio::test::makeZip(a, {{QStringLiteral("keep.txt"), 100},
                                          {QStringLiteral("x.txt"), 100},
                                          {QStringLiteral("docs/y.txt"), 100}}));
    ASSERT_TRUE(studio::test::makeZip(
        b, {{QStringLiteral("keep.txt"), 100}, {QStringLiteral("y.txt"), 100}}));
    const QString dialogs = sandbox.root() + QStringLiteral("dialogs.jsonl");
    const QString boxes = sandbox.root() + QStringLiteral("boxes.jsonl");
    const QByteArray answers =
        QJsonDocument(QJsonArray{QJsonArray{a, b}}).toJson(QJsonDocument::Compact);
    const test::ProgramRun run = test::runProgram(
        sandbox, QStringLiteral(HB_STUDIODRIVE),
        {QStringLiteral("--folder"), sandbox.installFolder(), QStringLiteral("command aOpenFile"),
         QStringLiteral("choose ") + a + QStringLiteral(" x.txt"),
         QStringLiteral("choose ") + a + QStringLiteral("//docs y.txt"),
         QStringLiteral("choose ") + b + QStringLiteral(" y.txt"),
         QStringLiteral("command aEraseSelected"), QStringLiteral("wait-tasks"),
         QStringLiteral("print tree"), QStringLiteral("print actions")},
        {QStringLiteral("HB_FILEDIALOG_LOG=") + dialogs,
         QStringLiteral("HB_FILEDIALOG_ANSWERS=") + QString::fromUtf8(answers),
         QStringLiteral("HB_MESSAGEBOX_LOG=") + boxes,
         QStringLiteral("HB_MESSAGEBOX_ANSWERS=Yes")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(unzipNames(a), QStringList{QStringLiteral("keep.txt")});
    EXPECT_EQ(unzipNames(b), QStringList{QStringLiteral("keep.txt")});
    const QList<QVariantMap> shown = test::readMessageBoxLog(boxes);
    ASSERT_EQ(shown.size(), 1); // the question, nothing else
    EXPECT_EQ(shown[0].value(QStringLiteral("caption")).toString(),
              QStringLiteral("Orvanta Erase"));
    const QString out = QString::fromUtf8(run.out);
    // Both read again: the emptied folder is gone from the tree; the commands are back.
    EXPECT_TRUE(out.contains(QStringLiteral("    a.zip [zip"))) << run.out.constData();
    EXPECT_TRUE(out.contains(QStringLiteral("    b.zip [zip"))) << run.out.constData();
    EXPECT_FALSE(out.contains(QStringLiteral("docs ["))) << run.out.constData();
    EXPECT_TRUE(out.contains(QStringLiteral("aEraseSelected 1 0"))) << run.out.constData();
}

} // namespace
