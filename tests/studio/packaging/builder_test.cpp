// SPDX-License-Identifier: GPL-3.0-or-later
// The builder SX without a window: its calls to the factory in their order for every kind,
// signed or not, with and without a chosen setup program; its private folder; and the mends: a
// refused call stops the build, no template means no script (29), the output that names the zip,
// a cancel during the build, two builds of one zip at once.
#include "platform/pkfactory/include/pkfactory.h"
#include "studio/core/neighborhood.h"
#include "studio/packaging/sfx/packagebuilder.h"
#include "studio/packaging/sfx/sfxmessages.h"
#include "tests/studio/packaging/sfxrecorder.h"
#include "tests/support/testinstall.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace hb::studio::sfx;
using hb::sfxtest::RecordingFactory;

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A zip with a Unix-made entry (Info-ZIP's zip) or only DOS-made entries (our own writer would
// need more; a DOS entry is made by zip -k).
QString makeZip(const QString &folder, bool unixModes)
{
    QDir().mkpath(folder + QStringLiteral("/src/sub"));
    QFile a(folder + QStringLiteral("/src/setup.sh"));
    a.open(QIODevice::WriteOnly);
    a.write("#!/bin/sh\necho setup\n");
    a.close();
    QFile b(folder + QStringLiteral("/src/sub/readme.txt"));
    b.open(QIODevice::WriteOnly);
    b.write("read me\n");
    b.close();
    const QString zip = folder + QStringLiteral("/d.zip");
    QProcess p;
    p.setWorkingDirectory(folder + QStringLiteral("/src"));
    p.start(QStringLiteral("zip"),
            {unixModes ? QStringLiteral("-qr") : QStringLiteral("-qrk"), zip, QStringLiteral(".")});
    p.waitForFinished();
    return zip;
}

BuildRequest requestFor(const QString &zip, int kind)
{
    BuildRequest r;
    r.zip = zip;
    r.kind = kind;
    r.url = QStringLiteral("http://");
    r.windowClass = QStringLiteral("InstallShield_Win");
    r.save = zip.left(zip.lastIndexOf(u'/') + 1) + QStringLiteral("d.EXE");
    r.studioFolder = hb::test::buildInstallationFolder();
    return r;
}

QStringList expectedCalls(int kind, bool withEntry, bool keepModes, bool signedPackage)
{
    QStringList calls;
    if (kind == 2) {
        calls << QStringLiteral("S 1001") << QStringLiteral("S 1003");
        if (!withEntry)
            calls << QStringLiteral("R 8500") << QStringLiteral("R 8600")
                  << QStringLiteral("R 8700");
    }
    calls << QStringLiteral("I 0=0") << QStringLiteral("S 100") << QStringLiteral("S 101")
          << QStringLiteral("S 70610");
    if (!keepModes)
        calls << QStringLiteral("R 70400");
    if (signedPackage)
        calls << QStringLiteral("I 700=1") << QStringLiteral("S 701") << QStringLiteral("S 702")
              << QStringLiteral("S 703") << QStringLiteral("S 704") << QStringLiteral("I 705=1")
              << QStringLiteral("I 706=1");
    calls << QStringLiteral("S 72502") << QStringLiteral("C");
    return calls;
}

class Builder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QProcess::execute(QStringLiteral("sh"),
                              {QStringLiteral("-c"), QStringLiteral("command -v zip")}) != 0)
            GTEST_SKIP() << "zip missing";
        ASSERT_TRUE(sandbox.isValid());
        sandbox.applyToThisProcess();
    }
    hb::test::Sandbox sandbox{false};
};

// kind x signed x entry chosen, with and without Unix modes: the calls in the Part's order.
TEST_F(Builder, CallsTheFactoryInItsOrder)
{
    for (bool unixModes : {true, false}) {
        QTemporaryDir dir;
        const QString zip = makeZip(dir.path(), unixModes);
        const QByteArray before = fileHash(zip);
        for (int kind : {0, 1, 2}) {
            for (bool signedPackage : {false, true}) {
                for (bool withEntry : {false, true}) {
                    const QString name = QStringLiteral("kind %1 signed %2 entry %3 modes %4")
                                             .arg(kind)
                                             .arg(signedPackage)
                                             .arg(withEntry)
                                             .arg(unixModes);
                    RecordingFactory factory;
                    QString copyAtBuild;
                    QStringList copyEntries;
                    factory.onCreate = [&] {
                        // The script lies in a private folder; for the setup kind with a
                        // program, key 100 names a private copy holding the stub files.
                        copyAtBuild = QString::fromUtf8(factory.strings.value(PK_KEY_ZIP));
                        QProcess l;
                        l.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), copyAtBuild});
                        l.waitForFinished();
                        copyEntries = QString::fromUtf8(l.readAllStandardOutput())
                                          .split(u'\n', Qt::SkipEmptyParts);
                        return 0;
                    };
                    BuildRequest r = requestFor(zip, kind);
                    if (withEntry)
                        r.exec = QStringLiteral("setup.sh");
                    if (signedPackage) {
                        r.cert = QStringLiteral("c.pem");
                        r.key = QStringLiteral("k.pem");
                    }
                    PackageBuilder builder(factory);
                    const BuildResult result = builder.run(r);
                    EXPECT_EQ(result.outcome, BuildResult::Built) << qPrintable(name);
                    EXPECT_EQ(result.nextStep(), 8);
                    EXPECT_EQ(factory.calls,
                              expectedCalls(kind, withEntry, unixModes, signedPackage))
                        << qPrintable(name) << "\n"
                        << qPrintable(factory.calls.join(u' '));
                    const QString script = QFile::decodeName(factory.script);
                    EXPECT_TRUE(script.endsWith(QStringLiteral("/hbpool.pks")))
                        << qPrintable(script);
                    EXPECT_FALSE(script.startsWith(r.studioFolder))
                        << "never in the Studio's folder";
                    EXPECT_FALSE(QFileInfo::exists(script.left(script.lastIndexOf(u'/'))))
                        << "the private folder is gone";
                    if (kind == 2 && withEntry) {
                        EXPECT_NE(copyAtBuild, zip);
                        EXPECT_TRUE(copyEntries.contains(QStringLiteral("hbstubrun.txt")) &&
                                    copyEntries.contains(QStringLiteral("hbstubrun")))
                            << qPrintable(copyEntries.join(u' '));
                    } else {
                        EXPECT_EQ(copyAtBuild, zip);
                    }
                    EXPECT_EQ(fileHash(zip), before) << "the user's zip is only read";
                }
            }
        }
    }
}

TEST_F(Builder, AnUnreadableZipGoesBackToTheZipPage)
{
    RecordingFactory factory;
    PackageBuilder builder(factory);
    for (const QString &zip : {QString(), QStringLiteral("/nonexistent/d.zip")}) {
        const BuildResult result = builder.run(requestFor(zip, 0));
        EXPECT_EQ(result.outcome, BuildResult::ZipUnreadable);
        EXPECT_EQ(result.nextStep(), 2);
        EXPECT_EQ(result.text, invalidZipText());
        EXPECT_TRUE(factory.calls.isEmpty());
    }
}

// A call the factory refuses stops the build with that code's message: a lost key 700 does not
// build an unsigned package.
TEST_F(Builder, StopsAtTheFirstRefusedCall)
{
    QTemporaryDir dir;
    const QString zip = makeZip(dir.path(), true);
    for (const QString &failing : {QStringLiteral("I 700"), QStringLiteral("S 100"),
                                   QStringLiteral("S 1001"), QStringLiteral("C")}) {
        RecordingFactory factory;
        factory.failures[failing] = failing == u"C" ? 22 : 4;
        BuildRequest r = requestFor(zip, 2);
        r.cert = QStringLiteral("c.pem");
        r.key = QStringLiteral("k.pem");
        PackageBuilder builder(factory);
        const BuildResult result = builder.run(r);
        EXPECT_EQ(result.outcome, BuildResult::Failed) << qPrintable(failing);
        EXPECT_EQ(result.nextStep(), 1);
        EXPECT_TRUE(factory.calls.last().startsWith(failing))
            << qPrintable(factory.calls.join(u' '));
        EXPECT_EQ(result.text, complicationText(factoryMessage(failing == u"C" ? 22 : 4)));
        EXPECT_EQ(result.caption, QStringLiteral("Error"));
    }
}

// The real factory: without a template no script exists and the build ends in 29; the output
// naming the zip ends in 14 with the zip untouched.
TEST_F(Builder, MendsWithTheRealFactory)
{
    QTemporaryDir dir;
    const QString zip = makeZip(dir.path(), true);
    const QByteArray before = fileHash(zip);
    TPkctrl factory;

    // A Studio folder with the libraries but no templates.
    const QString bare = dir.path() + QStringLiteral("/bare/");
    QDir().mkpath(bare);
    for (const char *lib : {"libhbunzip32.so", "libhbzip32.so"})
        QFile::link(hb::test::buildInstallationFolder() + QLatin1String(lib),
                    bare + QLatin1String(lib));
    BuildRequest noTemplate = requestFor(zip, 0);
    noTemplate.studioFolder = bare;
    BuildResult result = PackageBuilder(factory).run(noTemplate);
    EXPECT_EQ(result.code, PK_E_NOSCRIPT);
    EXPECT_EQ(result.text, complicationText(QStringLiteral("Missing the script file")));

    BuildRequest overZip = requestFor(zip, 0);
    overZip.save = zip;
    result = PackageBuilder(factory).run(overZip);
    EXPECT_EQ(result.code, PK_E_PATHS);
    QFile::link(zip, dir.path() + QStringLiteral("/alias.EXE"));
    overZip.save = dir.path() + QStringLiteral("/alias.EXE");
    result = PackageBuilder(factory).run(overZip);
    EXPECT_EQ(result.code, PK_E_PATHS);
    EXPECT_EQ(fileHash(zip), before);

    BuildRequest good = requestFor(zip, 2);
    good.exec = QStringLiteral("setup.sh");
    result = PackageBuilder(factory).run(good);
    EXPECT_EQ(result.outcome, BuildResult::Built) << qPrintable(result.text);
    EXPECT_TRUE(QFileInfo(good.save).isExecutable());
    EXPECT_EQ(fileHash(zip), before);
}

// Cancel while the factory builds: the script goes, the factory stops (29), the result is a
// cancel without a box, and no private folder remains.
TEST_F(Builder, ACancelDuringTheBuildLeavesNothing)
{
    QTemporaryDir dir;
    const QString zip = makeZip(dir.path(), true);
    RecordingFactory factory;
    PackageBuilder builder(factory);
    bool scriptGone = false;
    factory.onCreate = [&] {
        builder.cancel();
        scriptGone = !QFile::exists(QFile::decodeName(factory.script));
        return 29;
    };
    const BuildResult result = builder.run(requestFor(zip, 0));
    EXPECT_TRUE(scriptGone);
    EXPECT_EQ(result.outcome, BuildResult::Cancelled);
    EXPECT_TRUE(result.text.isEmpty());
    const QString folder = QFile::decodeName(factory.script);
    EXPECT_FALSE(QFileInfo::exists(folder.left(folder.lastIndexOf(u'/'))));
    EXPECT_FALSE(QFileInfo::exists(requestFor(zip, 0).save));
}

// Two setup-kind builds of one zip at once: each in its own folder, two good packages, the zip
// byte for byte as it was.
TEST_F(Builder, TwoBuildsOfOneZipAtOnce)
{
    QTemporaryDir dir;
    const QString zip = makeZip(dir.path(), true);
    const QByteArray before = fileHash(zip);
    BuildResult results[2];
    auto build = [&](int i) {
        TPkctrl factory;
        BuildRequest r = requestFor(zip, 2);
        r.exec = QStringLiteral("setup.sh");
        r.save = dir.path() + QStringLiteral("/p%1.EXE").arg(i);
        results[i] = PackageBuilder(factory).run(r);
    };
    std::thread a(build, 0), b(build, 1);
    a.join();
    b.join();
    for (int i : {0, 1}) {
        EXPECT_EQ(results[i].outcome, BuildResult::Built) << qPrintable(results[i].text);
        QProcess t;
        t.start(QStringLiteral("unzip"),
                {QStringLiteral("-tq"), dir.path() + QStringLiteral("/p%1.EXE").arg(i)});
        t.waitForFinished();
        EXPECT_EQ(t.exitCode(), 0) << t.readAllStandardOutput().constData();
    }
    EXPECT_EQ(fileHash(zip), before);
}

} // namespace
