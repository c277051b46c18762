// SPDX-License-Identifier: GPL-3.0-or-later
// File names carried as bytes: the lossless decoding, and opening only regular files without
// waiting for a FIFO.
#include "platform/filenames.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace hb::platform;

// Valid UTF-8 decodes to ordinary characters; anything else is carried as escaped bytes; every
// case must come back to exactly its bytes.
TEST(FileNames, DecodingTable)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
        bool escaped;
    } cases[] = {
        {"ascii", "plain.zip", false},
        {"utf-8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.zip", false},
        {"latin-1 byte", "caf\xe9.zip", true},
        {"lone continuation", "a\x80z", true},
        {"overlong slash", "a\xc0\xafz", true},
        {"encoded surrogate", "\xed\xa0\x80", true},
        {"above U+10FFFF", "\xf4\x90\x80\x80", true},
        {"cut sequence at the end", "name\xe2\x82", true},
        {"colon and line break are ordinary", "10:00\nlog", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = fileNameFromBytes(c.bytes);
        EXPECT_EQ(fileNameBytes(name), c.bytes);
        // Escaping marks exactly the invalid inputs, such as an overlong form, a surrogate, a
        // value above U+10FFFF or a sequence cut short.
        EXPECT_EQ(hasEscapedBytes(name), c.escaped);
        if (!c.escaped) {
            // Valid UTF-8 is what Qt itself makes of it, both ways.
            EXPECT_EQ(name, QFile::decodeName(c.bytes));
            EXPECT_EQ(QFile::encodeName(name), c.bytes);
        }
    }
}

TEST(FileNames, RandomBytesRoundTrip)
{
    // A fixed seed makes every run try the same 2000 names.
    std::mt19937 random(13);
    for (int round = 0; round < 2000; ++round) {
        // Lengths run from 0 to 23 bytes.
        QByteArray bytes(int(random() % 24), '\0');
        // random() % 255 + 1 gives values 1 to 255, so every nonzero byte can occur.
        for (char &b : bytes)
            b = char(random() % 255 + 1); // names never hold a zero byte
        // On failure the input is printed as hex, since it may not be printable.
        ASSERT_EQ(fileNameBytes(fileNameFromBytes(bytes)), bytes) << bytes.toHex().constData();
    }
}

TEST(FileNames, AnEscapedNameReachesItsFile)
{
    QTemporaryDir dir;
    // 0xE9 on its own is not valid UTF-8, so the file name on disk is raw bytes.
    const QByteArray bytes = QFile::encodeName(dir.path()) + "/caf\xe9.zip";
    const int fd = ::open(bytes.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "data", 4), 4);
    ::close(fd);
    const QString path = fileNameFromBytes(bytes);
    // Qt's own name encoding cannot produce that byte.
    EXPECT_FALSE(QFile::exists(path));          // Qt cannot reach it ...
    const FileStatus status = fileStatus(path); // ... the bytes can
    EXPECT_TRUE(status.exists && status.regular);
    EXPECT_EQ(status.size, 4);
    int error = 0;
    // Opening by the decoded name reaches the same file through its bytes.
    const int opened = openRegularFile(path, &error);
    EXPECT_GE(opened, 0) << error;
    ::close(opened);
}

TEST(FileNames, OnlyRegularFilesAreOpenedAndAFifoNeverWaits)
{
    QTemporaryDir dir;
    const QString fifo = dir.path() + QStringLiteral("/x.zip");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    int error = 0;
    // Opening a FIFO for reading would wait for a writer; here it must fail at once with EINVAL.
    EXPECT_EQ(openRegularFile(fifo, &error), -1); // returns at once: nobody writes to it
    EXPECT_EQ(error, EINVAL);
    EXPECT_EQ(openRegularFile(dir.path(), &error), -1);
    EXPECT_EQ(error, EISDIR);
    EXPECT_EQ(openRegularFile(dir.path() + QStringLiteral("/missing.zip"), &error), -1);
    EXPECT_EQ(error, ENOENT);
    // A FIFO exists but is not a regular file.
    EXPECT_FALSE(fileStatus(fifo).regular);
    EXPECT_TRUE(fileStatus(fifo).exists);
}

TEST(FileNames, AbsolutePathsByBytes)
{
    EXPECT_EQ(absoluteFilePath(QStringLiteral("/a/b.zip")), QStringLiteral("/a/b.zip"));
    QTemporaryDir dir;
    // The working folder is saved so it can be restored after the relative lookup.
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(QFile::encodeName(dir.path()).constData()), 0);
    const QString name = fileNameFromBytes("\xff.zip");
    // A relative name is joined to the current folder's bytes, and the raw 0xFF survives.
    EXPECT_EQ(fileNameBytes(absoluteFilePath(name)), QFile::encodeName(dir.path()) + "/\xff.zip");
    ASSERT_EQ(::chdir(old), 0);
}
