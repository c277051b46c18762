// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/registry.h"

#include "platform/folders.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace hb::platform;

namespace {

// The helper program's path, fixed at build time, that the concurrency and permission tests start.
const QString kHelper = QStringLiteral(HB_TESTHELPER);

// Returns the whole hive file, or an empty array when the file does not exist. After SetUp, a hive
// that nothing has written therefore reads as empty.
QByteArray hiveText(Hive hive)
{
    QFile f(hiveFilePath(hive));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test begins with both hive files removed.
class Registry : public ::testing::Test
{
protected:
    // Every test runs with XDG_CONFIG_HOME in its own temporary folder (tests/isolate.sh); start
    // each one from empty hives.
    void SetUp() override
    {
        // Removing a hive that does not exist is harmless, so SetUp works on a fresh folder too.
        QFile::remove(hiveFilePath(Hive::LocalMachine));
        QFile::remove(hiveFilePath(Hive::ClassesRoot));
        // The test stops here unless the hive path lies inside the per-test XDG_CONFIG_HOME.
        ASSERT_TRUE(hiveFilePath(Hive::LocalMachine).startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")))
            << "the test must not touch the real registry store";
    }
};

} // namespace

TEST_F(Registry, ValuesKeepTheirCaseAndCompareWithoutIt)
{
    auto key = RegistryKey::create(Hive::LocalMachine, QStringLiteral("SOFTWARE\\Orvanta\\Harbel 98"));
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->writeString(QStringLiteral("RootDir"), QStringLiteral("/opt/harbel/")));
    // Value names compare without case, so this overwrites the value stored under "RootDir". The
    // first spelling is kept, as valueNames shows below.
    ASSERT_TRUE(key->writeString(QStringLiteral("ROOTDIR"), QStringLiteral("/opt/other/")));
    // An empty name stands for the key's default value, which is written as "@=".
    ASSERT_TRUE(key->writeString({}, QStringLiteral("the default")));

    // Key paths are also looked up without regard to case.
    auto again = RegistryKey::open(Hive::LocalMachine, QStringLiteral("software\\orvanta\\HARBEL 98"),
                                   KeyAccess::Read);
    ASSERT_TRUE(again);
    QString value;
    EXPECT_TRUE(again->readString(QStringLiteral("rootdir"), &value));
    EXPECT_EQ(value, QStringLiteral("/opt/other/"));
    EXPECT_EQ(again->readStringOrEmpty({}), QStringLiteral("the default"));
    // The default value does not appear among the value names.
    EXPECT_EQ(again->valueNames(), QStringList{QStringLiteral("RootDir")});

    const QByteArray text = hiveText(Hive::LocalMachine);
    // The hive is stored as a registry export text with CRLF line ends.
    EXPECT_TRUE(text.startsWith("Windows Registry Editor Version 5.00\r\n")) << text.constData();
    EXPECT_TRUE(text.contains("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanta\\Harbel 98]\r\n"));
    EXPECT_TRUE(text.contains("\"RootDir\"=\"/opt/other/\"\r\n"));
    EXPECT_TRUE(text.contains("@=\"the default\"\r\n"));
    // Parents are keys of their own, as in an export.
    EXPECT_TRUE(text.contains("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanta]\r\n"));
    // Writing to one hive leaves the other hive's file absent.
    EXPECT_EQ(hiveText(Hive::ClassesRoot), QByteArray());
}

TEST_F(Registry, EscapesQuotesAndBackslashesAndRefusesLineBreaks)
{
    auto key = RegistryKey::create(Hive::ClassesRoot, QStringLiteral("HarbelZip\\shell\\open\\command"));
    ASSERT_TRUE(key);
    const QString command = QStringLiteral("\"/opt/My Harbel/hbstudio\" \"%1\" \\back\\slash\\");
    ASSERT_TRUE(key->writeString({}, command));
    ASSERT_TRUE(key->writeString(QStringLiteral("we\"ird\\name"), QStringLiteral("x")));
    // Each quote in the stored text becomes \" and each backslash becomes \\, inside the
    // surrounding quotes.
    EXPECT_TRUE(hiveText(Hive::ClassesRoot)
                    .contains("@=\"\\\"/opt/My Harbel/hbstudio\\\" \\\"%1\\\" \\\\back\\\\slash\\\\\"\r\n"));
    QString value;
    ASSERT_TRUE(key->readString({}, &value));
    EXPECT_EQ(value, command);
    // A value name that holds a quote and a backslash round-trips too, and is still matched
    // without regard to case.
    ASSERT_TRUE(key->readString(QStringLiteral("WE\"IRD\\NAME"), &value));
    EXPECT_EQ(value, QStringLiteral("x"));

    int error = 0;
    // A line break is refused with RegInvalidData and nothing is stored, so the read that follows
    // fails with RegFileNotFound.
    EXPECT_FALSE(key->writeString(QStringLiteral("multi"), QStringLiteral("a\nb"), &error));
    EXPECT_EQ(error, RegInvalidData);
    EXPECT_FALSE(key->readString(QStringLiteral("multi"), &value, &error));
    EXPECT_EQ(error, RegFileNotFound);
}

TEST_F(Registry, MissingKeysValuesAndLongValues)
{
    int error = 0;
    // Opening a key that does not exist fails and does not create it.
    EXPECT_FALSE(RegistryKey::open(Hive::LocalMachine, QStringLiteral("SOFTWARE\\Nobody"),
                                   KeyAccess::Read, &error));
    EXPECT_EQ(error, RegFileNotFound);

    // create also makes the missing parent keys.
    auto key = RegistryKey::create(Hive::LocalMachine, QStringLiteral("SOFTWARE\\Orvanta\\Harbel 98\\Zip Engine"));
    ASSERT_TRUE(key);
    // A missing value reads as an empty string.
    EXPECT_EQ(key->readStringOrEmpty(QStringLiteral("Engine")), QString());
    // A reader's 1024-byte buffer holds at most 1023 characters; a character is never cut.
    ASSERT_TRUE(key->writeString(QStringLiteral("Long"), QString(1500, QLatin1Char('x'))));
    // 1500 one-byte characters are cut to 1023, which leaves room for the terminator in 1024
    // bytes.
    EXPECT_EQ(key->readStringOrEmpty(QStringLiteral("Long")).size(), 1023);
    ASSERT_TRUE(key->writeString(QStringLiteral("Wide"), QString(600, QChar(0x00E9)))); // 2 bytes each
    // Each é takes 2 bytes in UTF-8. A 512th é would need bytes 1023 and 1024, which do not fit,
    // so the read stops at 511 characters, or 1022 bytes.
    EXPECT_EQ(key->readStringOrEmpty(QStringLiteral("Wide")), QString(511, QChar(0x00E9)));

    auto parent = RegistryKey::open(Hive::LocalMachine, QStringLiteral("SOFTWARE\\Orvanta\\Harbel 98"),
                                    KeyAccess::Full);
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->subKeyNames(), QStringList{QStringLiteral("Zip Engine")});
    // Deleting is case-insensitive as well. The second attempt finds nothing and reports
    // RegFileNotFound.
    EXPECT_TRUE(parent->deleteSubKey(QStringLiteral("zip engine")));
    EXPECT_TRUE(parent->subKeyNames().isEmpty());
    EXPECT_FALSE(parent->deleteSubKey(QStringLiteral("zip engine"), &error));
    EXPECT_EQ(error, RegFileNotFound);

    // A read-only key does not write.
    auto readOnly = RegistryKey::open(Hive::LocalMachine, QStringLiteral("SOFTWARE"), KeyAccess::Read);
    ASSERT_TRUE(readOnly);
    // A key opened with KeyAccess::Read refuses writes with RegAccessDenied.
    EXPECT_FALSE(readOnly->writeString(QStringLiteral("x"), QStringLiteral("y"), &error));
    EXPECT_EQ(error, RegAccessDenied);
}

TEST_F(Registry, BatchWritesCommitOnceAndKeepEarlierBatches)
{
    // Returning true commits both values of the batch together.
    ASSERT_TRUE(editHive(Hive::ClassesRoot, [](HiveEditor &e) {
        e.setString(QStringLiteral(".zip"), {}, QStringLiteral("HarbelZip"));
        e.setString(QStringLiteral("HarbelZip"), {}, QStringLiteral("Harbel Zip File"));
        return true;
    }));
    int error = 0;
    // A batch that fails writes nothing, and the batch committed before it stays intact.
    EXPECT_FALSE(editHive(Hive::ClassesRoot, [](HiveEditor &e) {
        return e.setString(QStringLiteral("Broken"), {}, QStringLiteral("line\r\nbreak"));
    }, &error));
    EXPECT_EQ(error, RegInvalidData);
    auto key = RegistryKey::open(Hive::ClassesRoot, QStringLiteral(".ZIP"), KeyAccess::Read);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->readStringOrEmpty({}), QStringLiteral("HarbelZip"));
    EXPECT_FALSE(RegistryKey::open(Hive::ClassesRoot, QStringLiteral("Broken"), KeyAccess::Read));
}

// Two helper processes each write count values, prefixed "a" and "b", to the same hive at once.
// Finding all 300 values afterwards shows that no concurrent write was lost.
TEST_F(Registry, TwoProcessesWritingAtOnceLoseNothing)
{
    const int count = 150;
    QProcess a, b;
    a.start(kHelper, {QStringLiteral("regwrite"), QStringLiteral("a"), QStringLiteral("1"),
                      QString::number(count)});
    b.start(kHelper, {QStringLiteral("regwrite"), QStringLiteral("b"), QStringLiteral("1"),
                      QString::number(count)});
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    EXPECT_EQ(a.exitCode(), 0);
    EXPECT_EQ(b.exitCode(), 0);
    // The helper writes its values under the "Concurrency" key of LocalMachine.
    auto key = RegistryKey::open(Hive::LocalMachine, QStringLiteral("Concurrency"), KeyAccess::Read);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->valueNames().size(), 2 * count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(key->readStringOrEmpty(QStringLiteral("a") + QString::number(i)), QString::number(i));
        EXPECT_EQ(key->readStringOrEmpty(QStringLiteral("b") + QString::number(i)), QString::number(i));
    }
}

TEST_F(Registry, AHiveThatCannotBeWrittenRefusesFullAccess)
{
    // This makes sure the hive file exists before its permissions change.
    ASSERT_TRUE(RegistryKey::create(Hive::LocalMachine, QStringLiteral("SOFTWARE")));
    const QString hive = hiveFilePath(Hive::LocalMachine);
    // The folder is everything before the last '/', and it is made read-only together with the
    // file.
    const QString folder = hive.left(hive.lastIndexOf(QLatin1Char('/')));
    QFile::setPermissions(hive, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    QProcess probe;
    // Root passes permission checks, so the probe must run as an unprivileged user to see the
    // read-only modes take effect.
    if (::geteuid() == 0) {
        // Root writes whatever the modes say: ask as an unprivileged user.
        if (QProcess::execute(QStringLiteral("setpriv"),
                              {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                               QStringLiteral("--clear-groups"), QStringLiteral("true")}) != 0)
            GTEST_SKIP() << "running as root and setpriv cannot drop to an unprivileged user";
        probe.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                     QStringLiteral("--clear-groups"), kHelper, QStringLiteral("regopen")});
    } else {
        probe.start(kHelper, {QStringLiteral("regopen")});
    }
    ASSERT_TRUE(probe.waitForFinished(30000));
    const QByteArray out = probe.readAllStandardOutput();
    // Write permission comes back to the folder before the check, so the temporary folder can
    // still be removed afterwards.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The helper's one-line report from its attempts to open the key with full and with read
    // access must match this exact text.
    EXPECT_EQ(out.trimmed(), QByteArray("full=0/5 read=1/0")) << probe.readAllStandardError().constData();
}
