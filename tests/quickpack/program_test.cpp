// SPDX-License-Identifier: GPL-3.0-or-later
// hbquickpack as a program: without sources it has nothing to do.
#include "tests/support/testinstall.h"

#include <gtest/gtest.h>

using namespace hb::test;

// Starts the installed hbquickpack twice, first with no arguments and then with a lone "$". Each
// run must exit with 0 after showing exactly one box and must write no state file.
TEST(QuickPackProgram, WithoutSourcesSaysDirectivesNotFound)
{
    Sandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    const QString log = sandbox.tempFolder() + QStringLiteral("boxes.jsonl");
    for (const QStringList &args : {QStringList{}, QStringList{QStringLiteral("$")}}) {
        // The log is removed first so that the box count covers only the current run.
        QFile::remove(log);
        const ProgramRun run =
            runProgram(sandbox, sandbox.installFolder() + QStringLiteral("hbquickpack"), args,
                       {QStringLiteral("HB_MESSAGEBOX_LOG=") + log});
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.exitCode, 0);
        const QList<QVariantMap> boxes = readMessageBoxLog(log);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].value(QStringLiteral("caption")).toString(),
                  QStringLiteral("Orvanta Zip"));
        EXPECT_EQ(boxes[0].value(QStringLiteral("text")).toString(),
                  QStringLiteral("Directive(s) not found."));
        // Nothing was written into the installation folder.
        EXPECT_FALSE(QFile::exists(sandbox.installFolder() + QStringLiteral("shellext.hbs")));
    }
}
