// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process.h"

#include "platform/filenames.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace hb::platform;

namespace {

const QString kHelper = QStringLiteral(HB_TESTHELPER);

QStringList list(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *i : items)
        out.append(QString::fromUtf8(i));
    return out;
}

} // namespace

TEST(CommandLine, SplitsByTheWindowsRules)
{
    struct Case
    {
        const char *line;
        QStringList expected;
    };
    const Case cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b  c", list({"a", "b", "c"})},
        {"\"/opt/My Tools/hbpacker\" kavel \"/tmp/hbs1F.tmp\"",
         list({"/opt/My Tools/hbpacker", "kavel", "/tmp/hbs1F.tmp"})},
        {"a\"b c\"d", list({"ab cd"})},                // quotes toggle inside an argument
        {"\"\" x \"\"", list({"", "x", ""})},          // empty arguments
        {"x \"unterminated arg", list({"x", "unterminated arg"})}, // missing closing quote
        {"x \"", list({"x", ""})},
        {"a\\\\b", list({"a\\\\b"})},                  // backslashes not before a quote are literal
        {"\"a\\\"b\"", list({"a\"b"})},                // 2n+1 backslashes: literal quote
        {"\"a\\\\\" b", list({"a\\", "b"})},           // 2n backslashes: n, and the quote toggles
        {"a\\\\\\\"b", list({"a\\\"b"})},              // 3 backslashes + quote
        {"\tlead\ttab\t", list({"lead", "tab"})},
        {"$ \"/z/a.zip\" \"/f/x y\"", list({"$", "/z/a.zip", "/f/x y"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(splitCommandLine(QString::fromUtf8(c.line)), c.expected);
    }
}

TEST(CommandLine, QuotingRoundTrips)
{
    const QStringList args = list({"plain", "with blank", "", "quote\"in", "trail\\", "tr ail\\",
                                   "a\\\\\"b", "\t", "ünïcødé"});
    EXPECT_EQ(splitCommandLine(joinCommandLine(args)), args);
}

TEST(CommandLine, NamesThatAreNotUtf8KeepTheirBytes)
{
    // Names carry bytes that are not UTF-8 as escaped characters (platform/filenames.h); quoting,
    // joining and splitting keep them.
    const QStringList args{fileNameFromBytes("/d/\xff\xfe q\"x.zip"), fileNameFromBytes("\x80"),
                           QStringLiteral("plain")};
    for (const QString &a : args)
        EXPECT_EQ(splitCommandLine(quoteArgument(a)), QStringList{a});
    const QStringList back = splitCommandLine(joinCommandLine(args));
    ASSERT_EQ(back.size(), args.size());
    EXPECT_EQ(fileNameBytes(back[0]), QByteArray("/d/\xff\xfe q\"x.zip"));
    EXPECT_EQ(fileNameBytes(back[1]), QByteArray("\x80"));
}

TEST(Process, StartsWithoutAShellAndReportsTheExitCode)
{
    const ExitStatus status = runProgram(kHelper, list({"exit", "7"}));
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 7);

    // Arguments arrive as they are: no shell sees them.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    const StartResult started = startCommandLine(
        QLatin1Char('"') + kHelper + QStringLiteral("\" args \"$(touch ") + out +
        QStringLiteral(")\" ;rm"));
    ASSERT_TRUE(started.ok());
    EXPECT_EQ(waitForProgram(started.pid).code, 0);
    EXPECT_FALSE(QFile::exists(out));

    int error = 0;
    const ExitStatus missing = runProgram(QStringLiteral("/nonexistent/program"), {}, {}, &error);
    EXPECT_FALSE(missing.exited);
    EXPECT_EQ(error, ENOENT);
}

TEST(Process, ChildInheritsNoDescriptorAndReadsEmptyInput)
{
    QTemporaryDir dir;
    // A descriptor the parent leaves open without close-on-exec, on a file with a telling name.
    const QByteArray marker = QFile::encodeName(dir.filePath(QStringLiteral("leaked-marker")));
    const int leaked = ::open(marker.constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(leaked, 3);
    const QString fdsOut = dir.filePath(QStringLiteral("fds"));
    EXPECT_EQ(runProgram(kHelper, {QStringLiteral("fds"), fdsOut}).code, 0);
    ::close(leaked);
    QFile fds(fdsOut);
    ASSERT_TRUE(fds.open(QIODevice::ReadOnly));
    const QByteArray listing = fds.readAll();
    EXPECT_FALSE(listing.contains("leaked-marker")) << listing.constData();
    EXPECT_TRUE(listing.contains("0 -> /dev/null")) << listing.constData();

    // Standard input is /dev/null: reading it ends at once with 0 bytes.
    const QString stdinOut = dir.filePath(QStringLiteral("stdin"));
    EXPECT_EQ(runProgram(kHelper, {QStringLiteral("stdin"), stdinOut}).code, 0);
    QFile in(stdinOut);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll().trimmed(), QByteArray("0"));
}

TEST(Process, WorkingFolderAndTimedWait)
{
    QTemporaryDir dir;
    const StartResult started = startProgram(kHelper, list({"sleep", "300"}), dir.path());
    ASSERT_TRUE(started.ok());
    EXPECT_TRUE(programIsRunning(started.pid));
    ExitStatus status;
    EXPECT_FALSE(waitForProgram(started.pid, 10, &status));
    EXPECT_TRUE(waitForProgram(started.pid, 20000, &status));
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);

    // A relative program path is taken from the working folder.
    QFile::copy(kHelper, dir.filePath(QStringLiteral("helper copy")));
    QFile::setPermissions(dir.filePath(QStringLiteral("helper copy")),
                          QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
    EXPECT_EQ(runProgram(QStringLiteral("helper copy"), list({"exit", "3"}), dir.path()).code, 3);

    EXPECT_TRUE(startDetached(kHelper, list({"exit", "0"})));
}

TEST(Process, UnquotedProgramPathsTryPrefixesFromTheLongest)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("My Setup"));
    const QString prog = dir.filePath(QStringLiteral("My Setup/setup"));
    ASSERT_TRUE(QFile::copy(kHelper, prog));
    QFile::setPermissions(prog, QFile::ReadOwner | QFile::ExeOwner);
    // "My" exists as nothing, "My Setup/setup" is the program.
    QString program;
    QStringList arguments;
    ASSERT_TRUE(resolveUnquotedProgram(QStringLiteral("My Setup/setup -a \"b c\""), dir.path(),
                                       &program, &arguments));
    EXPECT_EQ(program, prog);
    EXPECT_EQ(arguments, list({"-a", "b c"}));

    // A program planted at a shorter prefix never runs in its place.
    const QString shortProg = dir.filePath(QStringLiteral("My"));
    ASSERT_TRUE(QFile::copy(kHelper, shortProg));
    QFile::setPermissions(shortProg, QFile::ReadOwner | QFile::ExeOwner);
    ASSERT_TRUE(resolveUnquotedProgram(QStringLiteral("My Setup/setup -x"), dir.path(), &program,
                                       &arguments));
    EXPECT_EQ(program, prog);
    EXPECT_EQ(arguments, list({"-x"}));
    // It runs when the longer path names nothing.
    ASSERT_TRUE(
        resolveUnquotedProgram(QStringLiteral("My Apps/setup"), dir.path(), &program, &arguments));
    EXPECT_EQ(program, shortProg);
    EXPECT_EQ(arguments, list({"Apps/setup"}));

    // Never through PATH: a bare "sh" is not found in the folder.
    EXPECT_FALSE(resolveUnquotedProgram(QStringLiteral("sh -c true"), dir.path(), &program,
                                        &arguments));
}
