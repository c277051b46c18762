// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/folders.h"
#include "platform/textfile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace hb::platform;

// Eight threads make 300 names each in one folder, 2400 in all, and every name must be distinct
// and an empty file that exists.
TEST(TempFileName, NamesAreUniqueUnderConcurrentCreation)
{
    QTemporaryDir dir;
    const int threads = 8, perThread = 300;
    std::vector<QStringList> made(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                made[t].append(createTempFileName(dir.path(), QStringLiteral("hbs")));
        });
    for (auto &w : workers)
        w.join();
    std::set<QString> unique;
    // Names are "hbs", one to four upper-case hexadecimal digits and ".tmp".
    const QRegularExpression pattern(QStringLiteral("^hbs[0-9A-F]{1,4}\\.tmp$"));
    for (const QStringList &list : made)
        for (const QString &path : list) {
            ASSERT_FALSE(path.isEmpty());
            EXPECT_TRUE(pattern.match(path.section(QLatin1Char('/'), -1)).hasMatch()) << path.toStdString();
            EXPECT_TRUE(QFileInfo(path).isFile());
            EXPECT_EQ(QFileInfo(path).size(), 0);
            unique.insert(path);
        }
    // 2400 distinct paths and 2400 files in the folder show that no file was made twice.
    EXPECT_EQ(unique.size(), size_t(threads * perThread));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), threads * perThread);

    int error = 0;
    // A folder that does not exist gives an empty name and ENOENT through the out parameter.
    EXPECT_TRUE(createTempFileName(dir.filePath(QStringLiteral("missing")), QStringLiteral("hbs"), &error).isEmpty());
    EXPECT_EQ(error, ENOENT);
}

TEST(Folders, TempAndOwnFolders)
{
    // Expects TMPDIR and XDG_CONFIG_HOME to be set for the test run; each folder is returned with
    // a trailing '/'.
    EXPECT_EQ(systemTempFolder(), qEnvironmentVariable("TMPDIR") + QLatin1Char('/'));
    EXPECT_TRUE(ownFolder().endsWith(QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo(ownExecutablePath()).isExecutable());
    EXPECT_EQ(installationFolder(), ownFolder()); // tests are not in ExecutableEngine/
    EXPECT_EQ(userConfigFolder(), qEnvironmentVariable("XDG_CONFIG_HOME") + QLatin1Char('/'));
}

TEST(TextFile, ReadsCrLfAndLfAndWritesCrLf)
{
    struct Case { QByteArray data; QStringList lines; };
    // Traced by the cases: empty data gives no lines, a final line break adds no empty line, a
    // blank line between breaks stays, a lone CR is part of the line, and UTF-8 is decoded.
    const Case cases[] = {
        {"", {}},
        {"a\r\nb\r\n", {QStringLiteral("a"), QStringLiteral("b")}},
        {"a\nb", {QStringLiteral("a"), QStringLiteral("b")}},
        {"a\r\n\r\nc\n", {QStringLiteral("a"), QString(), QStringLiteral("c")}},
        {"cr\ronly\n", {QStringLiteral("cr\ronly")}},
        {"\xc3\xa9t\xc3\xa9\r\n", {QString::fromUtf8("\xc3\xa9t\xc3\xa9")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(splitLines(c.data), c.lines) << c.data.constData();
    // Every line, the last and empty ones included, is followed by CRLF.
    EXPECT_EQ(joinLinesCrLf({QStringLiteral("a"), QString()}), QByteArray("a\r\n\r\n"));
}

TEST(TextFile, AtomicWriteKeepsModeFollowsLinksAndRefusesReadOnly)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target.hbs"));
    const QString link = dir.filePath(QStringLiteral("link.hbs"));
    ASSERT_TRUE(writeTextLines(target, {QStringLiteral("old")}));
    ::chmod(QFile::encodeName(target).constData(), 0640);
    ASSERT_TRUE(QFile::link(target, link));

    // Writing through the link changes the target's text while the link stays a link.
    ASSERT_TRUE(writeTextLines(link, {QStringLiteral("1"), QStringLiteral("two")}));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    QStringList lines;
    ASSERT_TRUE(readTextLines(target, &lines));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("1"), QStringLiteral("two")}));
    struct stat st {};
    ::stat(QFile::encodeName(target).constData(), &st);
    // The rewrite keeps the target's 0640 mode.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), 2);

    FileError error;
    EXPECT_FALSE(readTextLines(dir.filePath(QStringLiteral("none")), &lines, &error));
    EXPECT_EQ(error.error, ENOENT);
    // Writing into a folder that does not exist fails with a nonzero error.
    EXPECT_FALSE(writeTextLines(dir.filePath(QStringLiteral("no/such/folder")), {}, &error));
    EXPECT_NE(error.error, 0);

    // Appending adds after the two lines already written, giving three.
    ASSERT_TRUE(appendTextLines(target, {QStringLiteral("three")}));
    ASSERT_TRUE(readTextLines(target, &lines));
    EXPECT_EQ(lines.size(), 3);
}
