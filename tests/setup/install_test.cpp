// SPDX-License-Identifier: GPL-3.0-or-later
// hbinstall as a program, run from a private copy of the installation folder in a sandbox whose
// home already holds the user's own files: install, removal and a second install; a refresh of
// an older copy; two starts at once; a removal while the Studio runs; failures that leave no half
// copy.
#include "platform/instance.h"
#include "tests/support/testinstall.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace hb;

// Runs the installer program as a child process inside a test::Sandbox whose root holds data and
// configuration folders beside a home already filled with the user's files. Small helpers build
// the sandbox paths, write and read files, and snapshot the three user trees into a map from path
// to mode and content hash, so a before-and-after diff shows anything changed, gone or left
// behind. Each test installs, then removes, refreshes or starts twice at once. It checks exit
// codes, the first words on standard output, the message boxes recorded through HB_MESSAGEBOX_LOG,
// and the files left. Install failures are one parameterised test over a table of functions that
// each break the install and return the path the error box must quote.
QString dataHome(const test::Sandbox &s)
{
    // The name is joined to root() without a separator, so root() is expected to end in one. The
    // result ends in '/' so callers can append names directly.
    return s.root() + QStringLiteral("data/");
}
QString configHome(const test::Sandbox &s)
{
    return s.root() + QStringLiteral("config/");
}
QString copyFolder(const test::Sandbox &s)
{
    // The folder the installer copies itself into; removal tests run the hbinstall found here, not
    // the one in the installation folder.
    return dataHome(s) + QStringLiteral("orvanta/harbel98/");
}

bool writeFile(const QString &path, const QByteArray &data)
{
    // Missing parent folders are made first so tests can write deep paths in a fresh sandbox. A
    // failure here is not checked on its own; it shows up as open() failing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Truncate makes a rewrite replace longer old content, as when a program is overwritten with a
    // short shell script. Success needs both the open and a complete write.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // An unreadable or absent file reads as a marker rather than as empty bytes, so an empty file
    // and an absent one compare unequal.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every entry below the user's home, configuration and data folders: path -> kind, mode and bytes.
std::map<QString, QString> homeTree(const test::Sandbox &s)
{
    // Keys are full paths. The home gets a '/' appended to match the other two roots, which
    // already end in one.
    std::map<QString, QString> tree;
    for (const QString &top :
         QStringList{s.home() + QLatin1Char('/'), configHome(s), dataHome(s)}) {
        // Hidden and System bring in dotfiles, links and sockets. NoDotAndDotDot drops the self
        // and parent entries, and Subdirectories makes the walk recursive.
        QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Zero-initialised so a failed lstat records mode 0. lstat is used rather than stat so
            // a link is recorded with its own mode and is never followed.
            struct stat st
            {
            };
            ::lstat(QFile::encodeName(path).constData(), &st);
            // The mode includes the type bits, written in octal. A 0644 file gives "100644" and a
            // 0755 folder gives "40755", so a file replaced by a folder shows as changed.
            QString value = QString::number(st.st_mode, 8);
            // Only regular files get a SHA-1 of their bytes, giving for example "100644 " plus 40
            // hex digits. Folders and links are compared by mode alone.
            if (S_ISREG(st.st_mode))
                value +=
                    QLatin1Char(' ') +
                    QString::fromLatin1(
                        QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha1).toHex());
            tree[path] = value;
        }
    }
    return tree;
}

// What a user's home holds before anything is installed.
void placeUserFiles(const test::Sandbox &s)
{
    // Sits in the same Templates folder where the install puts its own template, so the test can
    // see that neighbouring files are left alone.
    writeFile(s.home() + QStringLiteral("/Templates/Letter.odt"), "the user's letter");
    // Holds two groups. The first test later expects a zip association naming the installer's
    // desktop entry to be present, while the text/plain line stays as it was.
    writeFile(
        configHome(s) + QStringLiteral("mimeapps.list"),
        "[Default Applications]\ntext/plain=org.gnome.gedit.desktop;\n\n[Added Associations]\n"
        "application/zip=org.gnome.FileRoller.desktop;\n");
    // Another program's file in a shared folder; the home snapshot shows whether install or
    // removal touched it.
    writeFile(dataHome(s) + QStringLiteral("kio/servicemenus/other-program.desktop"),
              "[Desktop Entry]\nType=Service\nActions=x;\n");
}

test::ProgramRun hbinstall(const test::Sandbox &s, const QStringList &arguments,
                           const QStringList &env = {}, const QStringList &prefix = {})
{
    // Always launches the hbinstall in the installation folder, not the installed copy.
    const QString program = s.installFolder() + QStringLiteral("hbinstall");
    if (prefix.isEmpty())
        return test::runProgram(s, program, arguments, env);
    // With a prefix, such as the list from runAsUnprivileged, its first entry becomes the program
    // and the rest come before hbinstall's path. For example {P, A} runs P A
    // <installFolder>hbinstall followed by the arguments.
    return test::runProgram(s, prefix.first(), prefix.mid(1) + QStringList{program} + arguments,
                            env);
}

// An empty result means the two snapshots match. A path whose value differs or that is absent
// afterwards reads "changed or gone", and a new path reads "left behind". Map order makes the text
// come out in the same order on every run.
QString diff(const std::map<QString, QString> &before, const std::map<QString, QString> &after)
{
    QString text;
    for (const auto &[path, value] : before)
        if (!after.count(path) || after.at(path) != value)
            text += QStringLiteral("changed or gone: ") + path + QLatin1Char('\n');
    for (const auto &[path, value] : after)
        if (!before.count(path))
            text += QStringLiteral("left behind: ") + path + QLatin1Char('\n');
    return text;
}

TEST(Install, InstallRemoveAndInstallAgainLeaveTheHomeAsItWas)
{
    test::Sandbox s;
    ASSERT_TRUE(s.isValid());
    placeUserFiles(s);
    // Taken after the user's files are placed, so only the installer's own effects count against
    // it.
    const auto before = homeTree(s);

    const test::ProgramRun first = hbinstall(s, {QStringLiteral("--quiet")});
    ASSERT_EQ(first.exitCode, 0) << first.err.constData();
    EXPECT_TRUE(first.out.startsWith("Installed: ")) << first.out.constData();
    const QString copy = copyFolder(s);
    // The copy's program must match the installation's byte for byte, and the packer must keep its
    // executable bit.
    EXPECT_EQ(readFile(copy + QStringLiteral("hbstudio")),
              readFile(s.installFolder() + QStringLiteral("hbstudio")));
    EXPECT_TRUE(QFileInfo(copy + QStringLiteral("ExecutableEngine/hbpacker")).isExecutable());
    EXPECT_EQ(readFile(s.home() + QStringLiteral("/Templates/New Harbel File.zip")),
              readFile(s.installFolder() + QStringLiteral("New Harbel File.zip")));
    EXPECT_TRUE(QFile::exists(dataHome(s) +
                              QStringLiteral("icons/hicolor/256x256/apps/orvanta-hbstudio.png")));
    const QString entry = dataHome(s) + QStringLiteral("applications/orvanta-hbstudio.desktop");
    // The Exec line quotes the copy's path and passes files with %F. Icon names the icon by the
    // same base name as the png placed under hicolor.
    EXPECT_TRUE(readFile(entry).contains(
        QByteArray("Exec=\"" + QFile::encodeName(copy) + "hbstudio\" %F")));
    EXPECT_TRUE(readFile(entry).contains("\nIcon=orvanta-hbstudio\n"));
    // The user's entry and the package's menu entry: desktop-file-validate says nothing.
    for (const QString &file :
         {entry, QStringLiteral(HB_SOURCE_DIR "/scripts/package/orvanta-hbstudio.desktop")}) {
        QProcess validate;
        // Merged channels make any warning, even one on stderr, fail the empty-output check.
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(QStringLiteral("desktop-file-validate"), {file});
        ASSERT_TRUE(validate.waitForFinished(60000));
        EXPECT_EQ(validate.exitCode(), 0);
        EXPECT_EQ(validate.readAll(), QByteArray()) << file.toStdString();
    }
    // The zip association must name the installer's desktop entry, while the user's text/plain
    // default stays.
    const QByteArray mimeapps = readFile(configHome(s) + QStringLiteral("mimeapps.list"));
    EXPECT_TRUE(mimeapps.contains("application/zip=orvanta-hbstudio.desktop;"))
        << mimeapps.constData();
    EXPECT_TRUE(mimeapps.contains("text/plain=org.gnome.gedit.desktop;"));
    // The registry rows name the copy.
    EXPECT_TRUE(readFile(configHome(s) + QStringLiteral("Orvanta/registry/HKEY_LOCAL_MACHINE.reg"))
                    .contains(QByteArray("\"RootDir\"=\"" + QFile::encodeName(copy) + "\"")));

    // Removal runs from the copy itself.
    const test::ProgramRun removal =
        test::runProgram(s, copy + QStringLiteral("hbinstall"),
                         {QStringLiteral("--remove"), QStringLiteral("--quiet")});
    ASSERT_EQ(removal.exitCode, 0) << removal.err.constData();
    // After removal every path, mode and hash under the three roots must equal the snapshot from
    // before the install, including mimeapps.list.
    EXPECT_EQ(diff(before, homeTree(s)), QString()) << diff(before, homeTree(s)).toStdString();

    // A second install after removal must again say "Installed: ", not "Refreshed: " or "Up to
    // date: ".
    const test::ProgramRun again = hbinstall(s, {QStringLiteral("--quiet")});
    ASSERT_EQ(again.exitCode, 0) << again.err.constData();
    EXPECT_TRUE(again.out.startsWith("Installed: "));
    EXPECT_TRUE(QFile::exists(copy + QStringLiteral("hbstudio")));
}

// A home in which the data and configuration folders do not exist yet: the folders the
// installation makes up to them go again with it.
TEST(Install, RemovalInAFreshHomeTakesTheFoldersTheInstallationMade)
{
    test::Sandbox s;
    ASSERT_TRUE(s.isValid());
    const QString home = s.home() + QStringLiteral("/fresh");
    ASSERT_TRUE(QDir().mkpath(home));
    // HOME and both XDG variables point at an empty folder, so the data and configuration folders
    // beneath it do not exist when the installer starts.
    const QStringList env{QStringLiteral("HOME=") + home,
                          QStringLiteral("XDG_DATA_HOME=") + home + QStringLiteral("/.local/share"),
                          QStringLiteral("XDG_CONFIG_HOME=") + home + QStringLiteral("/.config")};
    const test::ProgramRun install = hbinstall(s, {QStringLiteral("--quiet")}, env);
    ASSERT_EQ(install.exitCode, 0) << install.err.constData();
    const test::ProgramRun removal = test::runProgram(
        s, home + QStringLiteral("/.local/share/orvanta/harbel98/hbinstall"),
        {QStringLiteral("--remove"), QStringLiteral("--quiet")}, env);
    ASSERT_EQ(removal.exitCode, 0) << removal.err.constData();
    // Removal must also take .local/share, .config and the folders between that the install
    // created, leaving the home empty.
    EXPECT_EQ(QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

TEST(Install, RemovalKeepsWhatIsNotTheInstallationsAndNamesIt)
{
    test::Sandbox s;
    ASSERT_TRUE(s.isValid());
    // A template of the user's own under the shipped template's name is neither replaced nor
    // removed.
    const QString userTemplate = s.home() + QStringLiteral("/Templates/New Harbel File.zip");
    // Written before the install, so a file already sits under the name the install would use for
    // its own template.
    writeFile(userTemplate, "the user's own zip template");
    ASSERT_EQ(hbinstall(s, {QStringLiteral("--quiet")}).exitCode, 0);
    EXPECT_EQ(readFile(userTemplate), QByteArray("the user's own zip template"));
    const QString copy = copyFolder(s);
    // A name containing a newline checks that odd names still appear whole in the box's list.
    writeFile(copy + QStringLiteral("notes\nof the user.txt"), "mine");
    // A file the user may have made in the copy. The checks below expect removal to delete it
    // without listing it.
    writeFile(copy + QStringLiteral("favedirs.txt"), "/home/u/zips/\r\n");
    // A link in the copy is removed as a link, never followed.
    writeFile(s.root() + QStringLiteral("outside/keep.txt"), "outside");
    // ExecutableEngine/link points at a folder outside the copy. If removal followed it,
    // outside/keep.txt would go.
    ASSERT_EQ(
        ::symlink(QFile::encodeName(s.root() + QStringLiteral("outside")).constData(),
                  QFile::encodeName(copy + QStringLiteral("ExecutableEngine/link")).constData()),
        0);

    // The message boxes shown by the child are recorded in this log and read back with
    // readMessageBoxLog.
    const QString log = s.root() + QStringLiteral("boxes.log");
    const test::ProgramRun removal =
        test::runProgram(s, copy + QStringLiteral("hbinstall"), {QStringLiteral("--remove")},
                         {QStringLiteral("HB_MESSAGEBOX_LOG=") + log});
    ASSERT_EQ(removal.exitCode, 0) << removal.err.constData();
    const auto boxes = test::readMessageBoxLog(log);
    // Exactly one box, listing the kept newline-named file and the link but not favedirs.txt.
    ASSERT_EQ(boxes.size(), 1);
    const QString text = boxes[0].value(QStringLiteral("text")).toString();
    EXPECT_TRUE(text.contains(QStringLiteral("notes\nof the user.txt"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ExecutableEngine/link")));
    EXPECT_FALSE(text.contains(QStringLiteral("favedirs.txt")));
    // Only these two entries remain, in QDir's default name order: the folder still holding the
    // link, and the user's notes.
    EXPECT_EQ(QDir(copy).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList(
                  {QStringLiteral("ExecutableEngine"), QStringLiteral("notes\nof the user.txt")}));
    EXPECT_EQ(readFile(s.root() + QStringLiteral("outside/keep.txt")), QByteArray("outside"));
    EXPECT_EQ(readFile(userTemplate), QByteArray("the user's own zip template"));
}

TEST(Install, RefreshReplacesProgramsAndKeepsOptionAndSettingsFiles)
{
    test::Sandbox s;
    ASSERT_TRUE(s.isValid());
    ASSERT_EQ(hbinstall(s, {QStringLiteral("--quiet")}).exitCode, 0);
    const QString copy = copyFolder(s);
    // An older copy: its programs carry no version this one knows.
    for (const char *program : {"hbinstall", "hbstudio", "ExecutableEngine/hbpacker"})
        writeFile(copy + QLatin1String(program), "#!/bin/sh\nexit 0\n");
    // User files in the copy, which the refresh must keep byte for byte, CRLF included. The old
    // help file must be replaced.
    writeFile(copy + QStringLiteral("favedirs.txt"), "/home/u/zips/\r\n");
    writeFile(copy + QStringLiteral("ExecutableEngine/hbpacker.hbs"), "the user's settings\r\n");
    writeFile(copy + QStringLiteral("hbstudio.html"), "old help");

    const test::ProgramRun refresh = hbinstall(s, {QStringLiteral("--quiet")});
    ASSERT_EQ(refresh.exitCode, 0) << refresh.err.constData();
    // An older copy makes the installer refresh in place and say "Refreshed: ".
    EXPECT_TRUE(refresh.out.startsWith("Refreshed: ")) << refresh.out.constData();
    for (const char *replaced :
         {"hbinstall", "hbstudio", "ExecutableEngine/hbpacker", "hbstudio.html"})
        EXPECT_EQ(readFile(copy + QLatin1String(replaced)),
                  readFile(s.installFolder() + QLatin1String(replaced)))
            << replaced;
    EXPECT_EQ(readFile(copy + QStringLiteral("favedirs.txt")), QByteArray("/home/u/zips/\r\n"));
    EXPECT_EQ(readFile(copy + QStringLiteral("ExecutableEngine/hbpacker.hbs")),
              QByteArray("the user's settings\r\n"));
    // Only harbel98 remains in the vendor folder, so the refresh left no temporary or backup
    // folder beside it.
    EXPECT_TRUE(QDir(dataHome(s) + QStringLiteral("orvanta"))
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden) ==
                QStringList{QStringLiteral("harbel98")});

    // As new as the source: nothing to do.
    EXPECT_TRUE(hbinstall(s, {QStringLiteral("--quiet")}).out.startsWith("Up to date: "));
}

TEST(Install, TwoStartsAtOnceCopyOnceAndStartTheCopysStudio)
{
    test::Sandbox s;
    ASSERT_TRUE(s.isValid());
    // A stand-in Studio that logs the files it is started with.
    const QString log = s.root() + QStringLiteral("started.log");
    // The script appends "$0|$*" to the log. $0 shows which hbstudio path was started, so the log
    // proves the copy's Studio ran, not the installation folder's.
    writeFile(s.installFolder() + QStringLiteral("hbstudio"),
              "#!/bin/sh\nprintf '%s|%s\\n' \"$0\" \"$*\" >> '" + QFile::encodeName(log) + "'\n");
    QFile(s.installFolder() + QStringLiteral("hbstudio"))
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // Both are started before either is waited on, so their runs overlap.
    QProcess a, b;
    for (QProcess *p : {&a, &b}) {
        p->setProcessEnvironment(s.environment());
        // Standard input is the null device, so neither child can block waiting for input.
        p->setStandardInputFile(QProcess::nullDevice());
        p->start(s.installFolder() + QStringLiteral("hbinstall"),
                 {QStringLiteral("--quiet"), QStringLiteral("--start"), QStringLiteral("a b.zip")});
    }
    ASSERT_TRUE(a.waitForFinished(60000) && b.waitForFinished(60000));
    EXPECT_EQ(a.exitCode(), 0);
    EXPECT_EQ(b.exitCode(), 0);
    const QByteArray outs = a.readAllStandardOutput() + b.readAllStandardOutput();
    // One run made the copy and the other found it finished. Seeing Installed once and Up to date
    // once shows there was a single copy.
    EXPECT_EQ(outs.count("Installed: "), 1) << outs.constData();
    EXPECT_EQ(outs.count("Up to date: "), 1) << outs.constData();
    // The stand-in runs detached: wait for both of its lines.
    QByteArray started;
    // Polls every 50 ms, up to 600 times or about 30 seconds, until two lines are logged.
    for (int i = 0; i < 600 && started.count('\n') < 2; ++i) {
        QThread::msleep(50);
        started = readFile(log);
    }
    // Each start must have run the copy's hbstudio with the argument "a b.zip".
    const QByteArray line = QFile::encodeName(copyFolder(s)) + "hbstudio|a b.zip\n";
    EXPECT_EQ(started, line + line);
}

// Listens on this user's instance socket, as a running Studio does.
class StudioStandIn
{
public:
    // Opens a Unix stream socket, binds it to the path and listens. ok() is false if either the
    // bind or the listen fails.
    explicit StudioStandIn(const QString &path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // The address was zeroed, so the byte after the copied name serves as its terminator.
        std::copy(name.begin(), name.end(), address.sun_path);
        // A backlog of 4 pending connections.
        m_ok = ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 &&
               ::listen(m_fd, 4) == 0;
    }
    ~StudioStandIn() { ::close(m_fd); }
    bool ok() const { return m_ok; }

private:
    int m_fd = -1;
    bool m_ok = false;
};

TEST(Install, RemovalWhileTheStudioRunsChangesNothing)
{
    test::Sandbox s;
    ASSERT_TRUE(s.isValid());
    ASSERT_EQ(hbinstall(s, {QStringLiteral("--quiet")}).exitCode, 0);
    // Snapshot of the installed state, which a refused removal must leave exactly as it is.
    const auto installed = homeTree(s);
    // Applied before instanceSocketPath() is computed, so the listener sits at the path the child
    // hbinstall looks up in the same sandbox.
    s.applyToThisProcess();
    StudioStandIn studio(platform::instanceSocketPath());
    ASSERT_TRUE(studio.ok());

    const QString log = s.root() + QStringLiteral("boxes.log");
    const test::ProgramRun removal = test::runProgram(
        s, copyFolder(s) + QStringLiteral("hbinstall"), {QStringLiteral("--remove")},
        {QStringLiteral("HB_MESSAGEBOX_LOG=") + log});
    // A running Studio makes removal exit with 1 after one box with this exact text, and nothing
    // in the three trees changes.
    EXPECT_EQ(removal.exitCode, 1);
    const auto boxes = test::readMessageBoxLog(log);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].value(QStringLiteral("text")).toString(),
              QStringLiteral("Please close Harbel before removing it."));
    EXPECT_EQ(diff(installed, homeTree(s)), QString());
}

TEST(Install, ARemovalThatCannotRemoveAFileSaysSoAndExitsWithOne)
{
    test::Sandbox s;
    ASSERT_TRUE(s.isValid());
    ASSERT_EQ(hbinstall(s, {QStringLiteral("--quiet")}).exitCode, 0);
    const QString engines = copyFolder(s) + QStringLiteral("ExecutableEngine");
    ::chmod(QFile::encodeName(engines).constData(), 0555);
    // An empty prefix means the program runs directly. Otherwise it runs under the prefix, since a
    // read-only folder does not stop root.
    const QStringList asUser = test::runAsUnprivileged(s);
    const QString log = s.root() + QStringLiteral("boxes.log");
    const QString program = copyFolder(s) + QStringLiteral("hbinstall");
    const test::ProgramRun removal =
        asUser.isEmpty()
            ? test::runProgram(s, program, {QStringLiteral("--remove")},
                               {QStringLiteral("HB_MESSAGEBOX_LOG=") + log})
            : test::runProgram(s, asUser.first(),
                               asUser.mid(1) + QStringList{program, QStringLiteral("--remove")},
                               {QStringLiteral("HB_MESSAGEBOX_LOG=") + log});
    EXPECT_EQ(removal.exitCode, 1) << removal.err.constData();
    const auto boxes = test::readMessageBoxLog(log);
    ASSERT_EQ(boxes.size(), 1);
    const QString text = boxes[0].value(QStringLiteral("text")).toString();
    EXPECT_EQ(boxes[0].value(QStringLiteral("icon")).toString(), QStringLiteral("error"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Harbel 98 could not be removed completely.")))
        << text.toStdString();
    // The box quotes the full path of the file it could not remove, followed by the system's error
    // text.
    EXPECT_TRUE(text.contains(engines + QStringLiteral("/hbpacker\": Permission denied")))
        << text.toStdString();
    EXPECT_TRUE(QFile::exists(engines + QStringLiteral("/hbpacker")));
}

struct FailureCase
{
    // Used through caseName to build the parameterised test's name.
    const char *name;
    // Makes the install fail; returns the path the box must name.
    QString (*prepare)(const test::Sandbox &s);
};

const FailureCase kFailures[] = {
    {"a folder that cannot be written",
     [](const test::Sandbox &s) {
         const QString vendor = dataHome(s) + QStringLiteral("orvanta");
         // The vendor folder is made read-only, so the copy folder cannot be created inside it.
         QDir().mkpath(vendor);
         ::chmod(QFile::encodeName(vendor).constData(), 0555);
         return vendor;
     }},
    {"a file of the installation that cannot be read",
     [](const test::Sandbox &s) {
         const QString file = s.engineFolder() + QStringLiteral("hbtester");
         ::chmod(QFile::encodeName(file).constData(), 0);
         return file;
     }},
};

class InstallFailure : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(InstallFailure, ShowsABoxNamingTheFileLeavesNoHalfCopyAndExitsWithOne)
{
    test::Sandbox s;
    ASSERT_TRUE(s.isValid());
    // Breaks the sandbox before the installer starts and keeps the path the box must quote.
    const QString named = GetParam().prepare(s);
    const QStringList asUser = test::runAsUnprivileged(s);
    const QString log = s.root() + QStringLiteral("boxes.log");
    const test::ProgramRun run = hbinstall(s, {QStringLiteral("--quiet")},
                                           {QStringLiteral("HB_MESSAGEBOX_LOG=") + log}, asUser);
    EXPECT_EQ(run.exitCode, 1) << run.err.constData();
    const auto boxes = test::readMessageBoxLog(log);
    ASSERT_EQ(boxes.size(), 1);
    // The path must follow a double quote, meaning it is named as a quoted path in the text.
    EXPECT_TRUE(
        boxes[0].value(QStringLiteral("text")).toString().contains(QLatin1Char('"') + named))
        << boxes[0].value(QStringLiteral("text")).toString().toStdString();
    EXPECT_EQ(boxes[0].value(QStringLiteral("icon")).toString(), QStringLiteral("error"));
    // No partial copy is left in the vendor folder. A vendor folder that does not exist also lists
    // as empty.
    EXPECT_EQ(QDir(dataHome(s) + QStringLiteral("orvanta"))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
    // A failed install must not leave its template behind either.
    EXPECT_FALSE(QFile::exists(s.home() + QStringLiteral("/Templates/New Harbel File.zip")));
}

// caseName turns each case's description into the test's name.
INSTANTIATE_TEST_SUITE_P(Cases, InstallFailure, ::testing::ValuesIn(kFailures),
                         [](const auto &info) { return hb::test::caseName(info.param.name); });

} // namespace
