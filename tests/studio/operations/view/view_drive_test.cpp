// SPDX-License-Identifier: GPL-3.0-or-later
// Viewing and editing an item, as a user does it: the Studio run by studiodrive, an item
// activated, a fake editor (the default program of text files in the sandbox's desktop) that
// writes a backup beside the file and saves it with one more line, the update question answered
// through HB_MESSAGEBOX_ANSWERS; the real engines write the zip.
#include "tests/studio/operations/view/viewfixture.h"

#include <QDirIterator>
#include <QRegularExpression>

using namespace hb;
using hb::studio::test::readAll;
using hb::studio::test::unzipEntry;
using hb::studio::test::unzipNames;
using hb::studio::test::ViewSandbox;

namespace {

const QByteArray kNote = "first line\n";

test::ProgramRun drive(const ViewSandbox &v, const QStringList &steps, const QString &boxes,
                       const QString &answers, const QStringList &extra = {})
{
    QStringList args{QStringLiteral("--folder"), v.sandbox.installFolder()};
    args << steps;
    return test::runProgram(v.sandbox, QStringLiteral(HB_STUDIODRIVE), args,
                            v.environment() + extra +
                                QStringList{QStringLiteral("HB_MESSAGEBOX_LOG=") + boxes,
                                            QStringLiteral("HB_MESSAGEBOX_ANSWERS=") + answers});
}

TEST(ViewDrive, TheAnswerDecidesWhetherOnlyTheEditedFileGoesBack)
{
    struct Case
    {
        const char *answer;
        bool written;
        bool folderEntry; // the zip has an entry of its own for "docs/"
    };
    for (const Case c : {Case{"Yes", true, false}, Case{"Yes", true, true},
                         Case{"No", false, false}}) {
        ViewSandbox v;
        v.addFakeEditor();
        v.setAlwaysUpdate(false);
        const QString zip = v.sandbox.root() + QStringLiteral("a.zip");
        ASSERT_TRUE(v.makeZip(zip, {{QStringLiteral("docs/note.txt"), kNote},
                                    {QStringLiteral("keep.txt"), "keep\n"}}));
        if (c.folderEntry) { // "docs/" added on its own, from the folder makeZip wrote
            QProcess add;
            add.setWorkingDirectory(v.sandbox.root() + QStringLiteral("src-a"));
            add.start(QStringLiteral("zip"), {QStringLiteral("-q"), zip, QStringLiteral("docs")});
            ASSERT_TRUE(add.waitForFinished(60000) && add.exitCode() == 0);
        }
        const QByteArray before = readAll(zip);
        const QString boxes = v.sandbox.root() + QStringLiteral("boxes.jsonl");
        const test::ProgramRun run =
            drive(v,
                  {QStringLiteral("open ") + zip,
                   QStringLiteral("activate ") + zip + QStringLiteral(" docs/note.txt"),
                   QStringLiteral("wait-tasks")},
                  boxes, QString::fromLatin1(c.answer));
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        const QList<QVariantMap> shown = test::readMessageBoxLog(boxes);
        ASSERT_EQ(shown.size(), 1) << c.answer << readAll(boxes).constData(); // the question
        EXPECT_EQ(shown[0].value(QStringLiteral("caption")).toString(),
                  QStringLiteral("File \"note.txt\" Modified"));
        if (c.written) {
            EXPECT_EQ(unzipEntry(zip, QStringLiteral("docs/note.txt")), kNote + "added line\n");
            // Exactly the names there were: no backup, no folder entry the zip did not have.
            QStringList names = unzipNames(zip);
            names.sort();
            QStringList expected{QStringLiteral("docs/note.txt"), QStringLiteral("keep.txt")};
            if (c.folderEntry)
                expected.prepend(QStringLiteral("docs/"));
            EXPECT_EQ(names, expected) << names.join(u' ').toStdString();
        } else {
            EXPECT_EQ(readAll(zip), before);
        }
    }
}

TEST(ViewDrive, AFailedWriteBackKeepsTheEditAndNamesTheCopy)
{
    ViewSandbox v;
    v.addFakeEditor();
    v.setAlwaysUpdate(true);
    const QString zip = v.sandbox.root() + QStringLiteral("a.zip");
    ASSERT_TRUE(v.makeZip(zip, {{QStringLiteral("note.txt"), kNote}}));
    const QByteArray before = readAll(zip);
    const QString boxes = v.sandbox.root() + QStringLiteral("boxes.jsonl");
    // The editor makes the zip read-only before it saves: the compression engine refuses it.
    const test::ProgramRun run =
        drive(v,
              {QStringLiteral("open ") + zip,
               QStringLiteral("activate ") + zip + QStringLiteral(" note.txt"),
               QStringLiteral("wait-tasks")},
              boxes, QStringLiteral("OK"), {QStringLiteral("HB_TEST_LOCK=") + zip});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(readAll(zip), before);
    const QList<QVariantMap> shown = test::readMessageBoxLog(boxes);
    QString kept;
    const QRegularExpression keptAs(QStringLiteral("kept as \"([^\"]+)\""));
    for (const QVariantMap &box : shown) {
        const auto m = keptAs.match(box.value(QStringLiteral("text")).toString());
        if (m.hasMatch()) {
            kept = m.captured(1);
            EXPECT_EQ(box.value(QStringLiteral("caption")).toString(),
                      QStringLiteral("View Error"));
        }
    }
    ASSERT_FALSE(kept.isEmpty()) << run.err.constData();
    EXPECT_FALSE(kept.startsWith(v.sandbox.tempFolder())) << kept.toStdString();
    EXPECT_EQ(readAll(kept), kNote + "added line\n");
}

TEST(ViewDrive, TwoViewsOfOneZipAtOnceBothWriteBack)
{
    ViewSandbox v;
    v.addFakeEditor();
    v.setAlwaysUpdate(true);
    const QString zip = v.sandbox.root() + QStringLiteral("a.zip");
    ASSERT_TRUE(
        v.makeZip(zip, {{QStringLiteral("a.txt"), "a\n"}, {QStringLiteral("b.txt"), "b\n"}}));
    const QString engines = v.sandbox.engineFolder();
    const QByteArray dTemplate = readAll(engines + QStringLiteral("hbunpacker_v.hbs"));
    const QByteArray cTemplate = readAll(engines + QStringLiteral("hbpacker_v.hbs"));
    const QString barrier = v.sandbox.root() + QStringLiteral("barrier");
    QDir().mkpath(barrier);
    const QString boxes = v.sandbox.root() + QStringLiteral("boxes.jsonl");
    // Both editors run at the same time: each waits until the other has started.
    const test::ProgramRun run =
        drive(v,
              {QStringLiteral("open ") + zip,
               QStringLiteral("activate ") + zip + QStringLiteral(" a.txt"),
               QStringLiteral("activate ") + zip + QStringLiteral(" b.txt"),
               QStringLiteral("wait-tasks")},
              boxes, QStringLiteral("OK"),
              {QStringLiteral("HB_TEST_BARRIER=") + barrier, QStringLiteral("HB_TEST_EDITORS=2")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(QDir(barrier).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(unzipEntry(zip, QStringLiteral("a.txt")), "a\nadded line\n");
    EXPECT_EQ(unzipEntry(zip, QStringLiteral("b.txt")), "b\nadded line\n");
    EXPECT_TRUE(test::readMessageBoxLog(boxes).isEmpty());
    // Each run had settings of its own: the shipped templates were not rewritten, and no
    // private settings file is left.
    EXPECT_EQ(readAll(engines + QStringLiteral("hbunpacker_v.hbs")), dTemplate);
    EXPECT_EQ(readAll(engines + QStringLiteral("hbpacker_v.hbs")), cTemplate);
    QDirIterator it(v.sandbox.tempFolder(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        EXPECT_FALSE(path.endsWith(QStringLiteral(".hbs"))) << path.toStdString();
    }
}

} // namespace
