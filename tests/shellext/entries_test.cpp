// SPDX-License-Identifier: GPL-3.0-or-later
// The file-manager entries the registration writes beside the extensions' rows, for an
// installation folder whose name holds the characters that quoting must keep: each entry run the
// way its file manager runs it reaches the stand-in programs with every path whole.
#include "tests/shellext/shellfixture.h"

#include "common/filemanagerentries.h"
#include "common/registration.h"
#include "platform/folders.h"
#include "platform/registry.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace hb::test;

namespace {

// Holds a space, a double quote, a single quote, $, %, a backslash and backticks: each character
// that must survive the desktop-entry, shell-script and argument quoting layers.
const QString kFolderName = QStringLiteral("H a\"b'c$d%e\\f `g`");

// Folder under which every file-manager entry checked here lives.
QString data()
{
    return hb::platform::userDataFolder();
}

// Collects key=value lines from one [group] of a desktop file. Any line starting with '[' switches
// the current group. The key is the text before the first '=' and the value is everything after
// it, so an '=' inside the value is kept. A later duplicate key overwrites an earlier one, and a
// file that cannot be opened gives an empty map.
QMap<QString, QString> desktopValues(const QString &path, const QString &group)
{
    QMap<QString, QString> values;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return values;
    QString current;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (text.startsWith(QLatin1Char('[')))
            current = text;
        else if (current == group && text.contains(QLatin1Char('=')))
            values.insert(text.section(QLatin1Char('='), 0, 0), text.section(QLatin1Char('='), 1));
    }
    return values;
}

// The Exec line as a desktop-entry launcher reads it: the string value's escapes first, then the
// arguments (double quotes group, and inside them \" \` \$ \\ stand for the character), then the
// field codes (%F: every file as its own argument, %% a percent sign).
QStringList runExec(const QString &value, const QStringList &files, bool *ok)
{
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar n = value[++i];
            unescaped += n == QLatin1Char('s')   ? QChar(u' ')
                         : n == QLatin1Char('n') ? QChar(u'\n')
                         : n == QLatin1Char('t') ? QChar(u'\t')
                         : n == QLatin1Char('r') ? QChar(u'\r')
                                                 : n;
        } else {
            unescaped += value[i];
        }
    }
    // Second pass, splitting into arguments. Example: after the first pass, a "b\\c" %F yields the
    // words a, b\c and %F.
    QStringList words;
    QString word;
    bool inWord = false, quoted = false;
    *ok = true;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        // Inside quotes, only a quote, backtick, dollar or backslash may follow a backslash. A
        // bare backtick, dollar or backslash clears ok and is dropped from the word.
        if (quoted) {
            if (c == QLatin1Char('"'))
                quoted = false;
            else if (c == QLatin1Char('\\') && i + 1 < unescaped.size() &&
                     QStringLiteral("\"`$\\").contains(unescaped[i + 1]))
                word += unescaped[++i];
            else if (QStringLiteral("`$\\").contains(c))
                *ok = false; // must be escaped inside quotes
            else
                word += c;
        } else if (c == QLatin1Char(' ')) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else if (c == QLatin1Char('"')) {
            // A quote can start in the middle of a word, so a"b" continues the same word rather
            // than starting a new one.
            quoted = inWord = true;
        } else {
            // Reserved characters outside quotes clear ok but are still added, so the command can
            // still run and the failure is reported through ok.
            if (QStringLiteral("\t\n'\\><~|&;$*?#()`").contains(c))
                *ok = false; // reserved characters only inside quotes
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    // Only a word that is exactly %F expands, into one argument per file, even when the list is
    // empty. Other words just turn %% into %, so 100%% becomes 100%.
    QStringList out;
    for (const QString &w : words) {
        if (w == QStringLiteral("%F"))
            out += files;
        else
            out.append(QString(w).replace(QStringLiteral("%%"), QStringLiteral("%")));
    }
    return out;
}

class Entries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(install.isValid());
        // The viewed folder's name holds $HOME and single quotes, so any shell expansion of a
        // passed path would change the recorded arguments.
        viewed = install.sandbox().root() + QStringLiteral("viewed $HOME 'q'/");
        ASSERT_TRUE(QDir().mkpath(viewed + QStringLiteral("sub dir")));
        // The file names hold a double quote, a leading dash, an apostrophe with $PATH and %F, and
        // a backslash: one hard case each for the entries' quoting.
        for (const char *name : {"a \"1\".zip", "-n.zip", "it's $PATH %F.txt", "back\\slash.zip"})
            ASSERT_TRUE(writeFileBytes(viewed + QLatin1String(name)));
    }
    // The number of invocations the named program has recorded so far, used as a baseline before
    // each run.
    int recordsOf(const QString &program)
    {
        return int(readRecords(install.program(program)).size());
    }
    // The local 8-bit form of a file's full path, matching the bytes the programs record.
    QByteArray inViewed(const char *name) { return QFile::encodeName(viewed) + name; }

    // Constructed before SetUp, which asserts it is valid before anything is written into its
    // sandbox.
    ShellInstallation install{kFolderName};
    QString viewed;
};

// One context-menu action. It names the service-menu file, the script (also the action's Name),
// the MIME types, the program that must end up being run, an optional first argument and the
// selection to pass.
struct ContextEntry
{
    const char *serviceMenu;
    const char *script;
    const char *mimeType;
    const char *program;
    QByteArray marker;
    QList<const char *> selection;
};

// The compress entry takes a mixed selection including a folder, decompress takes two zips, and
// self-extract takes one zip with "$EXE$" before it. Only that single-file entry is expected to
// set X-KDE-MaxNumberOfUrls.
const ContextEntry kContextEntries[] = {
    {"orvanta-compress.desktop",
     "Compress into Zip...",
     "all/all;",
     "hbquickpack",
     {},
     {"a \"1\".zip", "-n.zip", "it's $PATH %F.txt", "sub dir"}},
    {"orvanta-decompress.desktop",
     "Decompress...",
     "application/zip;",
     "hbquickunpack",
     {},
     {"a \"1\".zip", "back\\slash.zip"}},
    {"orvanta-selfextract.desktop",
     "Make Self Extracting...",
     "application/zip;",
     "hbstudio",
     "$EXE$",
     {"back\\slash.zip"}},
};

} // namespace

TEST_F(Entries, ServiceMenusRunByTheDesktopEntryRulesReachTheProgramsWithEveryPathWhole)
{
    for (const ContextEntry &e : kContextEntries) {
        SCOPED_TRACE(e.serviceMenu);
        const QString path =
            data() + QStringLiteral("kio/servicemenus/") + QLatin1String(e.serviceMenu);
        // Service menus must carry the executable bit, or the file manager will not offer them.
        EXPECT_TRUE(QFileInfo(path).isExecutable());
        const QMap<QString, QString> entry = desktopValues(path, QStringLiteral("[Desktop Entry]"));
        EXPECT_EQ(entry.value(QStringLiteral("Type")), QStringLiteral("Service"));
        EXPECT_EQ(entry.value(QStringLiteral("X-KDE-ServiceTypes")),
                  QStringLiteral("KonqPopupMenu/Plugin"));
        EXPECT_EQ(entry.value(QStringLiteral("X-KDE-Protocols")), QStringLiteral("file"));
        EXPECT_EQ(entry.value(QStringLiteral("MimeType")), QLatin1String(e.mimeType));
        EXPECT_EQ(entry.contains(QStringLiteral("X-KDE-MaxNumberOfUrls")), e.selection.size() == 1);
        // The first name in the Actions list selects the [Desktop Action ...] group whose Name and
        // Exec are checked.
        const QString action =
            entry.value(QStringLiteral("Actions")).section(QLatin1Char(';'), 0, 0);
        const QMap<QString, QString> act =
            desktopValues(path, QStringLiteral("[Desktop Action ") + action + QLatin1Char(']'));
        EXPECT_EQ(act.value(QStringLiteral("Name")), QLatin1String(e.script));

        QStringList files;
        Arguments expected;
        // The marker, when set, must arrive before the paths in the recorded arguments.
        if (!e.marker.isEmpty())
            expected.append(e.marker);
        for (const char *name : e.selection) {
            files.append(viewed + QLatin1String(name)); // Dolphin passes absolute paths
            expected.append(inViewed(name));
        }
        bool ok = false;
        // Runs the Exec line by the desktop-entry rules; ok must stay true, since a reserved
        // character left unquoted would fail in a real launcher.
        const QStringList command = runExec(act.value(QStringLiteral("Exec")), files, &ok);
        EXPECT_TRUE(ok) << act.value(QStringLiteral("Exec")).toStdString();
        ASSERT_FALSE(command.isEmpty());
        // Every service menu runs the shell host first; the host in turn must start e.program,
        // whose records are checked below.
        EXPECT_EQ(command.first(), install.program(QStringLiteral("hbshellhost")));
        const int before = recordsOf(QLatin1String(e.program));
        // Runs synchronously with exit code 0, then waits until the target program has logged one
        // record more than its baseline.
        EXPECT_EQ(QProcess::execute(command.first(), command.mid(1)), 0);
        const QList<Arguments> records =
            waitForRecords(install.program(QLatin1String(e.program)), before + 1);
        ASSERT_EQ(records.size(), before + 1);
        EXPECT_EQ(records.last(), expected);
    }
}

TEST_F(Entries, ScriptsRunAsGnomeFilesRunsThemReachTheProgramsWithEveryPathWhole)
{
    for (const ContextEntry &e : kContextEntries) {
        SCOPED_TRACE(e.script);
        const QString script =
            data() + QStringLiteral("nautilus/scripts/Harbel/") + QLatin1String(e.script);
        ASSERT_TRUE(QFileInfo(script).isExecutable());
        QStringList names;
        Arguments expected;
        if (!e.marker.isEmpty())
            expected.append(e.marker);
        for (const char *name : e.selection) {
            names.append(QLatin1String(name)); // GNOME Files passes the names, in the viewed folder
            expected.append(inViewed(name));
        }
        const int before = recordsOf(QLatin1String(e.program));
        QProcess run;
        // The scripts receive bare names and a working directory, and the programs must still
        // record absolute paths, so each name has to be resolved against the current folder.
        run.setWorkingDirectory(viewed);
        run.start(script, names);
        ASSERT_TRUE(run.waitForFinished(60000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().constData();
        const QList<Arguments> records =
            waitForRecords(install.program(QLatin1String(e.program)), before + 1);
        ASSERT_EQ(records.size(), before + 1);
        EXPECT_EQ(records.last(), expected);
    }
}

TEST_F(Entries, ApplicationEntriesPassTheValidatorAndOpenTheFindWindowAndTheApplets)
{
    const QString applications = data() + QStringLiteral("applications/");
    const struct
    {
        const char *file;
        const char *name;
        const char *program;
        Arguments expected;
    } cases[] = {
        {"orvanta-find.desktop", "In the Zip Neighborhood...", "hbstudio", {"$FIND$"}},
        {"orvanta-zip-settings.desktop",
         "Orvanta Zip",
         "ExecutableEngine/hbpackcfg",
         {QFile::encodeName(install.folder() + QStringLiteral("ExecutableEngine/hbpacker.hbs"))}},
        {"orvanta-unzip-settings.desktop",
         "Orvanta Unzip",
         "ExecutableEngine/hbunpackcfg",
         {QFile::encodeName(install.folder() + QStringLiteral("ExecutableEngine/hbunpacker.hbs"))}},
    };
    QStringList all;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = applications + QLatin1String(c.file);
        all.append(path);
        const QMap<QString, QString> entry = desktopValues(path, QStringLiteral("[Desktop Entry]"));
        EXPECT_EQ(entry.value(QStringLiteral("Name")), QLatin1String(c.name));
        bool ok = false;
        // These entries take no files, so any %F expands to nothing.
        const QStringList command = runExec(entry.value(QStringLiteral("Exec")), {}, &ok);
        EXPECT_TRUE(ok);
        ASSERT_FALSE(command.isEmpty());
        const int before = recordsOf(QLatin1String(c.program));
        EXPECT_EQ(QProcess::execute(command.first(), command.mid(1)), 0);
        const QList<Arguments> records =
            waitForRecords(install.program(QLatin1String(c.program)), before + 1);
        ASSERT_EQ(records.size(), before + 1);
        EXPECT_EQ(records.last(), c.expected);
    }
    // The applets are Settings entries described by the applets' descriptions, and System
    // Settings modules running the same.
    EXPECT_EQ(desktopValues(applications + QStringLiteral("orvanta-zip-settings.desktop"),
                            QStringLiteral("[Desktop Entry]"))
                  .value(QStringLiteral("Comment")),
              QStringLiteral("Configures how zip files are to be created and modified."));
    // Each System Settings module must run exactly the Exec of its application entry.
    for (const char *file : {"orvanta-zip-settings.desktop", "orvanta-unzip-settings.desktop"}) {
        const QString module =
            data() + QStringLiteral("plasma/systemsettings/externalmodules/") + QLatin1String(file);
        const QMap<QString, QString> m = desktopValues(module, QStringLiteral("[Desktop Entry]"));
        EXPECT_EQ(m.value(QStringLiteral("X-KDE-ServiceTypes")),
                  QStringLiteral("SystemSettingsExternalApp"));
        EXPECT_EQ(m.value(QStringLiteral("Exec")), desktopValues(applications + QLatin1String(file),
                                                                 QStringLiteral("[Desktop Entry]"))
                                                       .value(QStringLiteral("Exec")));
        EXPECT_EQ(
            desktopValues(applications + QLatin1String(file), QStringLiteral("[Desktop Entry]"))
                .value(QStringLiteral("Categories")),
            QStringLiteral("Settings;"));
    }

    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), all);
    // If the validator cannot start, the test is skipped rather than failed.
    if (!validate.waitForStarted())
        GTEST_SKIP() << "desktop-file-validate is not installed (desktop-file-utils)";
    ASSERT_TRUE(validate.waitForFinished(60000));
    EXPECT_EQ(validate.exitCode(), 0);
    // Any output at all, warnings included, counts as a failure.
    EXPECT_EQ(validate.readAllStandardOutput() + validate.readAllStandardError(), QByteArray());
}

TEST_F(Entries, AMovedInstallationRewritesThemAndRemovalDeletesExactlyThem)
{
    const QString moved = install.sandbox().root() + QStringLiteral("moved/");
    // Renames the folder without its trailing slash, then registers again from the new place, so
    // every entry must be rewritten.
    ASSERT_TRUE(QDir().rename(install.folder().chopped(1), moved.chopped(1)));
    ASSERT_TRUE(hb::common::registerShell(
                    {moved, install.sandbox().root() + QStringLiteral("home/Templates/")})
                    .ok());
    const QStringList entries = hb::common::fileManagerEntryPaths();
    // 11 entries: three service menus, three scripts, three application entries and two settings
    // modules.
    ASSERT_EQ(entries.size(), 11);
    for (const QString &path : entries) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray text = f.readAll();
        EXPECT_TRUE(text.contains(QFile::encodeName(moved))) << path.toStdString();
        // "H a" starts the old folder name, so no entry may still mention it.
        EXPECT_FALSE(text.contains("H a")) << path.toStdString();
    }

    // Other files in the same folders, and a user's own script beside ours.
    QStringList others;
    // Unrelated files in the same folders, including one inside the script subfolder, which
    // removal must leave alone.
    for (const char *other : {"kio/servicemenus/other.desktop", "nautilus/scripts/Harbel/mine.sh",
                              "nautilus/scripts/theirs.sh", "applications/other.desktop",
                              "applications/orvanta-hbstudio.desktop",
                              "plasma/systemsettings/externalmodules/other.desktop"}) {
        others.append(data() + QLatin1String(other));
        ASSERT_TRUE(writeFileBytes(others.last()));
    }
    // An empty list is what a removal with no failures returns here.
    EXPECT_EQ(hb::common::removeFileManagerEntries(), QStringList());
    for (const QString &path : entries)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString &path : others)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    // The Harbel folder stays while it holds the user's script, and goes once it is empty.
    QFile::remove(data() + QStringLiteral("nautilus/scripts/Harbel/mine.sh"));
    // Once the subfolder holds only its own scripts, removing them also deletes the subfolder,
    // while the user's script beside it stays.
    ASSERT_TRUE(hb::common::registerShell(
                    {moved, install.sandbox().root() + QStringLiteral("home/Templates/")})
                    .ok());
    EXPECT_EQ(hb::common::removeFileManagerEntries(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(data() + QStringLiteral("nautilus/scripts/Harbel")));
    EXPECT_TRUE(QFileInfo::exists(data() + QStringLiteral("nautilus/scripts/theirs.sh")));
    // Removing what is already gone succeeds.
    EXPECT_EQ(hb::common::removeFileManagerEntries(), QStringList());
}

TEST_F(Entries, AFolderThatCannotBeWrittenIsReported)
{
    // An entry folder that is a file: its entries cannot be written, and the registration says so.
    ASSERT_TRUE(hb::common::removeFileManagerEntries().isEmpty());
    // Replaces the kio folder with a plain file, so the service-menu folder cannot be created.
    ASSERT_TRUE(QDir(data() + QStringLiteral("kio")).removeRecursively());
    ASSERT_TRUE(writeFileBytes(data() + QStringLiteral("kio")));
    const hb::common::RegistrationResult result = hb::common::registerShell(
        {install.folder(), install.sandbox().root() + QStringLiteral("home/Templates/")});
    EXPECT_FALSE(result.ok());
    // Three entries fail: the three service menus that belong under kio.
    EXPECT_EQ(result.entriesNotWritten.size(), 3);
    EXPECT_TRUE(result.message().contains(QStringLiteral("orvanta-compress.desktop")));
    // The rest was written.
    EXPECT_TRUE(
        QFileInfo::exists(data() + QStringLiteral("nautilus/scripts/Harbel/Decompress...")));
}

TEST_F(Entries, AUserWhoCannotWriteTheProductKeyWritesNone)
{
    if (qEnvironmentVariableIsSet("HB_ENTRIES_CHILD"))
        GTEST_SKIP() << "runs only as the parent";
    ASSERT_TRUE(hb::common::removeFileManagerEntries().isEmpty());
    // The product key's registry folder; setting it to read and execute only for everyone makes it
    // unwritable for the unprivileged child.
    const QString registry = hb::platform::userConfigFolder() + QStringLiteral("Orvanta/registry");
    QStringList runAs = runAsUnprivileged(install.sandbox());
    QFile::setPermissions(registry, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HB_ENTRIES_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    // Reruns this test binary filtered to the child test, with HB_ENTRIES_CHILD set so that test
    // runs instead of skipping.
    const QStringList self{hb::platform::ownExecutablePath(),
                           QStringLiteral("--gtest_filter=EntriesChild.Registers")};
    const QStringList command = runAs + self;
    child.start(command.first(), command.mid(1));
    ASSERT_TRUE(child.waitForFinished(60000));
    // Restores owner write permission before any assertion, so the folder stays usable for later
    // tests even if this one fails.
    QFile::setPermissions(registry, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // When running as root and the child failed, the unprivileged run itself is taken to have
    // failed, so the test is skipped.
    if (child.exitCode() != 0 && ::geteuid() == 0)
        GTEST_SKIP() << "setpriv could not run the check as an unprivileged user: "
                     << child.readAllStandardError().constData();
    const QByteArray out = child.readAllStandardOutput();
    EXPECT_TRUE(out.contains("probe failed")) << out.constData() << child.readAllStandardError().constData();
    // The entries were removed at the start, so any entry found now was written by the child.
    for (const QString &path : hb::common::fileManagerEntryPaths())
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
}

TEST(EntriesChild, Registers)
{
    // Runs only when started by the parent test.
    if (!qEnvironmentVariableIsSet("HB_ENTRIES_CHILD"))
        GTEST_SKIP() << "the unprivileged half of AUserWhoCannotWriteTheProductKeyWritesNone";
    const hb::common::RegistrationResult result =
        hb::common::registerShell({QStringLiteral("/x/"), QStringLiteral("/t/")});
    // The parent reads this line from standard output; flushing ensures it reaches the pipe before
    // the process exits.
    std::printf("%s\n", result.probeFailed ? "probe failed" : "written");
    std::fflush(stdout);
}
