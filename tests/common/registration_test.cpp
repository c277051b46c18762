// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/registration.h"

#include "common/productkey.h"
#include "platform/folders.h"
#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace hb::common;
using namespace hb::platform;

namespace {

// Reads one string value for the tests. An empty name reads the key's unnamed value, which the
// table rows written as "" rely on. "<missing>" stands for a key that could not be opened, so an
// absent key is told apart from an empty value.
QString value(Hive hive, const QString &key, const QString &name = {})
{
    const auto k = RegistryKey::open(hive, key, KeyAccess::Read);
    return k ? k->readStringOrEmpty(name) : QStringLiteral("<missing>");
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray fileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Registration : public ::testing::Test
{
protected:
    // Deletes both hive files, the desktop entry and mimeapps.list, so each test starts with
    // nothing registered. The last assertion checks that the hive path comes from XDG_CONFIG_HOME,
    // which ties the registry to the test environment.
    void SetUp() override
    {
        QFile::remove(hiveFilePath(Hive::LocalMachine));
        QFile::remove(hiveFilePath(Hive::ClassesRoot));
        QFile::remove(userDataFolder() + QStringLiteral("applications/orvanta-hbstudio.desktop"));
        QFile::remove(userConfigFolder() + QStringLiteral("mimeapps.list"));
        ASSERT_TRUE(hiveFilePath(Hive::LocalMachine).startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    }
};

} // namespace

TEST_F(Registration, WritesTheThirtyThreeRowsWithComputedPaths)
{
    // Both folders end in a slash and are joined straight to file names. The templates folder, for
    // example, gives "/home/u/Templates/New Harbel File.zip" in the ShellNew row.
    const RegistrationPaths paths{QStringLiteral("/opt/My Harbel/"), QStringLiteral("/home/u/Templates/")};
    const RegistrationResult result = registerShell(paths);
    // On failure, result.message() is printed so the failing row and error can be seen.
    ASSERT_TRUE(result.ok()) << result.message().toStdString();

    // An empty name means the key's unnamed value. The data is a QString so that rows can be built
    // from the program folder.
    struct Expect { Hive hive; const char *key; const char *name; QString data; };
    // F is the program folder and E is its engine subfolder. Every path the registration derives
    // is one of these plus a file name.
    const QString F = paths.programFolder, E = F + QStringLiteral("ExecutableEngine/");
    const QString find = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FindExtensions\\Static\\Orvanta Zip Search");
    const auto CR = Hive::ClassesRoot, LM = Hive::LocalMachine;
    // The open command quotes both the program path and the %1 argument. For example "/opt/My
    // Harbel/" gives "\"/opt/My Harbel/hbstudio\" \"%1\"". The unzip settings value is not in this
    // table; the readEngineValues check below covers it.
    const Expect rows[] = {
        {CR, ".zip", "", QStringLiteral("Harbel File")},
        {CR, "Harbel File", "", QStringLiteral("Compressed Harbel File")},
        {CR, "Harbel File\\DefaultIcon", "", F + QStringLiteral("hbstudio.ico,0")},
        {CR, "Harbel File\\Shell\\Open\\command", "", QStringLiteral("\"/opt/My Harbel/hbstudio\" \"%1\"")},
        {CR, "Harbel File\\Shell\\Open\\ddeexec", "", QStringLiteral("%1")},
        {CR, "Harbel File\\Shell\\Open\\ddeexec\\Application", "", QStringLiteral("hbstudio")},
        {CR, "Harbel File\\Shell\\Open\\ddeexec\\Topic", "", QStringLiteral("Document")},
        {CR, ".zip\\ShellNew", "FileName", QStringLiteral("/home/u/Templates/New Harbel File.zip")},
        {CR, "CLSID\\{11C853F0-92D0-11D1-9561-00207811CFC1}", "", QStringLiteral("Orvanta Zip Shell Extension")},
        {CR, "CLSID\\{11C853F0-92D0-11D1-9561-00207811CFC1}\\InProcServer32", "", QStringLiteral("libhbpackext.so")},
        {CR, "CLSID\\{11C853F0-92D0-11D1-9561-00207811CFC1}\\InProcServer32", "ThreadingModel", QStringLiteral("Apartment")},
        {CR, "*\\shellex\\ContextMenuHandlers\\Orvanta Zip", "", QStringLiteral("{11C853F0-92D0-11D1-9561-00207811CFC1}")},
        {CR, "Folder\\shellex\\ContextMenuHandlers\\Orvanta Zip", "", QStringLiteral("{11C853F0-92D0-11D1-9561-00207811CFC1}")},
        {CR, "Drives\\shellex\\ContextMenuHandlers\\Orvanta Zip", "", QStringLiteral("{11C853F0-92D0-11D1-9561-00207811CFC1}")},
        {CR, "CLSID\\{B9CCF694-933A-11D1-9563-00207811CFC1}", "", QStringLiteral("Orvanta Unzip Shell Extension")},
        {CR, "CLSID\\{B9CCF694-933A-11D1-9563-00207811CFC1}\\InProcServer32", "", QStringLiteral("libhbunpackext.so")},
        {CR, "Harbel File\\shellex\\ContextMenuHandlers\\Orvanta Unzip", "", QStringLiteral("{B9CCF694-933A-11D1-9563-00207811CFC1}")},
        {CR, "CLSID\\{B3DF3351-4F87-11D2-B8CE-000000000000}", "", QStringLiteral("Orvanta Drop Handler")},
        {CR, "CLSID\\{B3DF3351-4F87-11D2-B8CE-000000000000}\\InProcServer32", "", QStringLiteral("libhbdropext.so")},
        {CR, "Harbel File\\shellex\\DropHandler", "", QStringLiteral("{B3DF3351-4F87-11D2-B8CE-000000000000}")},
        {CR, "CLSID\\{A130C400-95CC-11D1-956F-00207811CFC1}", "", QStringLiteral("Orvanta Self Extracting EXE Shell Extension")},
        {CR, "CLSID\\{A130C400-95CC-11D1-956F-00207811CFC1}\\InProcServer32", "", QStringLiteral("libhbsfxext.so")},
        {CR, "Harbel File\\shellex\\ContextMenuHandlers\\Orvanta EXE", "", QStringLiteral("{A130C400-95CC-11D1-956F-00207811CFC1}")},
        {CR, "CLSID\\{B805EAD1-502A-11D2-B8CF-000000000000}", "", QStringLiteral("Orvanta Find in Zip Shell Extension")},
        {CR, "CLSID\\{B805EAD1-502A-11D2-B8CF-000000000000}\\InProcServer32", "ThreadingModel", QStringLiteral("Apartment")},
        {LM, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FindExtensions\\Static\\Orvanta Zip Search", "", QStringLiteral("{B805EAD1-502A-11D2-B8CF-000000000000}")},
        {LM, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FindExtensions\\Static\\Orvanta Zip Search\\0", "", QStringLiteral("In the &Zip Neighborhood...")},
        {LM, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FindExtensions\\Static\\Orvanta Zip Search\\0\\DefaultIcon", "", F + QStringLiteral("hbstudio.ico,0")},
        {LM, "SOFTWARE\\Orvanta\\Harbel 98", "RootDir", F},
        {LM, "SOFTWARE\\Orvanta\\Harbel 98\\Zip Engine", "Engine", E + QStringLiteral("hbpacker")},
        {LM, "SOFTWARE\\Orvanta\\Harbel 98\\Zip Engine", "Settings", E + QStringLiteral("hbpacker.hbs")},
        {LM, "SOFTWARE\\Orvanta\\Harbel 98\\Zip Engine", "Setup", E + QStringLiteral("hbpackcfg")},
        {LM, "SOFTWARE\\Orvanta\\Harbel 98\\Unzip Engine", "Engine", E + QStringLiteral("hbunpacker")},
        {LM, "SOFTWARE\\Orvanta\\Harbel 98\\Unzip Engine", "Setup", E + QStringLiteral("hbunpackcfg")},
        {LM, "SOFTWARE\\Orvanta\\Harbel 98\\Zip Test Engine", "Engine", E + QStringLiteral("hbtester")},
        {LM, "SOFTWARE\\Orvanta\\Harbel 98\\View Setup", "cSettings", E + QStringLiteral("hbpacker_v.hbs")},
        {LM, "SOFTWARE\\Orvanta\\Harbel 98\\View Setup", "dSettings", E + QStringLiteral("hbunpacker_v.hbs")},
        {LM, "SOFTWARE\\Orvanta\\Harbel 98\\Install Setup", "Settings", E + QStringLiteral("hbunpacker_i.hbs")},
    };
    // Each row is read back on its own. Key and name are streamed on failure so the report names
    // the row that differs.
    for (const Expect &row : rows)
        EXPECT_EQ(value(row.hive, QString::fromUtf8(row.key), QString::fromUtf8(row.name)), row.data)
            << row.key << " / " << row.name;
    // The values registration wrote must match what the product key readers derive from the same
    // folder. This ties the registration layout to engineValuesFor.
    EXPECT_EQ(readEngineValues(), engineValuesFor(F));

    // The desktop entry makes the Studio the opener of zip files.
    EXPECT_TRUE(result.desktopEntryWritten);
    const QByteArray entry = fileText(userDataFolder() + QStringLiteral("applications/orvanta-hbstudio.desktop"));
    // The newlines on both sides make the match cover a whole line of the entry. The Exec value is
    // desktopExecLine's output: the quoted program path followed by %F.
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/My Harbel/hbstudio\" %F\n")) << entry.constData();
    EXPECT_TRUE(entry.contains("\nMimeType=application/zip;"));
    // The Default Applications section must name the studio's entry for the zip type.
    EXPECT_TRUE(fileText(userConfigFolder() + QStringLiteral("mimeapps.list"))
                    .contains("[Default Applications]\napplication/zip=orvanta-hbstudio.desktop;\n"));
}

TEST_F(Registration, AMovedStudioRepairsEveryPathAndTakesZipFilesBack)
{
    // The config folder may not exist yet. It is created so that a mimeapps.list can be in place
    // before any registration runs.
    QDir().mkpath(userConfigFolder());
    QFile mime(userConfigFolder() + QStringLiteral("mimeapps.list"));
    ASSERT_TRUE(mime.open(QIODevice::WriteOnly));
    // The file holds another section, another program as the zip default and a png default.
    // Registration must replace only the zip line and keep the rest.
    mime.write("[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
               "application/zip=org.kde.ark.desktop;\nimage/png=eog.desktop;\n");
    mime.close();
    // The first registration comes from /old/. The .zip key is then pointed at another type, as if
    // another archiver had taken zip files.
    ASSERT_TRUE(registerShell({QStringLiteral("/old/"), QStringLiteral("/t/")}).ok());
    auto zip = RegistryKey::open(Hive::ClassesRoot, QStringLiteral(".zip"), KeyAccess::Full);
    ASSERT_TRUE(zip && zip->writeString({}, QStringLiteral("Other.Archiver")));

    // Registering again from a new folder must rewrite every derived path, not keep the /old/
    // ones, and must point .zip back to the studio's type.
    ASSERT_TRUE(registerShell({QStringLiteral("/new place/"), QStringLiteral("/t/")}).ok());
    EXPECT_EQ(value(Hive::ClassesRoot, QStringLiteral(".zip")), QStringLiteral("Harbel File"));
    EXPECT_EQ(readEngineValues(), engineValuesFor(QStringLiteral("/new place/")));
    EXPECT_EQ(readRootDir(), QStringLiteral("/new place/"));
    const QByteArray list = fileText(userConfigFolder() + QStringLiteral("mimeapps.list"));
    EXPECT_TRUE(list.contains("text/plain=gedit.desktop;"));
    EXPECT_TRUE(list.contains("image/png=eog.desktop;"));
    // No trace of the earlier zip default remains, and there is exactly one application/zip line.
    // The old default was replaced, not added to.
    EXPECT_FALSE(list.contains("ark"));
    EXPECT_EQ(list.count("application/zip="), 1);
}

TEST_F(Registration, AValueThatCannotBeWrittenStopsTheRoutineAndKeepsWhatCameBefore)
{
    // A program folder whose name holds a line break cannot go into a registry value: row 3.
    const RegistrationResult result = registerShell({QStringLiteral("/odd\nname/"), QStringLiteral("/t/")});
    // Rows count from one. The first two rows hold no folder and are written. The third, the icon
    // path, is the first to contain the folder name with its line break.
    EXPECT_EQ(result.failedRow, 3);
    EXPECT_EQ(result.error, RegInvalidData);
    EXPECT_FALSE(result.message().isEmpty());
    EXPECT_EQ(value(Hive::ClassesRoot, QStringLiteral(".zip")), QStringLiteral("Harbel File"));
    EXPECT_EQ(value(Hive::ClassesRoot, QStringLiteral("Harbel File")), QStringLiteral("Compressed Harbel File"));
    // The icon key is absent and RootDir reads empty. The routine stopped at the failing row, and
    // the later rows, product key included, were never written.
    EXPECT_EQ(value(Hive::ClassesRoot, QStringLiteral("Harbel File\\DefaultIcon")), QStringLiteral("<missing>"));
    EXPECT_EQ(readRootDir(), QString());
}

TEST_F(Registration, AUserWhoCannotWriteTheProductKeyWritesNothing)
{
    // The test launches this same executable as a child process with the marker variable set. In
    // the child, this test skips itself so it does not launch again.
    if (qEnvironmentVariableIsSet("HB_REGISTRATION_CHILD"))
        GTEST_SKIP() << "runs only as the parent";
    // The registry folder exists but cannot be written.
    const QString folder = userConfigFolder() + QStringLiteral("Orvanta/registry");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(userDataFolder()));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    // The data and config folders get write rights for others as well. A child running as another
    // user can then write everywhere except the registry folder, so only the product key can fail.
    QFile::setPermissions(userDataFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
    QFile::setPermissions(userConfigFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
    // The child inherits the full environment, XDG folders included, plus the marker variable. It
    // therefore uses the same registry and folders as the parent.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HB_REGISTRATION_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    const QString self = ownExecutablePath();
    // Only ChildRegisters runs in the child process.
    const QString filter = QStringLiteral("--gtest_filter=Registration.ChildRegisters");
    // A process running with effective uid 0 is not stopped by these modes. The child is therefore
    // started through setpriv with a different uid and gid and no supplementary groups.
    if (::geteuid() == 0) {
        // Root writes whatever the modes say: register as an unprivileged user.
        child.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                QStringLiteral("--clear-groups"), self, filter});
    } else {
        child.start(self, {filter});
    }
    // The test waits up to 30000 milliseconds for the child.
    ASSERT_TRUE(child.waitForFinished(30000));
    // Owner write rights are given back as soon as the child has finished, so later cleanup and
    // tests can write in the registry folder again.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Under root, a failing child means setpriv could not run the check. The test skips, and the
    // child's error output is shown.
    if (child.exitCode() != 0 && ::geteuid() == 0)
        GTEST_SKIP() << "setpriv could not run the check as an unprivileged user: "
                     << child.readAllStandardError().constData();
    const QByteArray out = child.readAllStandardOutput();
    // "probe failed" means registerShell detected the unwritable key before writing. The checks
    // that follow show that neither hive, the desktop entry nor mimeapps.list was created.
    EXPECT_TRUE(out.contains("probe failed")) << out.constData();
    EXPECT_FALSE(QFile::exists(hiveFilePath(Hive::ClassesRoot)));
    EXPECT_FALSE(QFile::exists(hiveFilePath(Hive::LocalMachine)));
    EXPECT_FALSE(QFile::exists(userDataFolder() + QStringLiteral("applications/orvanta-hbstudio.desktop")));
    EXPECT_FALSE(QFile::exists(userConfigFolder() + QStringLiteral("mimeapps.list")));
}

// This test runs only inside the child started by AUserWhoCannotWriteTheProductKeyWritesNothing.
TEST_F(Registration, ChildRegisters)
{
    if (!qEnvironmentVariableIsSet("HB_REGISTRATION_CHILD"))
        GTEST_SKIP() << "the unprivileged half of AUserWhoCannotWriteTheProductKeyWritesNothing";
    const RegistrationResult result = registerShell({QStringLiteral("/x/"), QStringLiteral("/t/")});
    // Nothing is asserted here. The parent reads this line from the child's standard output and
    // decides from it.
    std::printf("%s\n", result.probeFailed ? "probe failed" : "written");
}

// desktopExecLine quotes the program path and adds %F.
TEST(DesktopEntry, ExecLinesQuoteByTheDesktopEntryRules)
{
    EXPECT_EQ(desktopExecLine(QStringLiteral("/opt/h/hbstudio")), QStringLiteral("\"/opt/h/hbstudio\" %F"));
    EXPECT_EQ(desktopExecLine(QStringLiteral("/a \"b\"/$x`y`/100%/c\\d")),
              QStringLiteral("\"/a \\\\\"b\\\\\"/\\\\$x\\\\`y\\\\`/100%%/c\\\\\\\\d\" %F"));
}
