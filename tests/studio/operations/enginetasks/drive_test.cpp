// SPDX-License-Identifier: GPL-3.0-or-later
// The check the README shows, as a test: studiodrive runs the Studio of a copied installation as a
// process, creates a zip from a folder through the compress wizard's controls, expands it into a
// new folder through the expand wizard, tests it; the zip passes unzip -t, the new folder equals
// the source (diff -r), and the only box is "Chosen files tested.". Then a target the user may
// not write, through the same wizard.
#include "tests/support/testinstall.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace hb;

namespace {

int runTool(const QString &program, const QStringList &arguments, QByteArray *out = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    if (out)
        *out = p.readAll();
    return p.exitCode();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

} // namespace

TEST(StudioDriveZipOperations, CreateExpandAndTestThroughTheWizards)
{
    test::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    // A source folder of files (the shipped settings store no folder names).
    const QString source = sandbox.root() + QStringLiteral("source");
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(writeFile(source + QStringLiteral("/file %1.txt").arg(i),
                              QByteArray(1000 * i + 1, char('a' + i))));
    ASSERT_TRUE(writeFile(source + QStringLiteral("/10:30 notes.txt"), "colon\n"));
    const QString zip = sandbox.root() + QStringLiteral("made.zip");
    const QString out = sandbox.root() + QStringLiteral("out/new");
    const QString boxes = sandbox.root() + QStringLiteral("boxes.log");
    const test::ProgramRun run = test::runProgram(
        sandbox, QStringLiteral(HB_STUDIODRIVE),
        {QStringLiteral("--folder"), sandbox.installFolder(),
         QStringLiteral("command aCreateNewFile"), QStringLiteral("set TcWizard/Tree98 ") + source,
         QStringLiteral("click TcWizard/aTree"), QStringLiteral("click TcWizard/wnext"),
         QStringLiteral("click TcWizard/wnext"), QStringLiteral("click TcWizard/wnext"),
         QStringLiteral("click TcWizard/wnext"), QStringLiteral("wait-tasks"),
         QStringLiteral("choose ") + zip, QStringLiteral("command aUnzipSelected"),
         QStringLiteral("set TeWizard/etFolder ") + out,
         QStringLiteral("click TeWizard/ToolbarButton971"), QStringLiteral("wait-tasks"),
         QStringLiteral("command aTestSelected"), QStringLiteral("wait-tasks"),
         QStringLiteral("print tree")},
        {QStringLiteral("HB_MESSAGEBOX_LOG=") + boxes,
         QStringLiteral("HB_FILEDIALOG_LOG=") + sandbox.root() + QStringLiteral("dialogs.log"),
         QStringLiteral("HB_FILEDIALOG_ANSWERS=") + zip},
        {}, 180000);
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_TRUE(run.out.contains("    made.zip [zip")) << run.out.constData();
    EXPECT_EQ(runTool(QStringLiteral("unzip"), {QStringLiteral("-tqq"), zip}), 0);
    QByteArray diff;
    EXPECT_EQ(runTool(QStringLiteral("diff"), {QStringLiteral("-r"), source, out}, &diff), 0)
        << diff.constData();
    const QList<QVariantMap> shown = test::readMessageBoxLog(boxes);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].value(QStringLiteral("caption")).toString(), QStringLiteral("ZIP TEST"));
    EXPECT_EQ(shown[0].value(QStringLiteral("text")).toString(),
              QStringLiteral("Chosen files tested."));
    // "dlg_exp.hbs" holds the target; no list file is left in the Studio's folder.
    QFile last(sandbox.installFolder() + QStringLiteral("dlg_exp.hbs"));
    ASSERT_TRUE(last.open(QIODevice::ReadOnly));
    EXPECT_EQ(last.readAll(), QFile::encodeName(out) + "\r\n");
    EXPECT_EQ(QDir(sandbox.installFolder()).entryList({QStringLiteral("hbs*.tmp")}, QDir::Files),
              QStringList());
}

// A target the user may not write: an existing read-only folder gets the engine's own box and
// stays empty (no half-written file); a new folder below it cannot be made, so the wizard refuses
// it with its message and no engine starts. Root writes whatever the modes say, so as root the
// Studio runs as an unprivileged user who owns the sandbox.
TEST(StudioDriveZipOperations, AReadOnlyTargetGetsABoxAndNoFile)
{
    test::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    const QString zip = sandbox.root() + QStringLiteral("data.zip");
    const QString staging = sandbox.root() + QStringLiteral("staging");
    ASSERT_TRUE(writeFile(staging + QStringLiteral("/a.txt"), QByteArray(5000, 'a')));
    ASSERT_TRUE(writeFile(staging + QStringLiteral("/docs/b.txt"), "bee\n"));
    QProcess zipper;
    zipper.setWorkingDirectory(staging);
    zipper.start(QStringLiteral("zip"), {QStringLiteral("-qr"), zip, QStringLiteral(".")});
    ASSERT_TRUE(zipper.waitForFinished(60000) && zipper.exitCode() == 0);
    const QString readOnly = sandbox.root() + QStringLiteral("read-only");
    ASSERT_TRUE(QDir().mkpath(readOnly));

    QStringList words = test::runAsUnprivileged(sandbox);
    words << QStringLiteral(HB_STUDIODRIVE);
    const QString program = words.takeFirst();
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0555), 0);
    const QString boxes = sandbox.root() + QStringLiteral("boxes.log");
    const test::ProgramRun run = test::runProgram(
        sandbox, program,
        words +
            QStringList{
                QStringLiteral("--folder"), sandbox.installFolder(), QStringLiteral("open ") + zip,
                QStringLiteral("choose ") + zip, QStringLiteral("command aUnzipSelected"),
                QStringLiteral("set TeWizard/etFolder ") + readOnly,
                QStringLiteral("click TeWizard/ToolbarButton971"), QStringLiteral("wait-tasks"),
                QStringLiteral("set TeWizard/etFolder ") + readOnly + QStringLiteral("/new"),
                QStringLiteral("click TeWizard/ToolbarButton971"), QStringLiteral("wait-tasks")},
        {QStringLiteral("HB_MESSAGEBOX_LOG=") + boxes}, {}, 180000);
    ::chmod(QFile::encodeName(readOnly).constData(), 0755);
    if (run.exitCode != 0 && ::geteuid() == 0 && !QFile::exists(boxes))
        GTEST_SKIP() << "the Studio could not run as an unprivileged user: " << run.err.constData();
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();

    EXPECT_EQ(QDir(readOnly).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
    const QList<QVariantMap> shown = test::readMessageBoxLog(boxes);
    ASSERT_EQ(shown.size(), 2) << run.err.constData();
    // The engine's box names the file it could not make; the wizard's names the folder.
    EXPECT_EQ(shown[0].value(QStringLiteral("caption")).toString(),
              QStringLiteral("Orvanta Unzip"));
    EXPECT_TRUE(shown[0].value(QStringLiteral("text")).toString().contains(readOnly))
        << shown[0].value(QStringLiteral("text")).toString().toStdString();
    EXPECT_EQ(shown[1].value(QStringLiteral("caption")).toString(), QStringLiteral("UNZIP Error"));
    EXPECT_TRUE(
        shown[1]
            .value(QStringLiteral("text"))
            .toString()
            .contains(QStringLiteral("\"") + readOnly + QStringLiteral("/new\" cannot be created")))
        << shown[1].value(QStringLiteral("text")).toString().toStdString();
}
