// SPDX-License-Identifier: GPL-3.0-or-later
// studiodrive as a program: steps on a Studio running inside it (open, select, choose, command,
// print, kill a scan), the Studio's own arguments after --args, a step that cannot be carried
// out ending the run with its name, and the README's runs of the search, the settings window and
// the UU commands.
#include "tests/studio/core/ziptestdata.h"
#include "tests/support/testinstall.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace hb;

// Lets googletest print a QString in a failed comparison as quoted text instead of raw bytes.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Each test gets its own sandbox with a fresh installation copy, so files written into that
// folder, such as favedirs.thr, never carry over between tests.
class StudioDrive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_sandbox.isValid());
        m_docs = m_sandbox.root() + QStringLiteral("docs.zip");
        // docs.zip holds readme.txt at the top and a logs folder with two files; the tree and list
        // checks below count on that layout.
        ASSERT_TRUE(studio::test::makeZip(m_docs, {{QStringLiteral("readme.txt"), 100},
                                                   {QStringLiteral("logs/10:00.txt"), 10},
                                                   {QStringLiteral("logs/10:30.txt"), 10}}));
    }
    // Steps go in as separate arguments after "--folder <copy>", so studiodrive runs from the
    // sandbox's installation rather than the build folder.
    test::ProgramRun drive(const QStringList &arguments, const QStringList &environment = {})
    {
        return test::runProgram(m_sandbox, QStringLiteral(HB_STUDIODRIVE),
                                QStringList{QStringLiteral("--folder"), m_sandbox.installFolder()} +
                                    arguments,
                                environment);
    }
    // A folder of three zip files, ending with "/".
    QString threeZips()
    {
        const QString folder = m_sandbox.root() + QStringLiteral("three/");
        QDir().mkpath(folder);
        // EXPECT is used rather than ASSERT because googletest's ASSERT macros only work in
        // functions returning void.
        for (const char *name : {"a.zip", "b.zip", "c.zip"})
            EXPECT_TRUE(studio::test::makeZip(folder + QLatin1String(name),
                                              {{QStringLiteral("in.txt"), 10}}));
        return folder;
    }
    static QByteArray bytesOf(const QString &path)
    {
        // An unreadable file gives empty bytes, which then fail the comparison.
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QStringList lines(const QByteArray &out)
    {
        return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
    }
    test::Sandbox m_sandbox;
    QString m_docs;
};

} // namespace

TEST_F(StudioDrive, OpenChooseAndPrint)
{
    // "choose" takes the zip, then "//", then the folder inside it, then the entry's name; here it
    // picks 10:30.txt in logs.
    const test::ProgramRun run =
        drive({QStringLiteral("open ") + m_docs, QStringLiteral("select ") + m_docs,
               QStringLiteral("choose ") + m_docs + QStringLiteral("//logs 10:30.txt"),
               QStringLiteral("print tree"), QStringLiteral("print list"),
               QStringLiteral("print actions")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QStringList out = lines(run.out);
    // Indentation gives depth in the tree: docs.zip sits at four spaces and its logs folder at
    // six.
    EXPECT_TRUE(out.contains(QStringLiteral("    docs.zip [zip expanded]"))) << run.out.constData();
    EXPECT_TRUE(out.contains(QStringLiteral("      logs [folder greyed selected]")))
        << run.out.constData();
    // The folder's rows: name, date, size, ratio, CRC, attributes, type, then the marks.
    int rows = 0;
    // Only list rows split into exactly eight tab-separated columns, so other lines are skipped.
    // Of the two rows, only 10:30.txt carries "[chosen]", and both show "1KB".
    for (const QString &line : out) {
        const QStringList columns = line.split(u'\t');
        if (columns.size() != 8)
            continue;
        ++rows;
        EXPECT_EQ(columns[7],
                  columns[0] == u"10:30.txt" ? QStringLiteral("[chosen]") : QStringLiteral("[]"))
            << line.toStdString();
        EXPECT_EQ(columns[2], QStringLiteral("1KB"));
    }
    EXPECT_EQ(rows, 2);
    // Action lines read "<name> <first> <second>". The first number is 1 when the action can be
    // used and 0 when it is greyed, as the scan test shows for aUpdateFavorites.
    EXPECT_TRUE(out.contains(QStringLiteral("aUpdateFavorites 1 0")));
    EXPECT_TRUE(out.contains(QStringLiteral("aReport 1 1")));
    EXPECT_TRUE(out.contains(QStringLiteral("aCreateNewFile 1 0")));
    EXPECT_TRUE(out.contains(QStringLiteral("aInstallApplication 1 0")));
    EXPECT_TRUE(out.contains(QStringLiteral("pOpenAllLinked 0 0"))) << "no link to open";
}

TEST_F(StudioDrive, TheStudiosOwnArgumentsComeAfterArgs)
{
    // Steps come before --args and the Studio's own arguments after it; docs.zip given that way is
    // opened and selected without any step.
    const test::ProgramRun run =
        drive({QStringLiteral("print tree"), QStringLiteral("--args"), m_docs});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_TRUE(lines(run.out).contains(QStringLiteral("    docs.zip [zip expanded selected]")))
        << run.out.constData();
}

TEST_F(StudioDrive, KillingTheScanGivesTheCommandsBack)
{
    // A folder list nobody writes to: the scan waits in its first read until it is killed.
    const QString fifo = m_sandbox.installFolder() + QStringLiteral("favedirs.thr");
    QFile::remove(fifo);
    // Nobody opens the FIFO for writing, so the scan's first read blocks until the task is killed;
    // this keeps the action greyed long enough to print.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const test::ProgramRun run =
        drive({QStringLiteral("command aUpdateFavorites"), QStringLiteral("print tasks"),
               QStringLiteral("print actions"),
               QStringLiteral("kill-task Scanning favorite zip folders..."),
               QStringLiteral("print tasks"), QStringLiteral("print actions")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QStringList out = lines(run.out);
    const qsizetype greyed = out.indexOf(QStringLiteral("aUpdateFavorites 0 0"));
    const qsizetype back = out.indexOf(QStringLiteral("aUpdateFavorites 1 0"));
    // The task's name must appear once: the first "print tasks" lists it, and the one after
    // kill-task no longer does.
    EXPECT_EQ(out.count(QStringLiteral("Scanning favorite zip folders...")), 1)
        << run.out.constData();
    EXPECT_GE(greyed, 0) << run.out.constData();
    // The greyed line must come before the enabled one, which shows the action is given back only
    // after the kill.
    EXPECT_GT(back, greyed) << run.out.constData();
}

TEST_F(StudioDrive, AStepThatCannotBeCarriedOutEndsTheRunNamingIt)
{
    // Each case pairs steps with a piece of the error text. The first message is only a prefix
    // because the rest holds the sandbox path. Steps count from 1.
    struct Case
    {
        QStringList steps;
        const char *message;
    } cases[] = {
        {{QStringLiteral("select ") + m_sandbox.root() + QStringLiteral("missing.zip")},
         "step 1 'select "},
        {{QStringLiteral("open ") + m_docs, QStringLiteral("command pOpenAllLinked")},
         "step 2 'command pOpenAllLinked': the action is greyed"},
        {{QStringLiteral("command aNoSuchAction")}, "no action aNoSuchAction"},
        {{QStringLiteral("print everything")}, "expected tree, list, actions, tasks or windows"},
        {{QStringLiteral("fly away")}, "step 1 'fly away': unknown step"},
    };
    // Every case runs its own studiodrive in the same sandbox and must end with exit code 1 and
    // its message on standard error.
    for (const Case &c : cases) {
        const test::ProgramRun run = drive(c.steps);
        EXPECT_EQ(run.exitCode, 1) << c.message;
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.constData();
    }
}

TEST_F(StudioDrive, AFindStartShowsTheWaitWindowThenTheSearchWindow)
{
    const QString folder = threeZips();
    QFile list(m_sandbox.installFolder() + QStringLiteral("favedirs.thr"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The favourite-folder list gets the three-zip folder, ending in CRLF, before the Studio
    // starts.
    list.write(QFile::encodeName(folder) + "\r\n");
    list.close();
    // With "$FIND$" as the Studio's argument, the wait window opens first, and wait-window holds
    // the steps until TfSearch is shown.
    const test::ProgramRun run =
        drive({QStringLiteral("wait-window TfSearch"), QStringLiteral("print windows"),
               QStringLiteral("print tree"), QStringLiteral("--args"), QStringLiteral("$FIND$")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QStringList out = lines(run.out);
    // The first output line reports the wait window as it appears, ahead of the steps' own output;
    // the later "print windows" must no longer list it.
    EXPECT_EQ(out.value(0), QStringLiteral("shown TFindWait Loading Zip Files..."))
        << run.out.constData();
    EXPECT_TRUE(out.contains(QStringLiteral("TfSearch Orvanta Search"))) << run.out.constData();
    EXPECT_FALSE(out.contains(QStringLiteral("TFindWait Loading Zip Files...")));
    // Each zip sits at six spaces, with or without "selected", since which one is selected is not
    // checked.
    for (const char *zip : {"a.zip", "b.zip", "c.zip"})
        EXPECT_TRUE(out.contains(QStringLiteral("      ") + QLatin1String(zip) +
                                 QStringLiteral(" [zip expanded]")) ||
                    out.contains(QStringLiteral("      ") + QLatin1String(zip) +
                                 QStringLiteral(" [zip expanded selected]")))
            << zip << run.out.constData();
}

TEST_F(StudioDrive, AFolderAcceptedInTheSettingsAppearsOnceWithItsLinks)
{
    const QString folder = threeZips();
    // Although it is typed without the trailing "/", the folder must appear once in the tree with
    // the "/" restored, with each zip under it once as a link.
    const QString typed = folder.chopped(1); // typed without its "/"
    const test::ProgramRun run = drive(
        {QStringLiteral("command aSettings"), QStringLiteral("set TfSettings/sFaves ") + typed,
         QStringLiteral("click TfSettings/AddItem"), QStringLiteral("click TfSettings/Accept"),
         QStringLiteral("wait-tasks"), QStringLiteral("print tree")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QStringList out = lines(run.out);
    EXPECT_EQ(out.count(QStringLiteral("    ") + folder + QStringLiteral(" [favorite-folder]")), 1)
        << run.out.constData();
    for (const char *zip : {"a.zip", "b.zip", "c.zip"})
        EXPECT_EQ(out.count(QStringLiteral("      ") + folder + QLatin1String(zip) +
                            QStringLiteral(" [link link]")),
                  1)
            << zip << run.out.constData();
    // Both favedirs.txt and favedirs.thr must hold exactly the folder line with CRLF.
    for (const char *file : {"favedirs.txt", "favedirs.thr"})
        EXPECT_EQ(bytesOf(m_sandbox.installFolder() + QLatin1String(file)),
                  QFile::encodeName(folder) + "\r\n")
            << file;
}

TEST_F(StudioDrive, TheUuCommandsWriteWhatSharutilsDecodesAndAskBeforeReplacing)
{
    const QString log = m_sandbox.root() + QStringLiteral("dialogs.log");
    const QString chosen = m_sandbox.root() + QStringLiteral("x.uue");
    const QString enc = m_sandbox.root() + QStringLiteral("x.enc");
    // The file dialog answers x.uue, yet the encoded file must land at x.enc, and x.uue must never
    // be made.
    test::ProgramRun run =
        drive({QStringLiteral("open ") + m_docs, QStringLiteral("select ") + m_docs,
               QStringLiteral("command aUUEncode"), QStringLiteral("wait-tasks")},
              {QStringLiteral("HB_FILEDIALOG_LOG=") + log,
               QStringLiteral("HB_FILEDIALOG_ANSWERS=") + chosen});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    ASSERT_TRUE(QFileInfo::exists(enc));
    EXPECT_FALSE(QFileInfo::exists(chosen));
    const QString back = m_sandbox.root() + QStringLiteral("back.zip");
    // The -o option needs sharutils' uudecode, which must turn x.enc back into the same bytes as
    // docs.zip.
    const test::ProgramRun decoded =
        test::runProgram(m_sandbox, QStringLiteral("uudecode"), {QStringLiteral("-o"), back, enc});
    ASSERT_EQ(decoded.exitCode, 0) << "sharutils' uudecode is needed " << decoded.err.constData();
    EXPECT_EQ(bytesOf(back), bytesOf(m_docs));

    // x.enc beside docs.zip decodes to docs.zip: asked first, and No leaves it.
    const QByteArray before = bytesOf(m_docs);
    const QString boxes = m_sandbox.root() + QStringLiteral("boxes.log");
    // Decoding x.enc targets docs.zip beside it. The logged box must ask once, quote the path and
    // default to No, and the "No" answer must leave docs.zip unchanged.
    run = drive(
        {QStringLiteral("command aUUDecode"), QStringLiteral("wait-tasks")},
        {QStringLiteral("HB_FILEDIALOG_LOG=") + log, QStringLiteral("HB_FILEDIALOG_ANSWERS=") + enc,
         QStringLiteral("HB_MESSAGEBOX_LOG=") + boxes, QStringLiteral("HB_MESSAGEBOX_ANSWERS=No")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QList<QVariantMap> asked = test::readMessageBoxLog(boxes);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].value(QStringLiteral("text")).toString(),
              u'"' + m_docs + QStringLiteral("\" already exists. Replace it?"));
    EXPECT_EQ(asked[0].value(QStringLiteral("default")).toString(), QStringLiteral("No"));
    EXPECT_EQ(bytesOf(m_docs), before);
}
