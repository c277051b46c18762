// SPDX-License-Identifier: GPL-3.0-or-later
// The Studio's start-up files without windows: the option files, the hand-off file shared by two
// processes, and the shell's "open" verb.
#include "platform/textfile.h"
#include "studio/core/handofffile.h"
#include "studio/core/shellopen.h"
#include "studio/core/studiooptions.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <sys/wait.h>
#include <unistd.h>

using namespace hb::studio;

namespace {

// The option functions append bare file names to the folder they are given, so every folder passed
// to them ends in '/'.
QString folderOf(const QTemporaryDir &dir)
{
    return dir.path() + u'/';
}

// Writes the bytes exactly, so a test can give LF endings or trailing spaces that writeTextLines
// would not produce. A failed ASSERT here leaves only this helper, and the calling test goes on.
void writeRaw(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// An unreadable file gives "<missing>" rather than an empty array, so a missing file cannot pass a
// comparison with empty expected content.
QByteArray readRaw(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// --- Option files -------------------------------------------------------------------------------

TEST(OptionFiles, MissingFilesReadAsEmptyTextsAndFalse)
{
    QTemporaryDir dir;
    // A fresh StudioOptions is loaded from an empty folder; the default-constructed values are the
    // expected result.
    const StudioOptions loaded = [&] {
        StudioOptions o;
        o.load(folderOf(dir));
        return o;
    }();
    EXPECT_EQ(loaded.treeText, TreeTextOptions{});
    EXPECT_EQ(loaded.steps, StepSavers{});
    EXPECT_TRUE(loaded.favorites.folders.isEmpty());
    EXPECT_TRUE(loaded.favorites.namePairs.isEmpty());
}

TEST(OptionFiles, OnlyTheExactTextTrueIsTrueAndShortFilesPadWithFalse)
{
    QTemporaryDir dir;
    // LF line ends are read too; "true", "TRUE " and "1" are false.
    writeRaw(folderOf(dir) + QStringLiteral("treetext.txt"),
             "Desk\nZips\r\nFaves\r\nTRUE\r\ntrue\r\n");
    writeRaw(folderOf(dir) + QStringLiteral("savestep.txt"), "TRUE\r\nTRUE \r\n1\r\nTRUE\r\n");
    const TreeTextOptions t = readTreeText(folderOf(dir));
    EXPECT_EQ(t.desktopText, QStringLiteral("Desk"));
    EXPECT_EQ(t.drivesText, QStringLiteral("Zips"));
    EXPECT_EQ(t.networkText, QStringLiteral("Faves"));
    EXPECT_TRUE(t.noBitmap);
    EXPECT_FALSE(t.coolBars);
    EXPECT_FALSE(t.webStyle); // missing line 6
    const StepSavers s = readStepSavers(folderOf(dir));
    const bool expected[] = {true, false, false, true, false, false, false, false, false, false};
    // The message names the 1-based line of the file, so a failure points straight at the line in
    // savestep.txt.
    for (size_t i = 0; i < size_t(StepSaver::Count); ++i)
        EXPECT_EQ(s.on[i], expected[i]) << "line " << i + 1;
}

TEST(OptionFiles, WritingGivesTheFileLayoutWithCrLf)
{
    QTemporaryDir dir;
    TreeTextOptions t;
    t.desktopText = QStringLiteral("Harbel Desktop");
    t.drivesText = QString(); // an emptied field stays an empty line
    t.networkText = QStringLiteral("Zip Neighborhood");
    t.coolBars = true;
    writeTreeText(folderOf(dir), t);
    // Each field is followed by CRLF, and the three switches are written as upper-case FALSE/TRUE:
    // noBitmap and webStyle keep their default false, coolBars is TRUE.
    EXPECT_EQ(readRaw(folderOf(dir) + QStringLiteral("treetext.txt")),
              QByteArray("Harbel Desktop\r\n\r\nZip Neighborhood\r\nFALSE\r\nTRUE\r\nFALSE\r\n"));
    // A round trip gives back the same options, including the empty drives text.
    EXPECT_EQ(readTreeText(folderOf(dir)), t);

    StepSavers s;
    s.set(StepSaver::AdvancedToolbars, true);
    s.set(StepSaver::ReadFavoritesAtStart, true);
    writeStepSavers(folderOf(dir), s);
    EXPECT_EQ(readRaw(folderOf(dir) + QStringLiteral("savestep.txt")),
              QByteArray("TRUE\r\nFALSE\r\nFALSE\r\nFALSE\r\nFALSE\r\nFALSE\r\nFALSE\r\nFALSE\r\n"
                         "FALSE\r\nTRUE\r\n"));
    EXPECT_EQ(readStepSavers(folderOf(dir)), s);
}

TEST(OptionFiles, FavouriteListsAreWrittenWithTheirScanCopies)
{
    QTemporaryDir dir;
    // The first list holds the favourite folders; the second holds folder and name pairs, here one
    // folder followed by its shown name.
    const FavoriteLists lists{{QStringLiteral("/data/zips/"), QStringLiteral("/home/u/Old/")},
                              {QStringLiteral("/data/zips/"), QStringLiteral("Work")}};
    writeFavoriteLists(folderOf(dir), lists);
    EXPECT_EQ(readFavoriteLists(folderOf(dir)), lists);
    // Each list is written twice, as .txt and as .thr; the loop requires both copies to hold
    // identical bytes.
    for (const char *name : {"favedirs", "favename"})
        EXPECT_EQ(readRaw(folderOf(dir) + QLatin1String(name) + QStringLiteral(".txt")),
                  readRaw(folderOf(dir) + QLatin1String(name) + QStringLiteral(".thr")))
            << name;
}

TEST(OptionFiles, EveryWriterSaysWhatFailedAndWhy)
{
    QTemporaryDir dir;
    // The "gone/" folder is never created, so opening any file in it fails with ENOENT. The error
    // text quotes the full path of the file.
    const QString missing = folderOf(dir) + QStringLiteral("gone/");
    hb::platform::FileError e = writeTreeText(missing, {});
    EXPECT_EQ(e.error, ENOENT);
    EXPECT_EQ(e.text,
              QStringLiteral("Cannot write \"") + missing + QStringLiteral("treetext.txt\""));
    e = writeStepSavers(missing, {});
    EXPECT_EQ(e.error, ENOENT);
    EXPECT_TRUE(e.text.endsWith(QStringLiteral("savestep.txt\"")));

    // A favourite list that cannot be written stops the others: the scan's copies stay as they
    // were.
    ASSERT_TRUE(QDir().mkdir(folderOf(dir) + QStringLiteral("favename.txt")));
    // favename.txt is a directory, so that write fails with EISDIR and names that file.
    e = writeFavoriteLists(folderOf(dir), {{QStringLiteral("/z/")}, {}});
    EXPECT_EQ(e.error, EISDIR);
    EXPECT_TRUE(e.text.endsWith(QStringLiteral("favename.txt\"")));
    EXPECT_FALSE(QFileInfo::exists(folderOf(dir) + QStringLiteral("favedirs.thr")));

    // A successful write gives a FileError whose ok() is true.
    EXPECT_TRUE(writeStepSavers(folderOf(dir), {}).ok());
    // When every result succeeded, the text is empty, meaning there is nothing to report.
    EXPECT_EQ(unsavedOptionsText({writeStepSavers(folderOf(dir), {})}), QString());
    // The default-constructed entry in the middle is skipped. Each failure gives its own line,
    // made of its text, ": ", the system message for its errno and a full stop, all under a
    // heading followed by a blank line.
    EXPECT_EQ(unsavedOptionsText(
                  {hb::platform::FileError{ENOSPC, QStringLiteral("Cannot write \"/s/a.txt\"")},
                   {},
                   hb::platform::FileError{EISDIR, QStringLiteral("Cannot write \"/s/b.txt\"")}}),
              QStringLiteral("These options were not saved:\n\nCannot write \"/s/a.txt\": No space "
                             "left on device.\nCannot write \"/s/b.txt\": Is a directory."));
}

TEST(OptionFiles, TheShippedFilesHoldTheInstallationDefaults)
{
    // The folder named by HB_ROOT_DIR holds the option files that ship with the program; these
    // checks pin their defaults.
    const QString root = QStringLiteral(HB_ROOT_DIR) + u'/';
    const TreeTextOptions t = readTreeText(root);
    EXPECT_EQ(t.desktopText, QStringLiteral("Harbel Desktop"));
    EXPECT_EQ(t.drivesText, QStringLiteral("My Zip Files"));
    EXPECT_EQ(t.networkText, QStringLiteral("My Favorite Zip Files"));
    EXPECT_FALSE(t.noBitmap);
    EXPECT_TRUE(t.coolBars);
    EXPECT_TRUE(t.webStyle);
    const bool steps[] = {false, false, true, true, true, true, true, true, false, false};
    const StepSavers s = readStepSavers(root);
    for (size_t i = 0; i < size_t(StepSaver::Count); ++i)
        EXPECT_EQ(s.on[i], steps[i]) << "line " << i + 1;
}

// --- The hand-off file --------------------------------------------------------------------------

TEST(HandOffFile, ASecondStartWritesOnlyIntoAnExistingFile)
{
    QTemporaryDir dir;
    // handOffFile only builds the path; nothing is created on disk.
    const QString file = handOffFile(folderOf(dir));
    // Appending to a missing file fails and does not create it, so only a process that made the
    // file first can receive hand-offs.
    EXPECT_FALSE(appendHandOff(file, {QStringLiteral("/a.zip")}));
    EXPECT_FALSE(QFileInfo::exists(file));

    ASSERT_TRUE(ensureHandOffFile(file));
    EXPECT_TRUE(appendHandOff(file, {QStringLiteral("/a b.zip"), QStringLiteral("$FIND$")}));
    EXPECT_TRUE(appendHandOff(file, {QStringLiteral("/c.zip")}));
    // Lines are appended in call order, each ended by CRLF. Spaces and the "$FIND$" marker are
    // kept as they are.
    EXPECT_EQ(readRaw(file), QByteArray("/a b.zip\r\n$FIND$\r\n/c.zip\r\n"));
    // Making sure of the file again keeps what it holds.
    ASSERT_TRUE(ensureHandOffFile(file));
    // Taking returns every line in order and truncates the file to zero bytes. The file itself
    // stays, so the next append still succeeds.
    EXPECT_EQ(takeHandOff(file), (QStringList{QStringLiteral("/a b.zip"), QStringLiteral("$FIND$"),
                                              QStringLiteral("/c.zip")}));
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(QFileInfo(file).size(), 0);
    EXPECT_TRUE(takeHandOff(file).isEmpty());
}

TEST(HandOffFile, TakingCreatesAMissingFileSoTheNextHandOffArrives)
{
    QTemporaryDir dir;
    const QString file = handOffFile(folderOf(dir));
    // Taking from a missing file returns nothing but creates the file, which lets the following
    // append succeed.
    EXPECT_TRUE(takeHandOff(file).isEmpty());
    EXPECT_TRUE(appendHandOff(file, {QStringLiteral("/x.zip")}));
    EXPECT_EQ(takeHandOff(file), QStringList{QStringLiteral("/x.zip")});
}

TEST(HandOffFile, NoLineIsLostWhileOtherProcessesAppendDuringTakes)
{
    // Four writer processes append 200 hand-offs of two lines each while this process keeps
    // taking: every line arrives exactly once, and each hand-off's lines stay together in order.
    QTemporaryDir dir;
    const QString file = handOffFile(folderOf(dir));
    // The file must exist before forking; otherwise every append in the children would fail.
    ASSERT_TRUE(ensureHandOffFile(file));
    constexpr int kWriters = 4, kHandOffs = 200;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        // Each child only appends and then calls _exit, which skips the test framework's and Qt's
        // exit handlers inside the copied process.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < kHandOffs; ++i) {
                // An id like "2-17" (writer 2, hand-off 17) makes every pair unique and ties its
                // two lines together.
                const QString id = QString::number(w) + u'-' + QString::number(i);
                appendHandOff(file,
                              {QStringLiteral("first ") + id, QStringLiteral("second ") + id});
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    QStringList all;
    int running = kWriters;
    while (running > 0) {
        all += takeHandOff(file);
        for (pid_t &pid : children) {
            // WNOHANG polls without blocking, so the parent keeps taking while the writers run. A
            // reaped pid is set to 0 so it is not waited for again.
            if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = 0;
                --running;
            }
        }
    }
    // A last take collects any lines appended between the previous take and the last writer's
    // exit.
    all += takeHandOff(file);
    // 4 writers × 200 hand-offs × 2 lines gives 1600 lines.
    ASSERT_EQ(all.size(), kWriters * kHandOffs * 2);
    // The list is walked in steps of two. mid(6) strips "first " to leave the id, so "first 2-17"
    // must be followed directly by "second 2-17".
    for (qsizetype i = 0; i < all.size(); i += 2) {
        ASSERT_TRUE(all[i].startsWith(u"first ")) << all[i].toStdString();
        EXPECT_EQ(all[i + 1], QStringLiteral("second ") + all[i].mid(6));
    }
    // A set of the same size as the list shows that no line arrived twice.
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), all.size());
}

// --- The shell's "open" verb
// -----------------------------------------------------------------------

TEST(ShellOpen, ExecLinesSplitByTheDesktopEntryRules)
{
    struct Case
    {
        const char *exec;
        QStringList expected;
    };
    const QString t = QStringLiteral("/a b/guide.html");
    // The table covers the following rules. %u, %U, %f and %F become the target, even inside
    // "--file=%f". %i, %c and %k are dropped. %% gives %. Quotes group words, with backslash
    // escapes inside them. An empty quoted pair gives an empty argument. An empty Exec line gives
    // no arguments. The target's space never splits it.
    const Case cases[] = {
        {"firefox %u", {u"firefox"_qs, t}},
        {"\"/opt/My App/run\" --new %F", {u"/opt/My App/run"_qs, u"--new"_qs, t}},
        {"viewer %i %c %k --file=%f", {u"viewer"_qs, u"--file="_qs + t}},
        {"echo 100%% \"a \\\"q\\\" \\\\b\"", {u"echo"_qs, u"100%"_qs, u"a \"q\" \\b"_qs}},
        {"app \"\" %U", {u"app"_qs, QString(), t}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(execArguments(QString::fromUtf8(c.exec), t), c.expected) << c.exec;
}

class ShellOpenWithApplications : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // XDG_DATA_HOME and XDG_CONFIG_HOME are taken from the environment as they stand; only
        // their applications folder and mimeapps.list are touched.
        m_apps = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/");
        ASSERT_TRUE(QDir().mkpath(m_apps));
        m_config = qEnvironmentVariable("XDG_CONFIG_HOME") + u'/';
        // The system's MIME database stays visible; its desktop entries and defaults do not.
        const QString data = m_dir.path() + QStringLiteral("/data");
        QDir().mkpath(data);
        // Linking the system MIME database into the private data folder keeps file types
        // detectable, for example .html as text/html.
        QFile::link(QStringLiteral("/usr/share/mime"), data + QStringLiteral("/mime"));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(data));
        // XDG_CONFIG_DIRS points at a folder that does not exist, so no system-wide defaults list
        // is read.
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_dir.path() + QStringLiteral("/none")));
        // Each test starts without a user default, so a default written by one test does not reach
        // the next.
        QFile::remove(m_config + QStringLiteral("mimeapps.list"));
    }
    // A desktop entry whose program writes its arguments and working folder into a file.
    QString addRecorder(const QString &id)
    {
        // The script writes its working folder, then each argument on a line of its own, into
        // "<script>.out"; $0 is its own path.
        const QString script = m_dir.path() + QStringLiteral("/record.sh");
        hb::platform::writeFileAtomic(
            script, "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > \"$0.out\"\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The Exec line quotes the script path and passes the target through %u.
        hb::platform::writeTextLines(
            m_apps + id, {QStringLiteral("[Desktop Entry]"), QStringLiteral("Type=Application"),
                          QStringLiteral("Name=Recorder"),
                          QStringLiteral("Exec=\"") + script + QStringLiteral("\" %u")});
        // The caller waits for this output file to appear.
        return script + QStringLiteral(".out");
    }
    QTemporaryDir m_dir;
    QString m_apps;
    QString m_config;
};

TEST_F(ShellOpenWithApplications, WithoutADefaultApplicationTheResultIs31)
{
    const QString page = m_dir.path() + QStringLiteral("/guide.html");
    writeRaw(page, "<html></html>");
    // With no default application, both a local file and a URL give kShellOpenNoAssociation; a
    // missing file gives kShellOpenFileNotFound instead.
    EXPECT_EQ(shellOpen(page, m_dir.path()), kShellOpenNoAssociation);
    EXPECT_EQ(shellOpen(QStringLiteral("https://harbel.example.org/"), m_dir.path()),
              kShellOpenNoAssociation);
    EXPECT_EQ(shellOpen(m_dir.path() + QStringLiteral("/missing.html")), kShellOpenFileNotFound);
}

TEST_F(ShellOpenWithApplications, TheDefaultApplicationGetsTheTargetInTheWorkingFolder)
{
    const QString out = addRecorder(QStringLiteral("recorder.desktop"));
    // gone.desktop is listed first but does not exist, so the lookup must go on to
    // recorder.desktop. The mailto scheme handler maps to the same entry.
    hb::platform::writeTextLines(m_config + QStringLiteral("mimeapps.list"),
                                 {QStringLiteral("[Default Applications]"),
                                  QStringLiteral("text/html=gone.desktop;recorder.desktop;"),
                                  QStringLiteral("x-scheme-handler/mailto=recorder.desktop")});
    // The result is the full path of the desktop entry found in the private applications folder.
    EXPECT_EQ(defaultApplicationFor(QStringLiteral("text/html")),
              m_apps + QStringLiteral("recorder.desktop"));

    const QString page = m_dir.path() + QStringLiteral("/guide.html");
    writeRaw(page, "<html></html>");
    const QString work = m_dir.path() + QStringLiteral("/work");
    QDir().mkpath(work);
    // The program runs as its own process, so the test polls for up to 20 seconds for the output
    // file to appear.
    ASSERT_GT(shellOpen(page, work), 32);
    QElapsedTimer wait;
    wait.start();
    while (!QFileInfo::exists(out) && wait.elapsed() < 20000)
        QThread::msleep(20);
    // The shell's redirection creates the file before the lines are written, so a short extra wait
    // lets the writing finish.
    QThread::msleep(100);
    // The first line is the working folder given to shellOpen, and the second is the single
    // argument, the page.
    EXPECT_EQ(readRaw(out), (work + u'\n' + page + u'\n').toUtf8());

    QFile::remove(out);
    ASSERT_GT(shellOpen(QStringLiteral("mailto:feedback@harbel.example.org"), work), 32);
    wait.restart();
    while (!QFileInfo::exists(out) && wait.elapsed() < 20000)
        QThread::msleep(20);
    QThread::msleep(100);
    // Only the ending is checked, since the first line is the working folder; the URL is passed as
    // one argument.
    EXPECT_TRUE(readRaw(out).endsWith("mailto:feedback@harbel.example.org\n"));
}
