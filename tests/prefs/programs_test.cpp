// SPDX-License-Identifier: GPL-3.0-or-later
// The editors as programs: started without their argument they say so and end.
#include "tests/support/testinstall.h"

#include <gtest/gtest.h>

using namespace hb::test;

namespace {

struct Case
{
    const char *program;
    const char *caption;
};

// Each case is one editor program paired with the caption its message box must carry.
class EditorWithoutArgument : public ::testing::TestWithParam<Case>
{
};

TEST_P(EditorWithoutArgument, SaysDirectivesNotFoundAndEnds)
{
    Sandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    const QString log = sandbox.tempFolder() + QStringLiteral("boxes.jsonl");
    // Each program runs twice, with no arguments and with a single empty argument. Both must show
    // exactly one box and exit with 0.
    const QString program = sandbox.engineFolder() + QString::fromLatin1(GetParam().program);
    for (const QStringList &args : {QStringList{}, QStringList{QString()}}) {
        // The log is removed before each run, so the boxes read back come only from that run, and
        // the count of 1 shows no box was repeated.
        QFile::remove(log);
        const ProgramRun run =
            runProgram(sandbox, program, args, {QStringLiteral("HB_MESSAGEBOX_LOG=") + log});
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.exitCode, 0);
        const QList<QVariantMap> boxes = readMessageBoxLog(log);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].value(QStringLiteral("caption")).toString(),
                  QString::fromLatin1(GetParam().caption));
        EXPECT_EQ(boxes[0].value(QStringLiteral("text")).toString(),
                  QStringLiteral("Directive(s) not found."));
    }
}

INSTANTIATE_TEST_SUITE_P(Editors, EditorWithoutArgument,
                         ::testing::Values(Case{"hbpackcfg", "Orvanta Zip"},
                                           Case{"hbunpackcfg", "Orvanta Unzip"}));

} // namespace
