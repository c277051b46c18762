// SPDX-License-Identifier: GPL-3.0-or-later
// hbstubrun as a process in a temporary folder: the marker, groups one after the other, the
// window wait (under Xvfb, and without a display), and the emptying of its folder. Plus the
// command-line rules it links from the core.
#include "platform/core/commandline.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using hb::core::resolveCommandLine;
using hb::core::splitCommandLine;

const QString kRunner = QStringLiteral(HB_STUBRUN_PATH);
const QString kWindowHelper = QStringLiteral(HB_XWINDOW_PATH);

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions mode = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
    f.close();
    if (mode)
        f.setPermissions(mode);
}

const QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                       QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                       QFile::ExeOther;

// A shell script the groups start. Scripts run directly (no shell is put in front by the runner).
void writeScript(const QString &path, const QByteArray &body)
{
    writeFile(path, "#!/bin/sh\n" + body, kExecutable);
}

QStringList entriesBelow(const QString &folder)
{
    QStringList names;
    QDir dir(folder);
    for (const QFileInfo &fi : dir.entryInfoList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        names << fi.fileName();
    return names;
}

// A runner's folder: a copy of hbstubrun and, when given, the control file.
class StubFolder
{
public:
    StubFolder()
    {
        m_path = m_dir.path() + QStringLiteral("/unpacked/");
        QDir().mkpath(m_path);
        QFile::copy(kRunner, runner());
        QFile(runner()).setPermissions(kExecutable);
    }
    QString path() const { return m_path; }
    QString runner() const { return m_path + QStringLiteral("hbstubrun"); }
    QString outside(const QString &name) const { return m_dir.path() + u'/' + name; }
    QString root() const { return m_dir.path() + u'/'; }
    void control(const QByteArray &text)
    {
        writeFile(m_path + QStringLiteral("hbstubrun.txt"), text);
    }

    // Runs the runner (through prefix, e.g. setpriv) and returns its exit code; -1 when it did
    // not end within the time-out.
    int run(const QProcessEnvironment &env = environmentWithoutDisplay(),
            const QStringList &prefix = {}, int timeoutMs = 120000)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_dir.path()); // not the runner's folder: it must find its own
        const QStringList command = prefix + QStringList{runner()};
        p.start(command.first(), command.mid(1));
        if (!p.waitForStarted() || !p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        m_stdout = p.readAllStandardOutput() + p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }
    QByteArray output() const { return m_stdout; }

    static QProcessEnvironment environmentWithoutDisplay()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    QByteArray m_stdout;
};

TEST(StubRunCommandLine, SplitsByTheWindowsRules)
{
    struct Case
    {
        const char *line;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {"  a  b\tc ", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"a\\\\\"b c\"", {"a\\b c"}},
        {"a\\\"b", {"a\"b"}},
        {"a\\\\b", {"a\\\\b"}},
        {"\"open", {"open"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(splitCommandLine(c.line), c.args) << c.line;
}

TEST(StubRunCommandLine, ProgramPathsWithBlanksUseThePrefixRule)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    writeScript(dir.path() + QStringLiteral("/my setup/run me.sh"), "exit 0\n");
    writeScript(dir.path() + QStringLiteral("/tool"), "exit 0\n");
    writeFile(dir.path() + QStringLiteral("/plain.txt"), "not a program");
    std::string program;
    std::vector<std::string> args;

    ASSERT_TRUE(resolveCommandLine("my setup/run me.sh -a \"b c\"", folder, &program, &args));
    EXPECT_EQ(program, folder + "my setup/run me.sh");
    EXPECT_EQ(args, (std::vector<std::string>{"-a", "b c"}));

    ASSERT_TRUE(resolveCommandLine("tool x ", folder, &program, &args));
    EXPECT_EQ(program, folder + "tool");
    EXPECT_EQ(args, std::vector<std::string>{"x"});

    ASSERT_TRUE(resolveCommandLine("\"my setup/run me.sh\" z", folder, &program, &args));
    EXPECT_EQ(program, folder + "my setup/run me.sh");
    EXPECT_EQ(args, std::vector<std::string>{"z"});

    ASSERT_TRUE(resolveCommandLine("/bin/sh -c true", folder, &program, &args));
    EXPECT_EQ(program, "/bin/sh");

    // Never through PATH, never a file that is not a program.
    EXPECT_FALSE(resolveCommandLine("sh -c true", folder, &program, &args));
    EXPECT_FALSE(resolveCommandLine("plain.txt ", folder, &program, &args));
    EXPECT_FALSE(resolveCommandLine(" ", folder, &program, &args));
}

TEST(StubRun, OnlyDeleteMeEmptiesTheFolder)
{
    StubFolder f;
    f.control("DeleteMe\r\n");
    writeFile(f.path() + QStringLiteral("setup.bin"), "x");
    writeFile(f.path() + QStringLiteral(".hidden"), "x");
    writeFile(f.path() + QStringLiteral("readonly.txt"), "x", QFile::ReadOwner);
    writeFile(f.path() + QStringLiteral("sub/deeper/file.txt"), "x");
    writeFile(f.path() + QStringLiteral("sub/.dot/x"), "x");
    EXPECT_EQ(f.run(), 0);
    EXPECT_EQ(entriesBelow(f.path()), QStringList{QStringLiteral("hbstubrun")});
    EXPECT_TRUE(f.output().isEmpty());
}

TEST(StubRun, TheMarkerMustBeExact)
{
    struct Case
    {
        QByteArray control;
        bool deletes;
    } cases[] = {
        {"DeleteMe\r\n", true},   {"DeleteMe\n", true},    {"DeleteMe", true},
        {"deleteme\r\n", false},  {"DELETEME\r\n", false}, {"DeleteMe \r\n", false},
        {" DeleteMe\r\n", false}, {"\r\n", false},         {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control.toStdString());
        StubFolder f;
        f.control(c.control);
        writeFile(f.path() + QStringLiteral("payload.txt"), "x");
        EXPECT_EQ(f.run(), 0);
        EXPECT_EQ(QFile::exists(f.path() + QStringLiteral("payload.txt")), !c.deletes);
        EXPECT_EQ(QFile::exists(f.path() + QStringLiteral("hbstubrun.txt")), !c.deletes);
        EXPECT_TRUE(QFile::exists(f.runner()));
    }
}

TEST(StubRun, WithoutAControlFileNothingHappens)
{
    StubFolder f;
    writeFile(f.path() + QStringLiteral("payload.txt"), "x");
    EXPECT_EQ(f.run(), 0);
    EXPECT_EQ(entriesBelow(f.path()),
              (QStringList{QStringLiteral("hbstubrun"), QStringLiteral("payload.txt")}));
}

// Groups run one after the other, each in the runner's folder with the program's parameters;
// the program path is relative to the runner's folder and may hold blanks.
TEST(StubRun, GroupsRunOneAfterTheOther)
{
    StubFolder f;
    const QString log = f.outside(QStringLiteral("log.txt"));
    writeScript(f.path() + QStringLiteral("my tools/step.sh"),
                "echo \"start $1 $(pwd) $#\" >> \"$2\"\nsleep 1\necho \"end $1\" >> \"$2\"\n");
    const QByteArray quotedLog = '"' + log.toUtf8() + '"';
    f.control("no deletion\r\n"
              "\r\nmy tools/step.sh\r\n1 " +
              quotedLog +
              "\r\n"
              "\r\nmy tools/step.sh\r\n2 " +
              quotedLog +
              "\r\n"
              "\r\nmissing-program\r\n\r\n" // cannot start: the runner goes on
              "\r\nmy tools/step.sh\r\n3 " +
              quotedLog); // the file ends inside the group
    EXPECT_EQ(f.run(), 0);
    const QString folder = QFileInfo(f.path()).canonicalFilePath();
    EXPECT_EQ(QString::fromUtf8(readAll(log)),
              QStringLiteral("start 1 %1 2\nend 1\nstart 2 %1 2\nend 2\nstart 3 %1 2\nend 3\n")
                  .arg(folder));
    EXPECT_TRUE(QFile::exists(f.path() + QStringLiteral("my tools/step.sh")));
}

// Without an X display no window exists: a class line for a program that never opens one ends
// when the program ends, and a program that cannot start does not hold the runner either.
TEST(StubRun, ClassLineWithoutADisplayEndsWithTheProgram)
{
    StubFolder f;
    const QString log = f.outside(QStringLiteral("log.txt"));
    writeScript(f.path() + QStringLiteral("nowindow.sh"), "echo ran >> \"$1\"\n");
    f.control("DeleteMe\r\nInstallShield_Win\r\nnowindow.sh\r\n\"" + log.toUtf8() +
              "\"\r\nInstallShield_Win\r\nno-such-program\r\n\r\n");
    EXPECT_EQ(f.run(), 0); // -1 would mean it never ended
    EXPECT_EQ(readAll(log), "ran\n");
    EXPECT_EQ(entriesBelow(f.path()), QStringList{QStringLiteral("hbstubrun")});
}

// A link inside the folder is removed as a link; what it points to stays.
TEST(StubRun, LinksAreRemovedNotFollowed)
{
    StubFolder f;
    writeFile(f.outside(QStringLiteral("keep/inner.txt")), "keep");
    writeFile(f.outside(QStringLiteral("keep.txt")), "keep");
    ASSERT_EQ(::symlink(QFile::encodeName(f.outside(QStringLiteral("keep"))).constData(),
                        QFile::encodeName(f.path() + QStringLiteral("dirlink")).constData()),
              0);
    ASSERT_TRUE(QDir().mkpath(f.path() + QStringLiteral("sub")));
    ASSERT_EQ(::symlink(QFile::encodeName(f.outside(QStringLiteral("keep.txt"))).constData(),
                        QFile::encodeName(f.path() + QStringLiteral("sub/filelink")).constData()),
              0);
    ASSERT_EQ(::symlink("/nonexistent",
                        QFile::encodeName(f.path() + QStringLiteral("dangling")).constData()),
              0);
    f.control("DeleteMe\r\n");
    EXPECT_EQ(f.run(), 0);
    EXPECT_EQ(entriesBelow(f.path()), QStringList{QStringLiteral("hbstubrun")});
    EXPECT_EQ(readAll(f.outside(QStringLiteral("keep/inner.txt"))), "keep");
    EXPECT_EQ(readAll(f.outside(QStringLiteral("keep.txt"))), "keep");
}

// Read-only files and folders are emptied and removed by the runner's own user. Root ignores
// file modes, so as root the runner is run as nobody.
TEST(StubRun, ReadOnlyFilesAndFoldersAreDeleted)
{
    StubFolder f;
    f.control("DeleteMe\r\n");
    writeFile(f.path() + QStringLiteral("ro.txt"), "x", QFile::ReadOwner);
    writeFile(f.path() + QStringLiteral("rosub/inner/ro.txt"), "x", QFile::ReadOwner);
    writeFile(f.path() + QStringLiteral("locked/file.txt"), "x");
    QStringList prefix;
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            GTEST_SKIP() << "running as root and setpriv is missing: cannot drop privileges";
        prefix = {setpriv, QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                  QStringLiteral("--clear-groups")};
        // The folder becomes nobody's; its parent must be one nobody can enter.
        const QString top = f.root();
        if (QProcess::execute(QStringLiteral("chown"),
                              {QStringLiteral("-R"), QStringLiteral("65534:65534"), top}) != 0 ||
            QProcess::execute(prefix.first(),
                              prefix.mid(1) +
                                  QStringList{QStringLiteral("/bin/test"), QStringLiteral("-r"),
                                              f.path() + QStringLiteral("hbstubrun.txt")}) != 0)
            GTEST_SKIP() << "running as root and nobody (65534) cannot reach the test folder";
    }
    // Modes set after the files were made: read-only and without search permission.
    ::chmod(QFile::encodeName(f.path() + QStringLiteral("rosub/inner")).constData(), 0555);
    ::chmod(QFile::encodeName(f.path() + QStringLiteral("rosub")).constData(), 0555);
    ::chmod(QFile::encodeName(f.path() + QStringLiteral("locked")).constData(), 0000);
    EXPECT_EQ(f.run(StubFolder::environmentWithoutDisplay(), prefix), 0);
    EXPECT_EQ(entriesBelow(f.path()), QStringList{QStringLiteral("hbstubrun")});
    EXPECT_TRUE(QFileInfo(f.path()).isDir());
}

// Under an X server of the test's own: the runner follows the window, not the process.
class StubRunWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            GTEST_SKIP() << "Xvfb is not installed";
        // -displayfd 1: the server picks a free display and writes its number on stdout.
        m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"),
                              QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                              QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("640x480x24")});
        QByteArray number;
        if (m_server.waitForStarted()) {
            while (!number.contains('\n') && m_server.waitForReadyRead(30000))
                number += m_server.readAllStandardOutput();
        }
        number = number.trimmed();
        if (number.isEmpty())
            GTEST_SKIP() << "Xvfb did not start";
        m_env = StubFolder::environmentWithoutDisplay();
        m_env.insert(QStringLiteral("DISPLAY"), u':' + QString::fromLatin1(number));
    }

    void TearDown() override
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            m_server.waitForFinished();
        }
    }

    // Group 1 starts launch.sh, which starts the window helper and ends at once; group 2 writes
    // "group2" into the log. The helper keeps running after its window closed until it sees
    // "group2", so the log shows whether the runner went on when the window went or when the
    // process ended.
    void runWindowCase(const QByteArray &mode, const QByteArray &windowClass,
                       const QByteArray &delay = "0")
    {
        StubFolder f;
        const QByteArray log = f.outside(QStringLiteral("log.txt")).toUtf8();
        writeScript(f.path() + QStringLiteral("launch.sh"),
                    "(sleep " + delay + "; exec \"" + kWindowHelper.toUtf8() +
                        "\" \"$1\" \"$2\" \"$3\") &\nexit 0\n");
        writeScript(f.path() + QStringLiteral("append.sh"), "echo \"$1\" >> \"$2\"\n");
        f.control("DeleteMe\r\n" + windowClass + "\r\nlaunch.sh\r\nHbStubTest \"" + log + "\" " +
                  mode + "\r\n\r\nappend.sh\r\ngroup2 \"" + log + "\"\r\n");
        EXPECT_EQ(f.run(m_env), 0);
        // The helper ends on its own once it has seen "group2".
        for (int i = 0; i < 100 && !readAll(QString::fromUtf8(log)).contains("exit"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(readAll(QString::fromUtf8(log)), "open\nclosed\ngroup2\nexit\n");
        EXPECT_EQ(entriesBelow(f.path()), QStringList{QStringLiteral("hbstubrun")});
    }

    QProcess m_server;
    QProcessEnvironment m_env;
};

TEST_F(StubRunWindows, TopLevelWindowOfTheClass)
{
    runWindowCase("plain", "HbStubTest");
}

TEST_F(StubRunWindows, WindowInsideAFrame)
{
    runWindowCase("frame", "HbStubTest");
}

TEST_F(StubRunWindows, WindowListedByTheWindowManager)
{
    runWindowCase("netlist", "HbStubTest");
}

TEST_F(StubRunWindows, InstanceNameCountsToo)
{
    runWindowCase("plain", "hbtest");
}

// The window comes from a process the setup started, seconds after the setup itself ended: the
// runner keeps looking while a process the setup started lives.
TEST_F(StubRunWindows, WindowOfALaterProcess)
{
    runWindowCase("plain", "HbStubTest", "3");
}

// A class that never appears: the wait ends when the started program and what it started ended.
TEST_F(StubRunWindows, ClassThatNeverAppears)
{
    StubFolder f;
    const QString log = f.outside(QStringLiteral("log.txt"));
    writeScript(f.path() + QStringLiteral("quick.sh"), "echo ran >> \"$1\"\n");
    f.control("\r\nNoSuchClass\r\nquick.sh\r\n\"" + log.toUtf8() + "\"\r\n");
    EXPECT_EQ(f.run(m_env), 0);
    EXPECT_EQ(readAll(log), "ran\n");
}

} // namespace
