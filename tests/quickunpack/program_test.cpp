// SPDX-License-Identifier: GPL-3.0-or-later
// hbquickunpack as a program: the boxes it shows before its window, and when it has none.
#include "tests/support/testinstall.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace hb::test;

namespace {

// Fixture that starts the installed hbquickunpack inside a sandbox and hands back every message
// box the run logged, in the order they were logged.
class QuickUnpackProgram : public ::testing::Test
{
protected:
    // Without a valid sandbox there is no installed program to start, so each test stops at once.
    void SetUp() override { ASSERT_TRUE(sandbox.isValid()); }
    QList<QVariantMap> run(const QStringList &args)
    {
        const QString log = sandbox.tempFolder() + QStringLiteral("boxes.jsonl");
        // The log is removed first so that the boxes read back belong only to this run and not to
        // an earlier test.
        QFile::remove(log);
        // HB_MESSAGEBOX_LOG in the child's environment makes the program write its boxes to that
        // file, and readMessageBoxLog turns them into one map per box with caption and text.
        const ProgramRun r =
            runProgram(sandbox, sandbox.installFolder() + QStringLiteral("hbquickunpack"), args,
                       {QStringLiteral("HB_MESSAGEBOX_LOG=") + log});
        EXPECT_TRUE(r.started);
        // Exit code 0 is expected even when the program only reports a problem; on a failure, its
        // error output is printed.
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        return readMessageBoxLog(log);
    }
    Sandbox sandbox;
};

TEST_F(QuickUnpackProgram, WithoutPathsSaysDirectivesNotFound)
{
    const QList<QVariantMap> boxes = run({});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].value(QStringLiteral("caption")).toString(),
              QStringLiteral("Orvanta Unzip"));
    EXPECT_EQ(boxes[0].value(QStringLiteral("text")).toString(),
              QStringLiteral("Directive(s) not found."));
}

TEST_F(QuickUnpackProgram, PathsThatAreNoZipFilesAreReportedInOneBox)
{
    const QString text = sandbox.home() + QStringLiteral("/notes.txt");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("plain text\r\n");
    f.close();
    const QString missing = sandbox.home() + QStringLiteral("/gone.zip");
    // One path is an existing text file and the other does not exist at all, yet both are named in
    // a single box, in argument order, one per line.
    const QList<QVariantMap> boxes = run({text, missing});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].value(QStringLiteral("caption")).toString(),
              QStringLiteral("Orvanta Unzip"));
    EXPECT_EQ(boxes[0].value(QStringLiteral("text")).toString(),
              QStringLiteral("These files are not zip files and are skipped:\n\n") + text +
                  QLatin1Char('\n') + missing);
    // Nothing to decompress: no window, nothing written beside the program.
    EXPECT_FALSE(QFile::exists(sandbox.installFolder() + QStringLiteral("shellunz.hbs")));
}

} // namespace
