// SPDX-License-Identifier: GPL-3.0-or-later
// The file commands and the comment window in the Studio as a program, driven by studiodrive as a
// reviewer would: a comment typed into "Zip File Comment..." and accepted is what zipcmd reads
// back, with every entry byte for byte where it was; "Copy File..." onto another zip file open in
// the tree replaces it (the old one in the trash) and the tree shows the copy's entries.
#include "tests/studio/core/ziptestdata.h"
#include "tests/studio/operations/opstest.h"
#include "tests/support/testinstall.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

using namespace hb;
using hb::studio::test::fileHash;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class FilesDrive : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_sandbox.isValid()); }
    test::ProgramRun drive(const QStringList &steps, const QStringList &environment = {})
    {
        return test::runProgram(m_sandbox, QStringLiteral(HB_STUDIODRIVE),
                                QStringList{QStringLiteral("--folder"), m_sandbox.installFolder()} +
                                    steps,
                                environment);
    }
    test::Sandbox m_sandbox;
};

TEST_F(FilesDrive, ACommentTypedAndAccepted)
{
    const QString zip = m_sandbox.root() + QStringLiteral("notes.zip");
    ASSERT_TRUE(studio::test::makeZip(
        zip, {{QStringLiteral("a.txt"), 4000}, {QStringLiteral("docs/b.txt"), 9000}}));
    const QByteArray before = readAll(zip);
    const qsizetype directory = before.indexOf(QByteArray("PK\1\2", 4));
    const test::ProgramRun run =
        drive({QStringLiteral("open ") + zip, QStringLiteral("select ") + zip,
               QStringLiteral("command aZipComment"),
               QStringLiteral("set TComments/Memo1 Built on Friday, \"release\" *"),
               QStringLiteral("click TComments/bAccept")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    QProcess p;
    p.start(QStringLiteral(HB_ZIPCMD), {QStringLiteral("hbunzip"), QStringLiteral("6"), zip});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.readAllStandardOutput(),
              QByteArray("comment Built on Friday, \"release\" *\nrc 0 Successful operation\n"));
    EXPECT_EQ(readAll(zip).left(directory), before.left(directory));
}

TEST_F(FilesDrive, CopyOntoAZipOpenInTheTree)
{
    const QString a = m_sandbox.root() + QStringLiteral("a.zip");
    const QString b = m_sandbox.root() + QStringLiteral("b.zip");
    ASSERT_TRUE(studio::test::makeZip(a, {{QStringLiteral("from-a.txt"), 100}}));
    ASSERT_TRUE(studio::test::makeZip(b, {{QStringLiteral("from-b.txt"), 100}}));
    const QByteArray oldB = fileHash(b);
    const test::ProgramRun run = drive(
        {QStringLiteral("open ") + b, QStringLiteral("open ") + a, QStringLiteral("select ") + a,
         QStringLiteral("command aCopyFile"), QStringLiteral("select ") + b,
         QStringLiteral("print list")},
        {QStringLiteral("HB_FILEDIALOG_LOG=") + m_sandbox.root() + QStringLiteral("dialogs.jsonl"),
         QStringLiteral("HB_FILEDIALOG_ANSWERS=") + b});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(fileHash(b), fileHash(a));
    EXPECT_TRUE(run.out.startsWith("from-a.txt\t")) << run.out.constData();
    // The replaced file is in the user's trash.
    const QString trash = m_sandbox.root() + QStringLiteral("data/Trash/files/b.zip");
    EXPECT_EQ(fileHash(trash), oldB);
}

} // namespace
