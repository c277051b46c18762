// SPDX-License-Identifier: GPL-3.0-or-later
// Repair as a program, driven by studiodrive as a reviewer would from a shell: a cut copy repaired
// in "$REPAIR$" mode (the safe copy holds the cut bytes, unzip -t passes, the program ends after
// "Repair is complete"), a missing target that never hears that, and a repair inside the Studio
// of a zip file open in the tree, which is read again by its path afterwards.
#include "tests/studio/core/ziptestdata.h"
#include "tests/studio/operations/opstest.h"
#include "tests/support/testinstall.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace hb;
using hb::studio::test::fileHash;

namespace {

const QString kComplete = QStringLiteral("Repair is complete. You can now inspect the recovery.");

class RepairDrive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_sandbox.isValid());
        m_boxes = m_sandbox.root() + QStringLiteral("boxes.jsonl");
    }
    // A zip file of six entries cut inside its fourth: three can be recovered.
    bool makeCut(const QString &path, const QString &prefix)
    {
        std::vector<studio::test::ZipItem> items;
        for (int i = 1; i <= 6; ++i)
            items.push_back({prefix + QString::number(i) + QStringLiteral(".txt"), 3000, true});
        if (!studio::test::makeZip(path, items))
            return false;
        QFile f(path);
        return f.resize(4 * (3000 + 30 + prefix.size() + 5) - 100);
    }
    test::ProgramRun drive(const QStringList &steps, const QStringList &studioArguments = {})
    {
        QStringList arguments{QStringLiteral("--folder"), m_sandbox.installFolder()};
        arguments += steps;
        if (!studioArguments.isEmpty())
            arguments += QStringList{QStringLiteral("--args")} + studioArguments;
        return test::runProgram(m_sandbox, QStringLiteral(HB_STUDIODRIVE), arguments,
                                {QStringLiteral("HB_MESSAGEBOX_LOG=") + m_boxes});
    }
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const QVariantMap &box : test::readMessageBoxLog(m_boxes))
            texts << box.value(QStringLiteral("caption")).toString() + QStringLiteral(": ") +
                         box.value(QStringLiteral("text")).toString();
        return texts;
    }
    static int unzipTest(const QString &zip)
    {
        QProcess p;
        p.start(QStringLiteral("unzip"), {QStringLiteral("-tqq"), zip});
        p.waitForFinished(60000);
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    test::Sandbox m_sandbox;
    QString m_boxes;
};

TEST_F(RepairDrive, ACutCopyInRepairMode)
{
    const QString cut = m_sandbox.root() + QStringLiteral("cut.zip");
    ASSERT_TRUE(makeCut(cut, QStringLiteral("entry")));
    const QByteArray damaged = fileHash(cut);
    const test::ProgramRun run =
        drive({QStringLiteral("set TrWizard/firstaid TRUE"),
               QStringLiteral("click TrWizard/ToolbarButton977"), QStringLiteral("wait-tasks")},
              {QStringLiteral("$REPAIR$"), cut});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_TRUE(run.out.contains("program ended")) << run.out.constData();
    EXPECT_EQ(fileHash(cut + QStringLiteral(".safecopy.zip")), damaged);
    EXPECT_EQ(unzipTest(cut), 0);
    const QStringList texts = boxTexts();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.last(), QStringLiteral("Orvanta Repair: ") + kComplete);
}

TEST_F(RepairDrive, AMissingTargetIsNeverComplete)
{
    const QString missing = m_sandbox.root() + QStringLiteral("missing.zip");
    const test::ProgramRun run =
        drive({QStringLiteral("set TrWizard/safe FALSE"),
               QStringLiteral("click TrWizard/ToolbarButton977"), QStringLiteral("wait-tasks")},
              {QStringLiteral("$REPAIR$"), missing});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_FALSE(run.out.contains("program ended")) << "the wizard stays for another try";
    const QStringList texts = boxTexts();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_FALSE(texts.join(u'\n').contains(kComplete));
    EXPECT_EQ(texts.last(),
              QStringLiteral("Orvanta Repair: Nothing was repaired: the zip file \"") + missing +
                  QStringLiteral("\" does not exist."));
}

// A zip file open in the tree whose fourth entry is damaged (its directory still lists it):
// repaired from the Studio's command, with the selected zip file as target, it is read again
// where it is and lists what was recovered; Repair is greyed while it runs and back afterwards.
TEST_F(RepairDrive, InTheStudioTheOpenZipIsReadAgain)
{
    const QString zip = m_sandbox.root() + QStringLiteral("open.zip");
    std::vector<studio::test::ZipItem> items;
    for (int i = 1; i <= 6; ++i)
        items.push_back({QStringLiteral("entry%1.txt").arg(i), 3000, true});
    ASSERT_TRUE(studio::test::makeZip(zip, items));
    {
        QFile f(zip);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray bytes = f.readAll();
        qsizetype at = -1;
        for (int i = 0; i < 4; ++i)
            at = bytes.indexOf(QByteArray("PK\3\4", 4), at + 1);
        ASSERT_TRUE(f.seek(at + 100));
        f.write(QByteArray(500, 'Z'));
    }
    ASSERT_NE(unzipTest(zip), 0);
    const QByteArray damaged = fileHash(zip);
    const test::ProgramRun run =
        drive({QStringLiteral("open ") + zip, QStringLiteral("select ") + zip,
               QStringLiteral("print list"), QStringLiteral("command aRepairZip"),
               QStringLiteral("click TrWizard/ToolbarButton977"), QStringLiteral("wait-tasks"),
               QStringLiteral("select ") + zip, QStringLiteral("print list"),
               QStringLiteral("print actions")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(unzipTest(zip), 0);
    EXPECT_EQ(fileHash(zip + QStringLiteral(".safecopy.zip")), damaged);
    EXPECT_EQ(boxTexts().last(), QStringLiteral("Orvanta Repair: ") + kComplete);
    const QString out = QString::fromUtf8(run.out);
    const qsizetype listed = out.indexOf(QStringLiteral("\nentry4.txt\t"));
    EXPECT_GE(listed, 0) << "listed before" << run.out.constData();
    EXPECT_EQ(out.indexOf(QStringLiteral("\nentry4.txt\t"), listed + 1), -1)
        << "listed after the repair" << run.out.constData();
    EXPECT_EQ(out.count(QStringLiteral("\nentry5.txt\t")), 2) << run.out.constData();
    EXPECT_TRUE(out.contains(QStringLiteral("aRepairZip 1 0"))) << run.out.constData();
}

} // namespace
