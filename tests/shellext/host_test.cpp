// SPDX-License-Identifier: GPL-3.0-or-later
// hbshellhost as a process in a registered copy of the installation whose programs are
// stand-ins: each command, the entries it lists, the boxes for selections an entry does not
// take, classes and libraries it cannot use.
#include "tests/shellext/shellfixture.h"

#include "platform/filenames.h"
#include "platform/process.h"
#include "platform/registry.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace hb::test;

namespace {

// Class identifiers the host takes as text. The cases below tie each to what it starts: kPack to
// hbquickpack, kUnpack to hbquickunpack, kSfx and kFind to hbstudio with a fixed first argument,
// and kDrop to the drop handler, which refuses to act as a menu entry.
const QString kPack = QStringLiteral("{11C853F0-92D0-11D1-9561-00207811CFC1}");
const QString kUnpack = QStringLiteral("{B9CCF694-933A-11D1-9563-00207811CFC1}");
const QString kSfx = QStringLiteral("{A130C400-95CC-11D1-956F-00207811CFC1}");
const QString kFind = QStringLiteral("{B805EAD1-502A-11D2-B8CF-000000000000}");
const QString kDrop = QStringLiteral("{B3DF3351-4F87-11D2-B8CE-000000000000}");

// One installation serves every test in the suite and is built once in SetUpTestSuite. Only the
// message-box log is per test, so the boxes of one test do not show up in another. Program records
// are shared, so tests count them before a run and look only at what comes after.
class Host : public ::testing::Test
{
protected:
    // When the installation is not valid it returns before making the working folder; SetUp then
    // fails each test at its first assertion instead of letting it run against nothing.
    static void SetUpTestSuite()
    {
        s_install = new ShellInstallation;
        if (!s_install->isValid())
            return;
        // The viewed folder: a zip, a text file, a folder.
        s_work = s_install->sandbox().root() + QStringLiteral("work/");
        // mkpath also creates s_work itself, so the files below have a folder to go into.
        QDir().mkpath(s_work + QStringLiteral("dir"));
        // The names include a double quote inside a name and a zip extension in capitals; the list
        // test expects C.ZIP to count as a zip.
        for (const char *name : {"a.zip", "b.zip", "a.txt", "b.txt", "a\"b.txt", "C.ZIP"})
            writeFileBytes(s_work + QLatin1String(name));
    }
    static void TearDownTestSuite()
    {
        delete s_install;
        s_install = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_install && s_install->isValid());
        // s_run is shared by all tests and only grows, so each test writes to its own file
        // (boxes-1.jsonl, boxes-2.jsonl and so on) in the sandbox's temporary folder. ASSERT_TRUE
        // here stops the test body when the installation is missing.
        m_log = s_install->sandbox().tempFolder() + QStringLiteral("boxes-") +
                QString::number(++s_run) + QStringLiteral(".jsonl");
    }
    // Starts hbshellhost from the working folder, so relative names in the arguments resolve
    // against it. HB_MESSAGEBOX_LOG points the host's box log at m_log, and any extra environment
    // entries follow that one.
    ProgramRun host(const QStringList &arguments, const QStringList &environment = {})
    {
        return runProgram(
            s_install->sandbox(), s_install->program(QStringLiteral("hbshellhost")), arguments,
            QStringList{QStringLiteral("HB_MESSAGEBOX_LOG=") + m_log} + environment, s_work);
    }
    // Every box recorded in this test's log. Tests that run several cases remove the log first, so
    // each case counts only its own boxes.
    QList<QVariantMap> boxes() const { return readMessageBoxLog(m_log); }
    // How many runs the program has recorded so far. Tests take this before starting the host and
    // then wait for exactly one more, because records from earlier tests stay.
    static int recordsOf(const QString &program)
    {
        return int(readRecords(s_install->program(program)).size());
    }
    // The bytes a started program should receive for a name in the working folder: the encoded
    // folder followed by the raw name. A name with a quote or with bytes that are not UTF-8 keeps
    // its exact bytes.
    static QByteArray work(const char *name) { return QFile::encodeName(s_work) + name; }

    static ShellInstallation *s_install;
    static QString s_work;
    static int s_run;
    QString m_log;
};
ShellInstallation *Host::s_install = nullptr;
QString Host::s_work;
int Host::s_run = 0;

// Grows one 'L' at a time from "/data/", so the result is exactly length bytes when length is at
// least 6. For example, longPath(300) is "/data/" followed by 294 L's.
QByteArray longPath(int length)
{
    QByteArray path = "/data/";
    while (path.size() < length)
        path += 'L';
    return path;
}

} // namespace

// Relative names become absolute paths under the working folder, and an absolute path passes
// unchanged. "--" ends the options, so "-rf" is taken as a file name. The self-extractor puts
// "$EXE$" before its zip, Find passes only "$FIND$" whatever is selected, and a class written in
// lower case still matches.
TEST_F(Host, InvokeStartsTheProgramWithEveryPathWhole)
{
    const struct
    {
        const char *name;
        QStringList arguments;
        const char *program;
        Arguments expected;
    } cases[] = {
        {"compress, relative and long paths",
         {QStringLiteral("invoke"), kPack, QStringLiteral("a\"b.txt"),
          QString::fromLatin1(longPath(300))},
         "hbquickpack",
         {work("a\"b.txt"), longPath(300)}},
        {"compress, a name like an option",
         {QStringLiteral("invoke"), kPack, QStringLiteral("--"), QStringLiteral("-rf"),
          QStringLiteral("dir")},
         "hbquickpack",
         {work("-rf"), work("dir")}},
        {"decompress two zips",
         {QStringLiteral("invoke"), kUnpack, QStringLiteral("a.zip"), QStringLiteral("C.ZIP")},
         "hbquickunpack",
         {work("a.zip"), work("C.ZIP")}},
        {"self-extractor",
         {QStringLiteral("invoke"), kSfx, QStringLiteral("--"), s_work + QStringLiteral("b.zip")},
         "hbstudio",
         {"$EXE$", work("b.zip")}},
        {"find, no selection", {QStringLiteral("invoke"), kFind}, "hbstudio", {"$FIND$"}},
        {"find, class in lower case, a selection",
         {QStringLiteral("invoke"), kFind.toLower(), QStringLiteral("a.txt")},
         "hbstudio",
         {"$FIND$"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Records persist across cases and tests, so the case counts first and then waits for one
        // more; ASSERT_EQ afterwards also rejects a run that started the program twice.
        const int before = recordsOf(QLatin1String(c.program));
        const ProgramRun run = host(c.arguments);
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
        const QList<Arguments> records =
            waitForRecords(s_install->program(QLatin1String(c.program)), before + 1);
        ASSERT_EQ(records.size(), before + 1);
        EXPECT_EQ(records.last(), c.expected);
        // A successful invoke shows no box. The log is not removed between cases, so this also
        // checks every earlier case again.
        EXPECT_TRUE(boxes().isEmpty());
    }
}

TEST_F(Host, NamesThatAreNotTextReachTheProgramByteForByte)
{
    // Names with a line break and with bytes that are not UTF-8, passed as the file system has
    // them.
    const QString host = s_install->program(QStringLiteral("hbshellhost"));
    // A shell would split or expand the tab, dollar, percent and backquotes, and the line break
    // and the 0xff 0xfe bytes cannot be read as UTF-8 text; work() keeps each name as raw bytes.
    const QList<QByteArray> names{work("line\nbreak.txt"), work("\xff\xfe.txt"),
                                  work("tab\there $x %F `y`")};
    QStringList arguments{QStringLiteral("invoke"), kPack, QStringLiteral("--")};
    // fileNameFromBytes turns the raw bytes into the QString form the platform layer uses for
    // names. The check at the end is that the program receives the original bytes.
    for (const QByteArray &n : names)
        arguments.append(hb::platform::fileNameFromBytes(n));
    const int before = recordsOf(QStringLiteral("hbquickpack"));
    int error = 0;
    // The host is started through hb::platform::runProgram rather than host(), so no box log is
    // set. error receives the start failure and is printed when the host did not exit normally.
    const hb::platform::ExitStatus status =
        hb::platform::runProgram(host, arguments, s_work, &error);
    ASSERT_TRUE(status.exited) << error;
    EXPECT_EQ(status.code, 0);
    const QList<Arguments> records =
        waitForRecords(s_install->program(QStringLiteral("hbquickpack")), before + 1);
    ASSERT_EQ(records.size(), before + 1);
    EXPECT_EQ(records.last(), names);
}

// Each case gives an entry a selection it does not take. The host still exits 0 and shows exactly
// one box whose caption and text say what the entry takes, and no program's record count changes.
TEST_F(Host, AnEntryGivenWhatItDoesNotTakeSaysWhatItTakesAndStartsNothing)
{
    const struct
    {
        const char *name;
        QStringList arguments;
        const char *caption;
        const char *text;
    } cases[] = {
        {"two zips for the self-extractor",
         {QStringLiteral("invoke"), kSfx, QStringLiteral("a.zip"), QStringLiteral("b.zip")},
         "Orvanta Zip2EXE",
         "\"Make Self Extracting...\" takes exactly one zip file."},
        {"a text file for the self-extractor",
         {QStringLiteral("invoke"), kSfx, QStringLiteral("a.txt")},
         "Orvanta Zip2EXE",
         "\"Make Self Extracting...\" takes exactly one zip file."},
        {"a text file to decompress",
         {QStringLiteral("invoke"), kUnpack, QStringLiteral("a.zip"), QStringLiteral("a.txt")},
         "Orvanta Unzip",
         "\"Decompress...\" takes zip files only."},
        {"a folder to decompress",
         {QStringLiteral("invoke"), kUnpack, QStringLiteral("dir")},
         "Orvanta Unzip",
         "\"Decompress...\" takes zip files only."},
        {"nothing to compress",
         {QStringLiteral("invoke"), kPack},
         "Orvanta Zip",
         "\"Compress into Zip...\" takes one or more files, folders or drives."},
        {"the drop handler as a menu entry",
         {QStringLiteral("invoke"), kDrop, QStringLiteral("a.zip")},
         "Orvanta Drag and Drop",
         "The drop handler takes files dropped onto a zip file."},
    };
    const QStringList programs = ShellInstallation::standInPrograms();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the log makes the single box counted below belong to this case alone.
        QFile::remove(m_log);
        QList<int> before;
        for (const QString &p : programs)
            before.append(recordsOf(p));
        const ProgramRun run = host(c.arguments);
        EXPECT_EQ(run.exitCode, 0);
        const QList<QVariantMap> shown = boxes();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].value(QStringLiteral("caption")).toString(), QLatin1String(c.caption));
        EXPECT_EQ(shown[0].value(QStringLiteral("text")).toString(), QLatin1String(c.text));
        // before is filled in the same order as programs, so index i pairs each program with its
        // earlier count.
        for (qsizetype i = 0; i < programs.size(); ++i)
            EXPECT_EQ(recordsOf(programs[i]), before[i]) << programs[i].toStdString();
    }
}

// Covers a class that is not registered, text that is not a class identifier, a library that will
// not load, and a library registered outside the host's folder. Each makes the host exit 1 with
// one error box naming what failed. A wrong command line exits 2.
TEST_F(Host, UnknownClassesAndLibrariesThatWillNotLoadAreNamedInABox)
{
    using namespace hb::platform;
    const QString elsewhere = s_install->sandbox().root() + QStringLiteral("elsewhere/");
    QDir().mkpath(elsewhere);
    // A working library under another name, outside the host's folder: the store names its full
    // path, but the host loads names from its own folder only.
    ASSERT_TRUE(QFile::copy(s_install->program(QStringLiteral("libhbpackext.so")),
                            elsewhere + QStringLiteral("libhbother.so")));
    const QString otherClass = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
    // In ClassesRoot, this sets the class's InProcServer32 default value to the copy's full path
    // and adds the class as a context-menu handler under "*", the key for every file type.
    ASSERT_TRUE(editHive(Hive::ClassesRoot, [&](HiveEditor &e) {
        return e.setString(QStringLiteral("CLSID\\") + otherClass +
                               QStringLiteral("\\InProcServer32"),
                           {}, elsewhere + QStringLiteral("libhbother.so")) &&
               e.setString(QStringLiteral("*\\shellex\\ContextMenuHandlers\\Other"), {},
                           otherClass);
    }));
    // Moving the unpack library aside makes it fail to load, both for invoke and for --list on a
    // zip. It is moved back after the cases.
    ASSERT_TRUE(QFile::rename(s_install->program(QStringLiteral("libhbunpackext.so")),
                              s_install->program(QStringLiteral("libhbunpackext.so.away"))));
    const struct
    {
        const char *name;
        QStringList arguments;
        QString named;
    } cases[] = {
        {"an unknown class",
         {QStringLiteral("invoke"), QStringLiteral("{00000000-0000-0000-0000-000000000001}"),
          QStringLiteral("a.txt")},
         QStringLiteral("{00000000-0000-0000-0000-000000000001}")},
        {"not a class identifier",
         {QStringLiteral("invoke"), QStringLiteral("11C853F0"), QStringLiteral("a.txt")},
         QStringLiteral("11C853F0")},
        {"a missing library",
         {QStringLiteral("invoke"), kUnpack, QStringLiteral("a.zip")},
         QStringLiteral("libhbunpackext.so")},
        {"a missing library in the list",
         {QStringLiteral("--list"), QStringLiteral("a.zip")},
         QStringLiteral("libhbunpackext.so")},
        {"a library the store places elsewhere",
         {QStringLiteral("invoke"), otherClass, QStringLiteral("a.txt")},
         QStringLiteral("libhbother.so")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_log);
        const int before = recordsOf(QStringLiteral("hbquickpack"));
        const ProgramRun run = host(c.arguments);
        // Exit code 1 marks a class or library that cannot be used; a refused selection exits 0
        // instead. The single box must contain the class text as given or the library's file name,
        // carry the error icon, and no compression may start.
        EXPECT_EQ(run.exitCode, 1);
        const QList<QVariantMap> shown = boxes();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].value(QStringLiteral("text")).toString().contains(c.named))
            << shown[0].value(QStringLiteral("text")).toString().toStdString();
        EXPECT_EQ(shown[0].value(QStringLiteral("icon")).toString(), QStringLiteral("error"));
        EXPECT_EQ(recordsOf(QStringLiteral("hbquickpack")), before);
    }
    // Restore the library and remove the extra class and handler, so later tests see the
    // installation as it was built. The wrong command lines below are an empty list, an unknown
    // command and a panel argument that is not a number.
    ASSERT_TRUE(QFile::rename(s_install->program(QStringLiteral("libhbunpackext.so.away")),
                              s_install->program(QStringLiteral("libhbunpackext.so"))));
    ASSERT_TRUE(editHive(Hive::ClassesRoot, [&](HiveEditor &e) {
        e.deleteKey(QStringLiteral("CLSID\\") + otherClass);
        e.deleteKey(QStringLiteral("*\\shellex\\ContextMenuHandlers\\Other"));
        return true;
    }));
    // A wrong command line.
    for (const QStringList &wrong : {QStringList{}, QStringList{QStringLiteral("frobnicate")},
                                     QStringList{QStringLiteral("panel"), QStringLiteral("x")}})
        EXPECT_EQ(host(wrong).exitCode, 2);
}

// --list prints one line per entry, "class<TAB>menu text", in the order unpack, self-extract,
// pack. The self-extractor appears only for exactly one zip and unpack only when every item is a
// zip. Pack appears for any non-empty selection, including a folder or "/", and an empty selection
// lists nothing.
TEST_F(Host, ListShowsTheEntriesTheShellWouldShow)
{
    const QString pack = kPack + QStringLiteral("\tCompress into Zip...");
    const QString unpack = kUnpack + QStringLiteral("\tDecompress...");
    const QString sfx = kSfx + QStringLiteral("\tMake Self Extracting...");
    const struct
    {
        const char *name;
        QStringList paths;
        QStringList lines;
    } cases[] = {
        {"a zip", {QStringLiteral("a.zip")}, {unpack, sfx, pack}},
        {"a zip named in capitals", {QStringLiteral("C.ZIP")}, {unpack, sfx, pack}},
        {"a zip and a text file", {QStringLiteral("a.zip"), QStringLiteral("b.txt")}, {pack}},
        {"two zips", {QStringLiteral("a.zip"), QStringLiteral("b.zip")}, {unpack, pack}},
        {"a text file", {QStringLiteral("a.txt")}, {pack}},
        {"a folder", {QStringLiteral("dir")}, {pack}},
        {"a folder and a zip", {QStringLiteral("dir"), QStringLiteral("a.zip")}, {pack}},
        {"a drive", {QStringLiteral("/")}, {pack}},
        {"nothing", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = host(QStringList{QStringLiteral("--list")} + c.paths);
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
        const QString out = QString::fromUtf8(run.out);
        // SkipEmptyParts drops the trailing newline, and it turns empty output into an empty list,
        // which matches the "nothing" case.
        EXPECT_EQ(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), c.lines) << run.out.constData();
        EXPECT_TRUE(boxes().isEmpty());
    }
}

TEST_F(Host, DropCompressesIntoTheZipAndLeavesTheSources)
{
    const int before = recordsOf(QStringLiteral("hbquickpack"));
    // The first name after drop is the zip that receives the drop; the rest are the dropped items.
    const ProgramRun run = host({QStringLiteral("drop"), QStringLiteral("a.zip"),
                                 QStringLiteral("dir"), QStringLiteral("a\"b.txt")});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    const QList<Arguments> records =
        waitForRecords(s_install->program(QStringLiteral("hbquickpack")), before + 1);
    ASSERT_EQ(records.size(), before + 1);
    // hbquickpack gets "$", then the target zip, then the sources in the order given, each as an
    // absolute path.
    EXPECT_EQ(records.last(), (Arguments{"$", work("a.zip"), work("dir"), work("a\"b.txt")}));
    EXPECT_TRUE(QFileInfo(s_work + QStringLiteral("dir")).isDir());
    EXPECT_TRUE(QFileInfo(s_work + QStringLiteral("a\"b.txt")).isFile());

    // A file whose type has no drop handler takes no drops.
    const ProgramRun refused =
        host({QStringLiteral("drop"), QStringLiteral("a.txt"), QStringLiteral("dir")});
    // A plain text file has no drop handler, so the host exits 1 and starts nothing.
    EXPECT_EQ(refused.exitCode, 1);
    // The log was not removed after the first drop, so a count of one means the first drop showed
    // no box and the refused one showed exactly one.
    EXPECT_EQ(boxes().size(), 1);
    EXPECT_EQ(recordsOf(QStringLiteral("hbquickpack")), before + 1);
}

// The panel number picks the applet. 1 starts hbpackcfg and 0 starts hbunpackcfg, each under
// ExecutableEngine/, with the full path of its settings file there as the only argument.
TEST_F(Host, PanelOpensTheApplet)
{
    const QString engines = s_install->folder() + QStringLiteral("ExecutableEngine/");
    const struct
    {
        const char *data;
        const char *editor;
        const char *settings;
    } cases[] = {{"1", "hbpackcfg", "hbpacker.hbs"}, {"0", "hbunpackcfg", "hbunpacker.hbs"}};
    for (const auto &c : cases) {
        const QString editor = QStringLiteral("ExecutableEngine/") + QLatin1String(c.editor);
        const int before = recordsOf(editor);
        const ProgramRun run = host({QStringLiteral("panel"), QLatin1String(c.data)});
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
        const QList<Arguments> records = waitForRecords(s_install->program(editor), before + 1);
        ASSERT_EQ(records.size(), before + 1);
        EXPECT_EQ(records.last(),
                  Arguments{QFile::encodeName(engines + QLatin1String(c.settings))});
    }
    // No applet carries data 7.
    EXPECT_EQ(host({QStringLiteral("panel"), QStringLiteral("7")}).exitCode, 1);
    // The log is not removed in this test, so one box means the two working panels showed none and
    // data 7 showed one.
    EXPECT_EQ(boxes().size(), 1);
}

// With LD_DEBUG=files the dynamic loader writes each library it opens to standard error. An invoke
// that shows no box must load the pack library but never the Qt widget library.
TEST_F(Host, TheWidgetLibraryStaysUnloadedWithoutABoxToShow)
{
    // The dynamic loader names every library it loads.
    const ProgramRun run = host({QStringLiteral("invoke"), kPack, QStringLiteral("a.txt")},
                                {QStringLiteral("LD_DEBUG=files")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains("libhbpackext.so"));
    EXPECT_FALSE(run.err.contains("libQt6Widgets"));
}

// The four hosts are started without waiting, so they may run at the same time. Each passes one
// name, and every new record must hold exactly that one name.
TEST_F(Host, HostsStartedTogetherEachStartTheirProgram)
{
    // Four file-manager clicks at once: every selection reaches the program once.
    const int before = recordsOf(QStringLiteral("hbquickpack"));
    const QStringList names{QStringLiteral("a.txt"), QStringLiteral("b.txt"),
                            QStringLiteral("a.zip"), QStringLiteral("dir")};
    std::vector<std::unique_ptr<QProcess>> hosts;
    for (const QString &name : names) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(s_install->sandbox().environment());
        p->setWorkingDirectory(s_work);
        p->start(s_install->program(QStringLiteral("hbshellhost")),
                 {QStringLiteral("invoke"), kPack, name});
        hosts.push_back(std::move(p));
    }
    for (auto &p : hosts) {
        // Each host gets up to 60 seconds; a host still running fails the test before the records
        // are read.
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().constData();
    }
    const QList<Arguments> records = waitForRecords(
        s_install->program(QStringLiteral("hbquickpack")), before + int(names.size()));
    ASSERT_EQ(records.size(), before + names.size());
    QList<QByteArray> seen;
    for (qsizetype i = before; i < records.size(); ++i) {
        ASSERT_EQ(records[i].size(), 1);
        seen.append(records[i].first());
    }
    // The records may arrive in any order, so both lists are sorted before they are compared.
    std::sort(seen.begin(), seen.end());
    QList<QByteArray> expected;
    for (const QString &name : names)
        expected.append(QFile::encodeName(s_work + name));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
}
