// SPDX-License-Identifier: GPL-3.0-or-later
// Installing from a zip, as a user does it: the Studio run by studiodrive, a zip selected,
// "Install Application in Selected Zip"; the setup program is opened by its stored name through
// the sandbox desktop's program for its type (a recorder), or, without one, exactly one box tells
// where the files are.
#include "tests/studio/operations/view/viewfixture.h"

#include <QThread>

using namespace hb;
using hb::studio::test::readAll;
using hb::studio::test::ViewSandbox;

namespace {

// The types a desktop may give a Windows program.
const QStringList kProgramTypes = {QStringLiteral("application/x-ms-dos-executable"),
                                   QStringLiteral("application/x-msdownload"),
                                   QStringLiteral("application/x-msdos-program"),
                                   QStringLiteral("application/vnd.microsoft.portable-executable"),
                                   QStringLiteral("application/octet-stream")};

TEST(InstallDrive, TheSetupProgramIsOpenedByItsStoredNameOrOneBoxSaysWhereItIs)
{
    for (const bool handler : {true, false}) {
        ViewSandbox v;
        if (handler)
            for (const QString &type : kProgramTypes)
                v.addRecorder(type);
        const QString zip = v.sandbox.root() + QStringLiteral("app.zip");
        ASSERT_TRUE(v.makeZip(
            zip, {{QStringLiteral("readme.txt"), "read me\n"},
                  {QStringLiteral("Disk1/SETUP.EXE"), QByteArray("MZ") + QByteArray(200, '\0')},
                  {QStringLiteral("Disk1/data.bin"), "data"}}));
        const QString boxes = v.sandbox.root() + QStringLiteral("boxes.jsonl");
        const test::ProgramRun run = test::runProgram(
            v.sandbox, QStringLiteral(HB_STUDIODRIVE),
            {QStringLiteral("--folder"), v.sandbox.installFolder(), QStringLiteral("open ") + zip,
             QStringLiteral("select ") + zip, QStringLiteral("command aInstallApplication"),
             QStringLiteral("wait-tasks")},
            v.environment() + QStringList{QStringLiteral("HB_MESSAGEBOX_LOG=") + boxes});
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        const QList<QVariantMap> shown = test::readMessageBoxLog(boxes);
        if (!handler) {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown[0].value(QStringLiteral("caption")).toString(),
                      QStringLiteral("Orvanta Install"));
            EXPECT_TRUE(shown[0]
                            .value(QStringLiteral("text"))
                            .toString()
                            .contains(QStringLiteral("Unable to open file!")));
            EXPECT_TRUE(shown[0]
                            .value(QStringLiteral("text"))
                            .toString()
                            .contains(QStringLiteral("/Disk1/\"")));
            continue;
        }
        EXPECT_TRUE(shown.isEmpty());
        // The program was started without a wait: its record comes when it has run.
        const QString out = v.sandbox.root() + QStringLiteral("handler.out");
        for (int i = 0; i < 400 && readAll(out).count('\n') < 2; ++i)
            QThread::msleep(25);
        const QList<QByteArray> lines = readAll(out).split('\n');
        ASSERT_GE(lines.size(), 2);
        EXPECT_TRUE(lines[1].endsWith("/Disk1/SETUP.EXE")) << lines[1].constData();
        EXPECT_TRUE(QFileInfo::exists(QString::fromUtf8(lines[1]))) << lines[1].constData();
        // Everything of the zip was extracted beside it.
        EXPECT_EQ(readAll(QString::fromUtf8(lines[0]) + QStringLiteral("/readme.txt")),
                  "read me\n");
    }
}

} // namespace
