// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh copy of the installation folder, with nothing registered (no Studio has ever started):
// files chosen in a file manager are compressed through the quick compress dialog and expanded
// again through the quick decompress program, each running the real engine of the copy.
#include "common/settingsfile.h"
#include "quickpack/quickpack.h"
#include "quickpack/tcontextzip.h"
#include "quickunpack/quickunpack.h"
#include "quickunpack/tcontextunzip.h"
#include "quickunpack/zipprobe.h"
#include "tests/support/dialogtest.h"
#include "tests/support/testinstall.h"

#include <QDir>
#include <QtTest>

using hb::test::readBytes;
using hb::test::writeBytes;

class FreshInstallTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void compressAndExpandWithoutTheStudio();
};

void FreshInstallTest::compressAndExpandWithoutTheStudio()
{
    hb::test::Sandbox sandbox;
    QVERIFY(sandbox.isValid());
    const QString install = sandbox.installFolder();
    // The engines' settings files belong to the installation; a build that does not ship them
    // yet gets the preference editors' defaults here.
    const QString packerSettings = sandbox.engineFolder() + QStringLiteral("hbpacker.hbs");
    const QString unpackerSettings = sandbox.engineFolder() + QStringLiteral("hbunpacker.hbs");
    if (!QFile::exists(packerSettings))
        QVERIFY(hb::common::writeCompressionSettings(packerSettings, {}));
    if (!QFile::exists(unpackerSettings))
        QVERIFY(hb::common::writeDecompressionSettings(unpackerSettings, {}));

    const QString documents = sandbox.home() + QStringLiteral("/Documents/");
    QVERIFY(QDir().mkpath(documents + QStringLiteral("project/sub")));
    QVERIFY(writeBytes(documents + QStringLiteral("project/a.txt"), "first file"));
    QVERIFY(writeBytes(documents + QStringLiteral("project/sub/b.txt"), "second file"));
    QVERIFY(writeBytes(documents + QStringLiteral("notes with blanks.txt"), "third file"));
    QVERIFY(writeBytes(documents + QStringLiteral("line\nbreak.txt"), "never compressed"));

    // The engines are separate processes: their boxes, if any, go to a log.
    const QString engineBoxes = sandbox.root() + QStringLiteral("engine-boxes.jsonl");
    qputenv("HB_MESSAGEBOX_LOG", engineBoxes.toUtf8());
    hb::test::BoxRecorder boxes;

    using namespace hb::quickpack;
    const ZipEngine zipEngine = ZipEngine::fromRegistry(install);
    QCOMPARE(zipEngine.engine, install + QStringLiteral("ExecutableEngine/hbpacker"));
    QuickPack pack(QStringList{documents + QStringLiteral("project"),
                               documents + QStringLiteral("notes with blanks.txt"),
                               documents + QStringLiteral("line\nbreak.txt")},
                   install, zipEngine);
    QCOMPARE(hb::test::pressWhenShown(QStringLiteral("TContextZip"), QStringLiteral("OK"),
                                      [&] { return runQuickPack(pack); }),
             0);
    const QString zip = documents + QStringLiteral("project.zip");
    QVERIFY(QFile::exists(zip));
    // The one box: the name with a line break, left out.
    QCOMPARE(boxes.boxes.size(), size_t(1));
    QVERIFY(boxes.boxes[0].text.endsWith(QStringLiteral("line\\nbreak.txt")));

    using namespace hb::quickunpack;
    const QString out = sandbox.home() + QStringLiteral("/out");
    QVERIFY(
        writeBytes(install + QStringLiteral("shellunz.hbs"),
                   QString(QStringLiteral("TRUE\r\n") + out + QStringLiteral("/\r\n")).toUtf8()));
    const UnzipEngine unzipEngine = UnzipEngine::fromRegistry(install);
    QCOMPARE(unzipEngine.engine, install + QStringLiteral("ExecutableEngine/hbunpacker"));
    QuickUnpack unpack({zip}, install, unzipEngine,
                       [&](const QString &path) { return zipItems(path, {install}); });
    QCOMPARE(hb::test::pressWhenShown(QStringLiteral("TContextUnzip"), QStringLiteral("OK"),
                                      [&] { return runQuickUnpack(unpack); }),
             0);
    qunsetenv("HB_MESSAGEBOX_LOG");

    // The shipped settings store no folder names: the files arrive side by side.
    QCOMPARE(readBytes(out + QStringLiteral("/a.txt")), QByteArray("first file"));
    QCOMPARE(readBytes(out + QStringLiteral("/b.txt")), QByteArray("second file"));
    QCOMPARE(readBytes(out + QStringLiteral("/notes with blanks.txt")), QByteArray("third file"));
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 3);
    QCOMPARE(boxes.boxes.size(), size_t(1));
    QVERIFY2(!QFile::exists(engineBoxes), readBytes(engineBoxes).constData());
    QVERIFY(QDir(install).entryList({QStringLiteral("hbs*.tmp")}, QDir::Files).isEmpty());
}

QTEST_MAIN(FreshInstallTest)
#include "freshinstall_test.moc"
