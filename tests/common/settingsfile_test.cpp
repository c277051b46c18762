// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/settingsfile.h"

#include "platform/messagebox.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace hb::common;

namespace {

// Each test gets its own temporary folder. write() always replaces s.hbs, so each call discards
// what the previous call left there.
class SettingsFiles : public ::testing::Test
{
protected:
    // EXPECT_TRUE is used because ASSERT_* macros cannot be used in a function that returns a
    // value. A failed open is recorded, and the path is still returned.
    QString write(const QByteArray &data)
    {
        const QString path = dir.filePath(QStringLiteral("s.hbs"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
        return path;
    }
    // A file that cannot be opened reads as an empty array.
    QByteArray contents(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

// The text is one CRLF-ended line per field, sixteen in all, in this order: action, factor,
// priority, password, store suffixes, eight flags, prepare media, two erase flags, log file. Flags
// are written as TRUE or FALSE, and an empty text as an empty line.
const QByteArray kDefaultCompression = "4\r\n5\r\n3\r\n\r\n.ZIP;.CAB\r\nFALSE\r\nTRUE\r\nTRUE\r\n"
                                       "FALSE\r\nFALSE\r\nFALSE\r\nTRUE\r\n0\r\nTRUE\r\nTRUE\r\n\r\n";
// Nine lines: action, overwrite, overwrite read-only, priority, password, preserve folders, dosify
// names, folder suffix, log file.
const QByteArray kDefaultDecompression = "1\r\n2\r\nTRUE\r\n3\r\n\r\nTRUE\r\nFALSE\r\n$\r\n\r\n";

} // namespace

TEST_F(SettingsFiles, DefaultsAndTheStudiosFixedContentsAreWrittenLineByLine)
{
    const QString path = dir.filePath(QStringLiteral("new.hbs"));
    ASSERT_TRUE(writeCompressionSettings(path, CompressionSettings{}));
    EXPECT_EQ(contents(path), kDefaultCompression);
    ASSERT_TRUE(writeDecompressionSettings(path, DecompressionSettings{}));
    EXPECT_EQ(contents(path), kDefaultDecompression);

    // forViewEdit differs from the defaults in four lines. The factor goes from 5 to 9, the
    // password is the argument, the store suffixes are empty, and store folders becomes TRUE.
    ASSERT_TRUE(writeCompressionSettings(path, CompressionSettings::forViewEdit(QStringLiteral("pw"))));
    EXPECT_EQ(contents(path), QByteArray("4\r\n9\r\n3\r\npw\r\n\r\nTRUE\r\nTRUE\r\nTRUE\r\nFALSE\r\n"
                                         "FALSE\r\nFALSE\r\nTRUE\r\n0\r\nTRUE\r\nTRUE\r\n\r\n"));
    // forViewOrInstall with an empty argument changes only the overwrite line, from 2 to 3.
    ASSERT_TRUE(writeDecompressionSettings(path, DecompressionSettings::forViewOrInstall({})));
    EXPECT_EQ(contents(path), QByteArray("1\r\n3\r\nTRUE\r\n3\r\n\r\nTRUE\r\nFALSE\r\n$\r\n\r\n"));
}

TEST_F(SettingsFiles, RoundTripsEveryField)
{
    CompressionSettings c;
    // Every field is set away from its default, so an unread or misplaced line would show. The
    // all-blank password and the non-ASCII suffix check that texts keep blanks and characters
    // through a write and a read.
    c.action = 1; c.compressionFactor = 9; c.priority = 6; c.password = QStringLiteral("  ");
    c.storeSuffixes = QString::fromUtf8(".ZIP;.J\xc3\x96G"); c.storeFolders = true;
    c.relativeOnly = false; c.growExisting = false; c.dosifyNames = true; c.deleteOriginals = true;
    c.spanMedia = true; c.improveDecompressionSpeed = false; c.prepareMedia = 2;
    c.eraseSubfolders = false; c.eraseSystemHidden = false; c.logFile = QStringLiteral("/tmp/a log.txt");
    const QString path = dir.filePath(QStringLiteral("c.hbs"));
    ASSERT_TRUE(writeCompressionSettings(path, c));
    CompressionSettings back;
    ASSERT_TRUE(readCompressionSettings(path, &back));
    EXPECT_EQ(back, c);

    // The same path is reused, so the decompression reader must get back exactly what the
    // decompression writer left there.
    DecompressionSettings d;
    d.action = 3; d.overwrite = 1; d.overwriteReadOnly = false; d.priority = 0;
    d.password = QStringLiteral("p w"); d.preserveFolders = false; d.dosifyNames = true;
    d.folderSuffix.clear(); d.logFile = QStringLiteral("log");
    ASSERT_TRUE(writeDecompressionSettings(path, d));
    DecompressionSettings dback;
    ASSERT_TRUE(readDecompressionSettings(path, &dback));
    EXPECT_EQ(dback, d);
    EXPECT_TRUE(dback.unzipIntoNewFolders()); // an empty suffix still means new folders
}

// How the readers take what people and older programs leave in these files.
TEST_F(SettingsFiles, ReadingRules)
{
    // Each case writes its text to s.hbs, reads it as decompression settings, then runs its own
    // checks on the result.
    struct Case
    {
        const char *name;
        QByteArray data;
        std::function<void(const DecompressionSettings &)> check;
    };
    const Case cases[] = {
        {"only exact TRUE is true",
         "1\r\n2\r\ntrue\r\n3\r\n\r\n TRUE\r\nTRUE \r\n$\r\n\r\n",
         [](const DecompressionSettings &s) {
             EXPECT_FALSE(s.overwriteReadOnly);
             EXPECT_FALSE(s.preserveFolders);
             EXPECT_FALSE(s.dosifyNames);
         }},
        {"LF line ends read too", "3\n1\nTRUE\n5\nsecret\nTRUE\nTRUE\n_x\nlog\n",
         [](const DecompressionSettings &s) {
             EXPECT_EQ(s.action, 3);
             EXPECT_EQ(s.priority, 5);
             EXPECT_EQ(s.password, QStringLiteral("secret"));
             EXPECT_TRUE(s.dosifyNames);
             EXPECT_EQ(s.folderSuffix, QStringLiteral("_x"));
             EXPECT_EQ(s.logFile, QStringLiteral("log"));
         }},
        {"rest of an integer line is discarded, blanks skipped",
         "  2 apples\r\n\t3\t\r\nTRUE\r\n-1 x\r\n pw \r\n", [](const DecompressionSettings &s) {
             EXPECT_EQ(s.action, 2);
             EXPECT_EQ(s.overwrite, 3);
             EXPECT_EQ(s.priority, -1);
             EXPECT_EQ(s.password, QStringLiteral(" pw ")); // a text keeps its blanks
         }},
        {"missing lines read as 0, false and empty", "1\r\n2\r\n",
         [](const DecompressionSettings &s) {
             EXPECT_EQ(s.action, 1);
             EXPECT_EQ(s.overwrite, 2);
             EXPECT_FALSE(s.overwriteReadOnly);
             EXPECT_EQ(s.priority, 0);
             EXPECT_EQ(s.password, QString());
             EXPECT_EQ(s.folderSuffix, QString()); // an empty suffix: the feature is on
         }},
        {"an empty file", "", [](const DecompressionSettings &s) {
             EXPECT_EQ(s.action, 0);
             EXPECT_EQ(s.folderSuffix, QString());
         }},
        {"no line end after the last line", "1\r\n3\r\nTRUE\r\n4\r\npw\r\nTRUE\r\nFALSE\r\n$\r\n/l.txt",
         [](const DecompressionSettings &s) {
             EXPECT_EQ(s.logFile, QStringLiteral("/l.txt"));
             EXPECT_FALSE(s.unzipIntoNewFolders());
         }},
        {"extra lines are ignored", kDefaultDecompression + "extra\r\nmore\r\n",
         [](const DecompressionSettings &s) { EXPECT_EQ(s, DecompressionSettings{}); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DecompressionSettings s;
        SettingsError error;
        // ASSERT_TRUE ends the whole test at the first case that fails to read. Later cases are
        // not run.
        ASSERT_TRUE(readDecompressionSettings(write(c.data), &s, &error));
        EXPECT_TRUE(error.ok());
        c.check(s);
    }
}

TEST_F(SettingsFiles, AnEmptyIntegerLineShiftsTheFollowingLines)
{
    // Line 1 is empty: the action comes from line 2, the overwrite choice from line 3, and so on.
    CompressionSettings s;
    // While looking for the action's digits, the integer reader skips the empty first line. Each
    // later field then takes the line after its own, so the "3" meant for the factor becomes the
    // action.
    ASSERT_TRUE(readCompressionSettings(write("\r\n3\r\n7\r\n2\r\npw\r\n.ZIP\r\nTRUE\r\n"), &s));
    EXPECT_EQ(s.action, 3);
    EXPECT_EQ(s.compressionFactor, 7);
    EXPECT_EQ(s.priority, 2);
    EXPECT_EQ(s.password, QStringLiteral("pw"));
    EXPECT_EQ(s.storeSuffixes, QStringLiteral(".ZIP"));
    EXPECT_TRUE(s.storeFolders);
    EXPECT_FALSE(s.relativeOnly); // the file ran out
    EXPECT_EQ(s.prepareMedia, 0);
}

TEST_F(SettingsFiles, InputErrorsStopTheReaderAndKeepWhatCameBefore)
{
    struct Case
    {
        QByteArray data;
        int line;
    };
    const Case cases[] = {
        {"x\r\n", 1},
        {"4\r\n5x\r\n", 2},
        {"4\r\n5\r\n3\r\npw\r\n\r\nTRUE\r\nTRUE\r\nTRUE\r\nFALSE\r\nFALSE\r\nFALSE\r\nTRUE\r\nnone\r\n", 13},
        {"99999999999\r\n", 1},                        // out of range
        {"4\r\n\r\n\r\nTRUE\r\n", 4},                   // blank lines skipped, then not a number
        {"1234567890123456789012345678901234567890\r\n", 1}, // 32 digits read: out of range
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data.constData());
        CompressionSettings s; // an editor passes its defaults
        SettingsError error;
        // The read returns false, and error.line counts lines from one.
        EXPECT_FALSE(readCompressionSettings(write(c.data), &s, &error));
        EXPECT_EQ(error.kind, SettingsError::InvalidNumber);
        EXPECT_EQ(error.line, c.line);
        EXPECT_TRUE(error.text().startsWith(QStringLiteral("Invalid numeric input in \"")));
    }
    // Only the first 32 characters of a token are read: 32 zeros make 0, the rest of the line goes.
    CompressionSettings zeros;
    ASSERT_TRUE(readCompressionSettings(write("000000000000000000000000000000000007\r\n"), &zeros));
    EXPECT_EQ(zeros.action, 0);

    // Values before the error are read; the rest keep their defaults.
    CompressionSettings s;
    SettingsError error;
    readCompressionSettings(write("1\r\n9\r\n6\r\npw\r\n\r\nTRUE\r\nFALSE\r\nFALSE\r\nTRUE\r\nTRUE\r\n"
                                  "TRUE\r\nFALSE\r\nbad\r\nFALSE\r\nFALSE\r\nlog\r\n"),
                            &s, &error);
    EXPECT_EQ(s.action, 1);
    EXPECT_TRUE(s.spanMedia);
    EXPECT_FALSE(s.improveDecompressionSpeed);
    EXPECT_TRUE(s.eraseSubfolders);      // default kept
    EXPECT_EQ(s.logFile, QString());     // default kept
}

TEST_F(SettingsFiles, AFileThatCannotBeOpenedIsShownInTheStandardErrorBox)
{
    CompressionSettings s;
    SettingsError error;
    const QString missing = dir.filePath(QStringLiteral("missing.hbs"));
    EXPECT_FALSE(readCompressionSettings(missing, &s, &error));
    EXPECT_EQ(error.kind, SettingsError::CannotOpen);
    // systemError holds the errno value from the failed open.
    EXPECT_EQ(error.systemError, ENOENT);

    hb::platform::MessageBoxRequest shown;
    // The capturing handler records the request and returns a default answer. The previous handler
    // is put back right after the call, so later tests see the original.
    auto previous = hb::platform::setMessageBoxHandler([&](const hb::platform::MessageBoxRequest &r) {
        shown = r;
        return hb::platform::MessageBoxAnswer{};
    });
    showSettingsError(QStringLiteral("Orvanta Zip"), error);
    hb::platform::setMessageBoxHandler(previous);
    EXPECT_EQ(shown.caption, QStringLiteral("Orvanta Zip"));
    EXPECT_EQ(shown.icon, hb::platform::MsgIcon::Error);
    // The text is the quoted path, then the system's description of the error, ending with a
    // period.
    EXPECT_EQ(shown.text, QStringLiteral("Cannot open \"") + missing +
                              QStringLiteral("\". No such file or directory."));
}

TEST_F(SettingsFiles, WritesKeepEveryLineTheModeAndLinks)
{
    // Hand-made extra lines go at the next save; a text with a line break cannot shift the layout.
    const QString path = write(kDefaultCompression + "extra\r\n");
    ::chmod(QFile::encodeName(path).constData(), 0600);
    // The file has mode 0600 and a symlink points to it. Writing through the link must replace the
    // target's contents and leave the link a link.
    const QString link = dir.filePath(QStringLiteral("link.hbs"));
    ASSERT_TRUE(QFile::link(path, link));
    CompressionSettings s;
    s.password = QStringLiteral("two\r\nlines");
    ASSERT_TRUE(writeCompressionSettings(link, s));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // The extra hand-made line is gone, and the CR and LF inside the password were dropped. The
    // file therefore still has exactly sixteen lines.
    EXPECT_EQ(contents(path).count("\r\n"), 16);
    EXPECT_TRUE(contents(path).contains("\r\ntwolines\r\n"));
    // The target keeps the 0600 mode it had before the save.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    SettingsError error;
    // The parent folder does not exist, so the write fails and reports CannotWrite.
    EXPECT_FALSE(writeDecompressionSettings(dir.filePath(QStringLiteral("no/folder.hbs")),
                                            DecompressionSettings{}, &error));
    EXPECT_EQ(error.kind, SettingsError::CannotWrite);
}
