// SPDX-License-Identifier: GPL-3.0-or-later
// The three engines run as processes from a copy of the installation folder, with their boxes
// answered through HB_MESSAGEBOX_LOG. hbpacker runs with the scripted writer until the writing
// library exists; its start-up checks are also run on the real program.
#include "common/productkey.h"
#include "platform/textfile.h"
#include "tests/support/testinstall.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

using namespace hb::test;

namespace {

// Path of the scripted packer program, taken from a build-time macro; `Packer::pack` starts it in
// place of the installed hbpacker, so jobs run without the writing library and every writer call
// is recorded instead.
const QString kScriptedPacker = QStringLiteral(HB_SCRIPTED_PACKER);

// Reads the "caption" field of one record from the box log; a record without the key gives an
// empty string, because that is what `QVariant::toString` returns for a missing value.
QString caption(const QVariantMap &box)
{
    return box.value(QStringLiteral("caption")).toString();
}
QString text(const QVariantMap &box)
{
    return box.value(QStringLiteral("text")).toString();
}

// Turns a brace list of C strings into a `QStringList`, decoding each one as UTF-8 and keeping
// order and duplicates, so that the tables below can be written as plain literals.
QStringList L(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *i : items)
        out << QString::fromUtf8(i);
    return out;
}

QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<none>");
}

// Creates the parent folders and replaces any earlier contents. A nonzero `year` sets the
// modification time to noon UTC on 1 January of that year. For example, 2010 is older and 2030
// newer than the 2020 time that `makeZip` gives every entry; a year of 0 keeps the time of the
// write.
void writeFile(const QString &path, const QByteArray &data, int year = 0)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
    f.flush(); // before the time is set, or the write at close would change it
    if (year)
        f.setFileTime(QDateTime(QDate(year, 1, 1), QTime(12, 0), Qt::UTC),
                      QFileDevice::FileModificationTime);
}

// A zip of name=content pairs, every entry stored with the time 2020-01-01 12:00.
void makeZip(const QString &path, const QStringList &pairs)
{
    // The parent folder is made first, so a zip can be placed in a folder that no test step has
    // created yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Each pair is split at its first '=', so the content may itself hold '=' and an empty content
    // ("empty/=") gives an entry with no data; a name ending in "/" gives a folder entry.
    QStringList args{
        QStringLiteral("-c"),
        QStringLiteral("import sys, zipfile\n"
                       "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                       "for p in sys.argv[2:]:\n"
                       "    n, c = p.split('=', 1)\n"
                       "    z.writestr(zipfile.ZipInfo(n, (2020, 1, 1, 12, 0, 0)), c)\n"
                       "z.close()\n"),
        path};
    // The pairs become `sys.argv[2:]`, after the zip path in `sys.argv[1]`.
    args << pairs;
    // A failed ASSERT inside this void helper ends only the helper; the calling test goes on and
    // fails at its own later checks.
    ASSERT_EQ(QProcess::execute(QStringLiteral("python3"), args), 0);
}

// A file at a path given as bytes (names that are not UTF-8 included).
void writeRaw(const QByteArray &path, const QByteArray &data)
{
    // The folder part is decoded with the file system's encoding, so `QDir` creates the same bytes
    // that `fopen` will use below; `fopen` takes the raw bytes, so names such as "caf\xE9.txt"
    // reach the file system unchanged.
    QDir().mkpath(QFile::decodeName(path.left(path.lastIndexOf('/'))));
    FILE *f = std::fopen(path.constData(), "wb");
    ASSERT_TRUE(f) << path.constData();
    std::fwrite(data.constData(), 1, size_t(data.size()), f);
    std::fclose(f);
}

// The stored bytes of every entry name of a zip, sorted, as Python's zipfile reads them.
QByteArrayList storedNames(const QString &zip)
{
    // Python's zipfile decodes a name as UTF-8 when general purpose flag bit 0x800 is set, and as
    // cp437 otherwise. Encoding it back with the same codec recovers the stored bytes, and
    // printing them as hex keeps newlines and non-UTF-8 bytes out of the pipe.
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys,zipfile\n"
                            "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                            "  print(i.filename.encode('utf-8' if i.flag_bits & 0x800 else "
                            "'cp437').hex())\n"),
             zip});
    p.waitForFinished(60000);
    QByteArrayList names;
    // Each non-empty line is one name in hex; sorting makes the result independent of the order of
    // entries in the zip.
    for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            names << QByteArray::fromHex(line);
    std::sort(names.begin(), names.end());
    return names;
}

// Every path below a folder, relative, folders with their "/", sorted.
QStringList treeOf(const QString &folder)
{
    // Hidden and system entries are included, so unusual names also appear. Folders get a trailing
    // "/", so an empty folder still shows up: a destination with "d/x.txt" gives both "d/" and
    // "d/x.txt".
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString rel = QDir(folder).relativeFilePath(it.filePath());
        out << (it.fileInfo().isDir() ? rel + QLatin1Char('/') : rel);
    }
    // The list is sorted, so tables of expected paths can be compared with it whatever the walk
    // order was.
    out.sort();
    return out;
}

// Each test gets its own `Sandbox`, holding a copy of the installation folder plus work and temp
// folders. SetUp stops the test at once when that copy could not be made.
class Engines : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(sb.isValid()); }

    // Paths under the sandbox's "work/" folder. An empty name gives the folder itself, which
    // `list` creates before writing into it.
    QString work(const QString &name) const { return sb.root() + QStringLiteral("work/") + name; }
    // Writes one line per entry and returns the file's path. A second call with the same name
    // replaces the file, as the repeated "list.txt" and "p.hbs" files in these tests rely on. A
    // failed write is only an EXPECT, so the path is still returned.
    QString list(const QStringList &lines, const char *name = "list.txt")
    {
        const QString path = work(QString::fromLatin1(name));
        QDir().mkpath(work(QString()));
        EXPECT_TRUE(hb::platform::writeTextLines(path, lines));
        return path;
    }
    // Deletes the box log before the run, so `boxes()` shows only this run's boxes. The log
    // variable is appended after any entries the caller passes in `env`.
    ProgramRun run(const QString &program, const QStringList &args, QStringList env = {},
                   const QString &cwd = {})
    {
        QFile::remove(boxLog());
        env << QStringLiteral("HB_MESSAGEBOX_LOG=") + boxLog();
        return runProgram(sb, program, args, env, cwd);
    }
    QString boxLog() const { return sb.tempFolder() + QStringLiteral("boxes.jsonl"); }
    // Reads the box log as JSON lines, one map per box shown, with at least "caption" and "text"
    // and, where the tests read them, "icon", "buttons" and "input".
    QList<QVariantMap> boxes() const { return readMessageBoxLog(boxLog()); }
    QString engine(const char *name) const { return sb.engineFolder() + QString::fromLatin1(name); }

    Sandbox sb;
};

// ---- the start-up of every engine ---------------------------------------------------------------

TEST_F(Engines, StartUpChecks)
{
    // An existing list holding only "$" and an existing settings file, so each case below fails
    // only on the argument it changes.
    const QString l = list(L({"$"}));
    const QString s = list(L({"1"}), "s.hbs");
    // This path is never created; it stands for both a missing list and a missing settings file.
    const QString missing = work(QStringLiteral("missing.txt"));
    const QString notFound = QStringLiteral("Directive(s) not found.");
    // A missing settings file is named, with the editor that makes it.
    const auto settingsHint = [&](const char *kind, const char *editor) -> QString {
        // Builds the text expected when only the settings file is missing: the not-found line, a
        // blank line, then the kind of settings ("compression" or "decompression"), the missing
        // path, and the editor program in the engine folder with that path as its argument.
        return notFound +
               QStringLiteral("\n\nThe %1 settings file \"%2\" does not exist. To create "
                              "it, open the %1 preferences (\"%3\" \"%2\") and choose OK.")
                   .arg(QString::fromUtf8(kind), missing, engine(editor));
    };
    // Each case gives the program, its arguments, the expected exit code and the text of the
    // single box. A first argument other than exactly "kavel" ("KAVEL", "x", "kavel " with a
    // trailing space, or none) gives "For internal use only." with exit 0. A missing list gives
    // the plain not-found text even when the settings file is missing too.
    const struct
    {
        const char *engine;
        QStringList args;
        int exitCode;
        QString box;
    } cases[] = {
        {"hbpacker", {}, 0, QStringLiteral("For internal use only.")},
        {"hbpacker", {QStringLiteral("KAVEL"), l, s}, 0, QStringLiteral("For internal use only.")},
        {"hbpacker", {QStringLiteral("kavel"), missing, s}, 1, notFound},
        {"hbpacker",
         {QStringLiteral("kavel"), l, missing},
         1,
         settingsHint("compression", "hbpackcfg")},
        {"hbpacker", {QStringLiteral("kavel"), missing, missing}, 1, notFound},
        {"hbpacker", {QStringLiteral("kavel"), l}, 1, notFound},
        {"hbtester", {QStringLiteral("x"), l}, 0, QStringLiteral("For internal use only.")},
        {"hbtester", {QStringLiteral("kavel"), missing}, 1, notFound},
        {"hbunpacker", {QStringLiteral("kavel ")}, 0, QStringLiteral("For internal use only.")},
        {"hbunpacker",
         {QStringLiteral("kavel"), l, missing},
         1,
         settingsHint("decompression", "hbunpackcfg")},
    };
    // Each case starts a fresh process; the trace adds the program and its arguments to any
    // failure message.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.engine) + " " + c.args.join(QLatin1Char(' ')).toStdString());
        const ProgramRun r = run(engine(c.engine), c.args);
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.exitCode, c.exitCode);
        const auto b = boxes();
        // Every case must show exactly one box, always with the caption "Error".
        ASSERT_EQ(b.size(), 1);
        EXPECT_EQ(text(b[0]), c.box);
        EXPECT_EQ(caption(b[0]), QStringLiteral("Error"));
    }
}

// ---- hbpacker with the real writer --------------------------------------------------------------

TEST_F(Engines, PackerWithoutItsLibraryEndsAsTheComponentSays)
{
    // Only the sandbox's copy of the installation loses the writing library; the packer then ends
    // with exit code 1 and names the library in a box.
    ASSERT_TRUE(QFile::remove(sb.installFolder() + QStringLiteral("libhbzip32.so")));
    const ProgramRun r =
        run(engine("hbpacker"), {QStringLiteral("kavel"), list(L({"$"})), list(L({"4"}), "s.hbs")});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 1);
    const auto b = boxes();
    ASSERT_EQ(b.size(), 1);
    EXPECT_EQ(text(b[0]), QStringLiteral("Could not load HBZIP32.DLL!"));
}

// The real engine on the real library: a tree, a folder and a file in one job, in log mode; the
// archive passes Info-ZIP's test and holds exactly what was listed.
TEST_F(Engines, PackerCompressesATreeAFolderAndAFile)
{
    // "flat/sub/not-taken.txt" checks that a folder given in the second section supplies only its
    // own files, while a tree in the first section supplies its subfolders too.
    const QString src = work(QStringLiteral("src/"));
    writeFile(src + QStringLiteral("tree/a.txt"), "alpha");
    writeFile(src + QStringLiteral("tree/deep/b.txt"), QByteArray(100000, 'b'));
    writeFile(src + QStringLiteral("flat/c.txt"), "gamma");
    writeFile(src + QStringLiteral("flat/sub/not-taken.txt"), "no");
    writeFile(src + QStringLiteral("single.txt"), "delta");
    const QString zip = work(QStringLiteral("out.zip"));
    const QString log = work(QStringLiteral("pack.log"));
    // The list holds the zip path, then three sections each closed by "$": trees, folders and
    // single files, in that order. The scripted-writer tests show the same order as the "T:", "F:"
    // and "N:" items.
    const QString l =
        list({zip, src + QStringLiteral("tree"), QStringLiteral("$"), src + QStringLiteral("flat"),
              QStringLiteral("$"), src + QStringLiteral("single.txt"), QStringLiteral("$")});
    // Create, factor 6, normal priority, no password or stored suffixes, folder names relative.
    const QString s = list(L({"4", "6", "3", "", "", "TRUE", "TRUE", "FALSE", "FALSE", "FALSE",
                              "FALSE", "TRUE", "0", "TRUE", "TRUE"})
                               << log,
                           "p.hbs");
    // `r.err` carries the program's standard error and is printed if the exit code differs.
    const ProgramRun r = run(engine("hbpacker"), {QStringLiteral("kavel"), l, s});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(boxes().isEmpty()) << readAll(boxLog()).toStdString();
    QProcess unzip;
    // `unzip -Z1` lists one stored name per line, with nothing else.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    QStringList names = QString::fromUtf8(unzip.readAllStandardOutput())
                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    names.removeAll(QStringLiteral("deep/")); // a folder entry, if the writer keeps one
    names.sort();
    // Names are relative to the item given: "deep/b.txt" keeps the subfolder inside the tree,
    // "c.txt" comes from the flat folder without its subfolder, and "single.txt" has no folder.
    // The log is printed on failure.
    EXPECT_EQ(names, L({"a.txt", "c.txt", "deep/b.txt", "single.txt"}))
        << readAll(log).toStdString();
    // `unzip -tqq` tests every entry quietly and exits with 0 only when all of them are intact.
    EXPECT_EQ(QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-tqq"), zip}), 0);
}

// Every library call that fails reaches the exit code; "bring up to date" with nothing newer
// is no failure: the zip is already what was asked for.
TEST_F(Engines, PackerExitCodeTellsWhetherEveryCallSucceeded)
{
    const QString source = work(QStringLiteral("src/a.txt"));
    // The source is dated 2015, so the zip made by the first case already holds a copy no older
    // than the file, and "bring up to date" has nothing newer to add.
    writeFile(source, "alpha", 2015);
    const QString good = work(QStringLiteral("good.zip"));
    writeFile(work(QStringLiteral("plain.txt")), "a file, not a folder");
    // "plain.txt" is a file, so a zip path beneath it names a folder that cannot exist, and no
    // archive can be created there.
    const QString unwritable = work(QStringLiteral("plain.txt/out.zip"));
    const QString log = work(QStringLiteral("pack.log"));
    // Only the first settings line, the action, changes between cases; the last line names the
    // log, so every run is in log mode and shows no boxes. Each call rewrites "p.hbs".
    const auto settings = [&](int action) {
        return list(QStringList{QString::number(action)} +
                            L({"5", "3", "", "", "FALSE", "TRUE", "FALSE", "FALSE", "FALSE",
                               "FALSE", "TRUE", "0", "TRUE", "TRUE"})
                        << log,
                    "p.hbs");
    };
    // The cases run in order: the second updates the zip made by the first, so reordering them
    // changes what is tested.
    const struct
    {
        const char *what;
        QString zip;
        int action;
        int exitCode;
    } cases[] = {
        {"create", good, 4, 0},
        {"bring up to date, nothing newer", good, 1, 0},
        {"create where no file can be made", unwritable, 4, 2},
        {"add to a zip that does not exist", work(QStringLiteral("none.zip")), 3, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun r = run(
            engine("hbpacker"),
            {QStringLiteral("kavel"),
             list({c.zip, QStringLiteral("$"), QStringLiteral("$"), source, QStringLiteral("$")}),
             settings(c.action)});
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.exitCode, c.exitCode) << readAll(log).toStdString();
        EXPECT_TRUE(boxes().isEmpty()); // log mode: the reasons are in the log
    }
    // After the update case, the zip made by the first case must still test clean.
    EXPECT_EQ(QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-tqq"), good}), 0);
    // The failed create must not leave a file behind.
    EXPECT_FALSE(QFile::exists(unwritable));
}

// A fresh copy of the installation folder, no Studio ever started: the engines run with the
// settings files the registry names, which the installation ships with the editors' defaults.
TEST_F(Engines, FreshInstallationCompressesAndExpands)
{
    // The engine programs and settings files come from the installation folder alone; both
    // settings files must exist as shipped, before any editor has written them.
    const hb::common::EngineValues values = hb::common::engineValuesFor(sb.installFolder());
    ASSERT_TRUE(QFileInfo(values.zipSettings).isFile());
    ASSERT_TRUE(QFileInfo(values.unzipSettings).isFile());
    const QString src = work(QStringLiteral("src/"));
    writeFile(src + QStringLiteral("folder/one.txt"), "first file");
    writeFile(src + QStringLiteral("folder/two.bin"), QByteArray(70000, 'z'));
    writeFile(src + QStringLiteral("single.txt"), "single");
    const QString zip = work(QStringLiteral("fresh.zip"));

    // The tree section is empty; a folder and a single file are packed with the shipped
    // compression settings.
    ProgramRun r =
        run(values.zipEngine,
            {QStringLiteral("kavel"),
             list({zip, QStringLiteral("$"), src + QStringLiteral("folder"), QStringLiteral("$"),
                   src + QStringLiteral("single.txt"), QStringLiteral("$")}),
             values.zipSettings});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(boxes().isEmpty()) << readAll(boxLog()).toStdString();
    EXPECT_EQ(QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-tqq"), zip}), 0);

    // The same zip is then expanded with the shipped decompression settings, with "*.*" standing
    // for all entries.
    const QString dest = work(QStringLiteral("out"));
    r = run(values.unzipEngine,
            {QStringLiteral("kavel"), list({zip, dest, QStringLiteral("*.*"), QStringLiteral("$")}),
             values.unzipSettings});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(boxes().isEmpty()) << readAll(boxLog()).toStdString();
    // Folder names are not stored by default: every file lands in the destination itself.
    for (const char *original : {"folder/one.txt", "folder/two.bin", "single.txt"}) {
        // Only the file name is kept from each source path. For example, "folder/one.txt" is
        // expected at "dest/one.txt", because the shipped settings store no folder names.
        const QString name = QFileInfo(QString::fromUtf8(original)).fileName();
        EXPECT_EQ(readAll(dest + QLatin1Char('/') + name),
                  readAll(src + QString::fromUtf8(original)))
            << original;
    }
}

// Any name a file system allows goes through a list line as a literal path: quotes, wildcards,
// brackets, backslashes and bytes that are not UTF-8, as files, a folder's files and a tree.
TEST_F(Engines, PackerTakesListLinesAsLiteralPaths)
{
    // All paths are built as bytes in the file system's encoding, so a name that is not valid
    // UTF-8 stays byte for byte the same from disk to list to zip.
    const QByteArray src = QFile::encodeName(work(QStringLiteral("names/")));
    // Each file is written with "content of " followed by its name; each name holds a quote,
    // wildcard, bracket, backslash or a Latin-1 byte that a list line must not treat specially.
    const QByteArrayList files = {"*",           "x\" \"a.txt",        "a.txt",      "[a]", "b?",
                                  "back\\slash", "he said \"hi\".txt", "caf\xE9.txt"};
    for (const QByteArray &f : files)
        writeRaw(src + f, "content of " + f);
    // "dir*" is given as a folder: its own "inner [1].txt" is taken and its "deeper" subfolder is
    // not.
    writeRaw(src + "dir*/inner [1].txt", "i");
    writeRaw(src + "dir*/deeper/not taken.txt", "n");
    // This tree, with quotes in its name, contributes "t1.txt", the subfolder "sub/" with
    // "t2?.txt", and an empty folder that must still be stored.
    writeRaw(src + "tree \"q\"/t1.txt", "t");
    writeRaw(src + "tree \"q\"/sub/t2?.txt", "t");
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(src + "tree \"q\"/empty")));
    const QString zip = work(QStringLiteral("names.zip"));
    const QString log = work(QStringLiteral("names.log"));
    // The list is assembled as raw bytes with CRLF line ends, so the non-UTF-8 name reaches the
    // list file unchanged: zip path, tree section, folder section, then every file in the file
    // section.
    QByteArray lines = zip.toUtf8() + "\r\n" + src + "tree \"q\"\r\n$\r\n" + src + "dir*\r\n$\r\n";
    for (const QByteArray &f : files)
        lines += src + f + "\r\n";
    lines += "$\r\n";
    const QString l = work(QStringLiteral("names.txt"));
    writeFile(l, lines);
    // Create, folder names kept and relative, in log mode.
    const QString s = list(L({"4", "6", "3", "", "", "TRUE", "TRUE", "FALSE", "FALSE", "FALSE",
                              "FALSE", "TRUE", "0", "TRUE", "TRUE"})
                               << log,
                           "p.hbs");
    const ProgramRun r = run(engine("hbpacker"), {QStringLiteral("kavel"), l, s});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(boxes().isEmpty()) << readAll(boxLog()).toStdString();
    // The expected names are the files' own names, the folder's inner file without "dir*", and the
    // tree's contents relative to the tree, including the folder entries "sub/" and "empty/"; "not
    // taken.txt" must be absent.
    QByteArrayList expected = files;
    expected << "inner [1].txt"
             << "t1.txt"
             << "sub/"
             << "sub/t2?.txt"
             << "empty/";
    std::sort(expected.begin(), expected.end());
    // Both sides are sorted byte lists, so only the set of stored names matters; the log is
    // printed on failure.
    EXPECT_EQ(storedNames(zip), expected) << readAll(log).toStdString();
    EXPECT_EQ(QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-tqq"), zip}), 0);
}

// Span mode onto a simulated removable medium: the tree, the folder's files and the file all go
// into one set; the erase box names the medium, Yes erases its files and (subfolders off) keeps
// its subfolder. In log mode the first next-medium question is answered Cancel and logged.
TEST_F(Engines, PackerSpansTreesFoldersAndFilesOntoMedia)
{
    const QString src = work(QStringLiteral("span/"));
    // A fixed seed gives the same bytes on every run. Random bytes hardly compress, so the archive
    // is about as large as its input.
    QRandomGenerator random(7);
    // Each byte is the low 8 bits of a 32-bit random value.
    const auto noise = [&](int n) {
        QByteArray b(n, '\0');
        for (char &c : b)
            c = char(random.generate());
        return b;
    };
    writeFile(src + QStringLiteral("tree/a.bin"), noise(90000));
    writeFile(src + QStringLiteral("tree/sub/b.bin"), noise(90000));
    writeFile(src + QStringLiteral("folder/c.bin"), noise(60000));
    writeFile(src + QStringLiteral("folder/deeper/not taken.txt"), "n");
    writeFile(src + QStringLiteral("single.bin"), noise(50000));
    // The medium starts with a loose file and a subfolder, so the erase question has something to
    // erase and something to keep.
    const QString m = work(QStringLiteral("medium"));
    writeFile(m + QStringLiteral("/old file.txt"), "old");
    writeFile(m + QStringLiteral("/keep/inner.txt"), "kept");
    const QString zip = m + QStringLiteral("/a.zip");
    const QString l = list({zip, src + QStringLiteral("tree"), QStringLiteral("$"),
                            src + QStringLiteral("folder"), QStringLiteral("$"),
                            src + QStringLiteral("single.bin"), QStringLiteral("$")});
    // Identical settings except the last line: an empty log means boxes, a path means log mode.
    const auto settings = [&](const QString &log) {
        return list(L({"4", "5", "3", "", "", "TRUE", "TRUE", "FALSE", "FALSE", "FALSE", "TRUE",
                       "TRUE", "2", "FALSE", "FALSE"})
                        << log,
                    "span.hbs");
    };
    // Names the folder `m` as the simulated removable medium, with the value after the colon
    // passed on unchanged.
    const QString media = QStringLiteral("HB_SIMULATED_MEDIA=") + m + QStringLiteral(":131072");
    // The boxes take these answers in order: "Yes" for the first box, which the checks below
    // expect to be the erase question, and then alternating "OK" and "Yes" for the boxes that
    // follow.
    QStringList answers{QStringLiteral("Yes")};
    for (int i = 0; i < 8; ++i)
        answers << QStringLiteral("OK") << QStringLiteral("Yes");
    const ProgramRun r =
        run(engine("hbpacker"), {QStringLiteral("kavel"), l, settings(QString())},
            {media, QStringLiteral("HB_MESSAGEBOX_ANSWERS=") + answers.join(QLatin1Char(','))});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    const auto b = boxes();
    // At least four boxes are required; only the first two, the erase question and the request for
    // medium 2, are checked by text.
    ASSERT_GE(b.size(), 4) << readAll(boxLog()).toStdString();
    EXPECT_EQ(caption(b[0]), QStringLiteral("Orvanta Zip"));
    EXPECT_TRUE(
        text(b[0]).startsWith(QStringLiteral("Erase the files at the top of the medium ") + m))
        << text(b[0]).toStdString();
    EXPECT_EQ(caption(b[1]), QStringLiteral("Orvanta Zip"));
    EXPECT_TRUE(text(b[1]).contains(QStringLiteral("Insert medium 2"))) << text(b[1]).toStdString();
    // The first medium: its file erased, its subfolder kept, the first volume written.
    const QString first = m + QStringLiteral(".out/1");
    EXPECT_FALSE(QFile::exists(first + QStringLiteral("/old file.txt")));
    EXPECT_EQ(readAll(first + QStringLiteral("/keep/inner.txt")), QStringLiteral("kept"));
    // The volumes in one folder as a.z01 ... a.zip, joined by zip -s 0.
    const QString j = work(QStringLiteral("joined/"));
    ASSERT_TRUE(QDir().mkpath(j));
    // Copies volume N to "a.zNN" with two digits, so volume 1 becomes "a.z01". After the loop, `n`
    // is one past the last volume found, so the ASSERT below requires at least two volumes before
    // the final part.
    int n = 1;
    for (; QFile::exists(m + QStringLiteral(".out/%1/a.zip").arg(n)); ++n)
        ASSERT_TRUE(QFile::copy(m + QStringLiteral(".out/%1/a.zip").arg(n),
                                j + QStringLiteral("a.z%1").arg(n, 2, 10, QLatin1Char('0'))));
    ASSERT_GE(n, 3);
    // The final part is the zip left on the medium itself, copied as "a.zip", which closes the
    // split set.
    ASSERT_TRUE(QFile::copy(zip, j + QStringLiteral("a.zip")));
    // Info-ZIP's `zip -s 0` joins the split set into the single archive "w.zip", which Python can
    // then read.
    ASSERT_EQ(QProcess::execute(QStringLiteral("zip"),
                                {QStringLiteral("-q"), QStringLiteral("-s"), QStringLiteral("0"),
                                 QStringLiteral("--out"), j + QStringLiteral("w.zip"),
                                 j + QStringLiteral("a.zip")}),
              0);
    // Names relative to the folder each item was given in.
    EXPECT_EQ(storedNames(j + QStringLiteral("w.zip")),
              (QByteArrayList{"a.bin", "c.bin", "single.bin", "sub/", "sub/b.bin"}));

    // Log mode: the erase question answered No, the next medium Cancel; both logged.
    QDir(m + QStringLiteral(".out")).removeRecursively();
    QDir(m).removeRecursively();
    // The medium is rebuilt with only the loose file, so the check below shows that the "No"
    // answer kept it.
    writeFile(m + QStringLiteral("/old file.txt"), "old");
    const QString log = work(QStringLiteral("span.log"));
    // No answers are passed; in log mode the engine answers and logs the questions itself, as the
    // checks on the log text show.
    const ProgramRun logged =
        run(engine("hbpacker"), {QStringLiteral("kavel"), l, settings(log)}, {media});
    // The cancelled next-medium question leaves the set unfinished, and exit code 2 reports it.
    EXPECT_EQ(logged.exitCode, 2) << logged.err.constData();
    EXPECT_TRUE(boxes().isEmpty());
    const QString written = readAll(log);
    EXPECT_TRUE(written.contains(QStringLiteral("Erase the files"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("Insert medium 2"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("incomplete and cannot be read")))
        << written.toStdString();
    EXPECT_EQ(readAll(m + QStringLiteral("/old file.txt")), QStringLiteral("old"));
    // The source file must still be there after the cancelled run.
    EXPECT_TRUE(QFile::exists(src + QStringLiteral("single.bin")));
}

// ---- hbpacker with the scripted writer ----------------------------------------------------------

class Packer : public Engines
{
protected:
    // Fixed packer settings: the action on the first line, "7" on the second (the checks read it
    // back as the call's factor), span on the eleventh and the log path last.
    QString settings(const QString &log, int action = 4, bool span = false)
    {
        return list({QString::number(action), QStringLiteral("7"), QStringLiteral("4"), QString(),
                     QString(), QStringLiteral("TRUE"), QStringLiteral("TRUE"),
                     QStringLiteral("TRUE"), QStringLiteral("FALSE"), QStringLiteral("FALSE"),
                     span ? QStringLiteral("TRUE") : QStringLiteral("FALSE"),
                     QStringLiteral("TRUE"), QStringLiteral("0"), QStringLiteral("TRUE"),
                     QStringLiteral("TRUE"), log},
                    "p.hbs");
    }
    // One JSON object per writer call, read from the record the scripted packer writes. A missing
    // record file gives an empty list, which the tests read as "no call made".
    QList<QJsonObject> calls() const
    {
        QList<QJsonObject> out;
        QFile f(record());
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    out << QJsonDocument::fromJson(line).object();
        return out;
    }
    QString record() const { return sb.tempFolder() + QStringLiteral("calls.jsonl"); }
    // The old record is removed first, so `calls()` shows only this run. The scripted writer
    // replays the `messages` string to the engine; it is empty when none is given.
    ProgramRun pack(const QString &l, const QString &s, const QString &messages = {})
    {
        QFile::remove(record());
        return run(kScriptedPacker, {QStringLiteral("kavel"), l, s},
                   {QStringLiteral("HB_FAKE_ZIP_RECORD=") + record(),
                    QStringLiteral("HB_FAKE_ZIP_MESSAGES=") + messages});
    }
};

TEST_F(Packer, TwoJobsInLogMode)
{
    // Old contents are written to the log first, so the line count below shows whether the run
    // replaced or appended to it.
    const QString log = work(QStringLiteral("pack.log"));
    writeFile(log, "old contents\r\n");
    // Two jobs in one list: the second zip line starts a new job after the first job's third "$",
    // and the second job's file section ends at the end of the list without a "$". The messages
    // string holds three entries separated by ";;", each with two numbers and a text split by "|".
    const ProgramRun r = pack(list(L({"/z/one.zip", "/t", "$", "/f", "$", "/x.txt", "/y z.txt", "$",
                                      "/z/two.zip", "$", "$", "/w.txt"})),
                              settings(log),
                              QStringLiteral("1|2|ZIPCORE: file not found: /x.txt;;"
                                             "13|0|  adding: x.txt;;2|1|a zipcore warning"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(boxes().isEmpty());
    const auto c = calls();
    ASSERT_EQ(c.size(), 2);
    // Expected items per call: trees get "T:", folders "F:" and single files "N:", in list order;
    // a space inside a name is kept.
    const QStringList items[] = {L({"T:/t", "F:/f", "N:/x.txt", "N:/y z.txt"}), L({"N:/w.txt"})};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(c[i][QStringLiteral("operation")].toInt(), 4);
        EXPECT_EQ(c[i][QStringLiteral("items")].toVariant().toStringList(), items[i]);
        EXPECT_EQ(c[i][QStringLiteral("factor")].toInt(), 7);
        // Bit 0x1 of the recorded options must be clear for both calls.
        EXPECT_EQ(c[i][QStringLiteral("options")].toInt() & 0x1, 0);
    }
    EXPECT_EQ(c[1][QStringLiteral("zip")].toString(), QStringLiteral("/z/two.zip"));
    QStringList lines;
    ASSERT_TRUE(hb::platform::readTextLines(log, &lines));
    // One call per job, two logged messages each (13 is not logged); the log was replaced.
    ASSERT_EQ(lines.size(), 4);
    // The same messages come back for each call, so the log holds two lines per job. The logged
    // text drops the "ZIPCORE:" prefix but keeps the space that followed it, and "a zipcore
    // warning" appears as "a warning".
    EXPECT_EQ(lines[0], QStringLiteral(" file not found: /x.txt"));
    EXPECT_EQ(lines[1], QStringLiteral("a warning"));
}

TEST_F(Packer, InteractiveMessagesAreBoxesTitledOrvantaZip)
{
    // An empty log path means interactive mode: the library's message becomes a box instead of a
    // log line.
    const ProgramRun r = pack(list(L({"/z.zip", "$", "$", "/a"})), settings(QString()),
                              QStringLiteral("1|2|ZIPCORE: cannot read /a"));
    EXPECT_EQ(r.exitCode, 0);
    const auto b = boxes();
    ASSERT_EQ(b.size(), 1);
    EXPECT_EQ(caption(b[0]), QStringLiteral("Orvanta Zip"));
    // The same "ZIPCORE:" prefix is removed from the box text, leaving its leading space.
    EXPECT_EQ(text(b[0]), QStringLiteral(" cannot read /a"));
    EXPECT_EQ(b[0].value(QStringLiteral("icon")).toString(), QStringLiteral("error"));
}

TEST_F(Packer, NothingToDoAndSpannedTreesAreKept)
{
    // Three empty sections: no call.
    const ProgramRun r = pack(list(L({"/z.zip", "$", "$", "$"})), settings(QString(), 4, false));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_TRUE(boxes().isEmpty());
    // Span with trees only: the trees go in one call.
    const ProgramRun spanned =
        pack(list(L({"/z.zip", "/tree1", "/tree2", "$", "$", "$"})), settings(QString(), 4, true));
    EXPECT_EQ(spanned.exitCode, 0);
    const auto c = calls();
    // In span mode the trees are still packed together in one call.
    ASSERT_EQ(c.size(), 1);
    EXPECT_EQ(c[0][QStringLiteral("items")].toVariant().toStringList(),
              L({"T:/tree1", "T:/tree2"}));
}

TEST_F(Packer, AnotherActionIsRefused)
{
    // Action 2 is refused before any writer call; the box text names the first line of the
    // settings file.
    const ProgramRun r = pack(list(L({"/z.zip", "$", "$", "/a", "$"})), settings(QString(), 2));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(calls().isEmpty());
    auto b = boxes();
    ASSERT_EQ(b.size(), 1);
    EXPECT_EQ(caption(b[0]), QStringLiteral("Orvanta Zip"));
    EXPECT_TRUE(text(b[0]).startsWith(QStringLiteral("Line 1 of"))) << text(b[0]).toStdString();

    const QString log = work(QStringLiteral("refused.log"));
    // In log mode the same refusal text is written at the start of the log, with no box shown.
    const ProgramRun r2 = pack(list(L({"/z.zip", "$", "$", "/a", "$"})), settings(log, 2));
    EXPECT_EQ(r2.exitCode, 1);
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_TRUE(readAll(log).startsWith(QStringLiteral("Line 1 of")));
}

TEST_F(Packer, BadSettingsFileIsAnInputError)
{
    const QString s = list(L({"4", "five"}), "bad.hbs");
    const ProgramRun r = pack(list(L({"/z.zip", "$", "$", "/a", "$"})), s);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(calls().isEmpty());
    const auto b = boxes();
    ASSERT_EQ(b.size(), 1);
    EXPECT_EQ(caption(b[0]), QStringLiteral("Orvanta Zip"));
    EXPECT_TRUE(text(b[0]).contains(QStringLiteral("line 2")));
}

// ---- hbtester ---------------------------------------------------------------------------------

TEST_F(Engines, TesterGoesOnAfterMissingAndDamagedZips)
{
    const QString good = work(QStringLiteral("good.zip")), bad = work(QStringLiteral("bad.zip"));
    // "d/b.txt" gives the zip a second entry inside a folder.
    makeZip(good, L({"a.txt=some text that compresses text text text", "d/b.txt=more"}));
    // A damaged member: the stored data no longer matches its CRC.
    QFile::copy(good, bad);
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray data = f.readAll();
        // XOR with 0x55 always changes that byte and keeps the file's length; the check below
        // expects the resulting box to name "a.txt".
        data[40] = char(data[40] ^ 0x55);
        f.seek(0);
        f.write(data);
    }
    const QString missing = work(QStringLiteral("missing.zip"));
    // The list holds a good zip, a missing one, the damaged one and the good one again; a box is
    // expected for each of the two failures.
    const ProgramRun r = run(
        engine("hbtester"), {QStringLiteral("kavel"), list(QStringList{good, missing, bad, good})});
    EXPECT_EQ(r.exitCode, 2); // the failures reach the exit code
    const auto b = boxes();
    ASSERT_EQ(b.size(), 2);
    EXPECT_EQ(caption(b[0]), QStringLiteral("Orvanta Zip Test"));
    EXPECT_TRUE(text(b[0]).startsWith(QStringLiteral("ZIPCORE: ")));
    EXPECT_TRUE(text(b[0]).contains(missing));
    EXPECT_EQ(caption(b[1]), QStringLiteral("Orvanta Zip Test"));
    EXPECT_TRUE(text(b[1]).contains(QStringLiteral("a.txt"))) << text(b[1]).toStdString();

    // An empty list is no error: exit 0 with no boxes.
    const ProgramRun empty =
        run(engine("hbtester"), {QStringLiteral("kavel"), list({}, "empty.txt")});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(Engines, TesterExitCodeTellsWhetherEveryZipTestedClean)
{
    const QString good = work(QStringLiteral("good.zip"));
    makeZip(good, L({"a.txt=some text that compresses text text text", "d/b.txt=more"}));
    const QString truncated = work(QStringLiteral("truncated.zip"));
    {
        QFile in(good), out(truncated);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        const QByteArray data = in.readAll();
        // Only the first half of the good zip's bytes is kept.
        out.write(data.left(data.size() / 2));
    }
    // Any truncated zip in the list makes the exit code 2, wherever it stands; good zips alone
    // give 0.
    const struct
    {
        QStringList zips;
        int exitCode;
    } cases[] = {
        {{good}, 0},
        {{good, good}, 0},
        {{truncated}, 2},
        {{good, truncated, good}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zips.join(QLatin1Char(' ')).toStdString());
        const ProgramRun r = run(engine("hbtester"), {QStringLiteral("kavel"), list(c.zips)});
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(boxes().size(), c.exitCode ? 1 : 0); // the library's box about the truncated zip
    }
}

// ---- hbunpacker ---------------------------------------------------------------------------------

class Unpacker : public Engines
{
protected:
    // Unpacker settings, one per line: action, overwrite, replace read-only files, a fixed "3",
    // password, keep folder names, short names, new-folder suffix and log path. The tests show
    // that "$" extracts into the destination itself, while another suffix, even an empty one, adds
    // a folder named after the zip plus that suffix.
    QString settings(int action, int overwrite, const QString &log = {},
                     const QString &suffix = QStringLiteral("$"), bool preserve = true,
                     const QString &password = {}, bool readOnly = true, bool dosify = false)
    {
        return list({QString::number(action), QString::number(overwrite),
                     readOnly ? QStringLiteral("TRUE") : QStringLiteral("FALSE"),
                     QStringLiteral("3"), password,
                     preserve ? QStringLiteral("TRUE") : QStringLiteral("FALSE"),
                     dosify ? QStringLiteral("TRUE") : QStringLiteral("FALSE"), suffix, log},
                    "u.hbs");
    }
    // The answers variable is always set, empty when none is given; `cwd` is the started process's
    // current folder, against which relative destinations are resolved.
    ProgramRun unpack(const QStringList &lines, const QString &s, const QString &answers = {},
                      const QString &cwd = {})
    {
        return run(engine("hbunpacker"), {QStringLiteral("kavel"), list(lines), s},
                   {QStringLiteral("HB_MESSAGEBOX_ANSWERS=") + answers}, cwd);
    }
};

TEST_F(Unpacker, ActionTimesOverwriteTimesExistingFile)
{
    const QString zip = work(QStringLiteral("a.zip"));
    makeZip(zip, L({"a.txt=new"}));
    // Expected contents of a.txt in three destinations where it was missing, older and newer
    // than the entry ("-": still missing), and the boxes answered.
    const struct
    {
        // `missing`, `older` and `newer` give the expected contents of a.txt in each destination.
        // By the table, action 1 extracts every entry, action 2 only entries newer than the file
        // or missing, and action 3 only files that already exist and are older. Overwrite 1 never
        // replaces, 3 always replaces and 2 asks.
        int action, overwrite;
        const char *answers;
        const char *missing, *older, *newer;
        int boxes;
    } cases[] = {
        {1, 1, "", "new", "old", "old", 0},
        {1, 3, "", "new", "new", "new", 0},
        {1, 2, "Yes,No", "new", "new", "old", 2},
        {1, 2, "Rename,No to All", "new", "old", "old", 2},
        {2, 3, "", "new", "new", "old", 0},
        {2, 1, "", "new", "old", "old", 0},
        {2, 2, "Yes", "new", "new", "old", 1},
        {3, 3, "", "-", "new", "old", 0},
        {3, 1, "", "-", "old", "old", 0},
    };
    // `n` names each case's own folder ("t0/", "t1/", ...) and labels its failures.
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(n);
        const QString base = work(QStringLiteral("t%1/").arg(n++));
        // The older file is dated 2010 and the newer one 2030, on either side of the entry's 2020
        // time.
        writeFile(base + QStringLiteral("older/a.txt"), "old", 2010);
        writeFile(base + QStringLiteral("newer/a.txt"), "old", 2030);
        QStringList lines;
        // One job per destination in a single list, each taking only "a.txt".
        for (const char *d : {"missing", "older", "newer"})
            lines << zip << base + QString::fromLatin1(d) << QStringLiteral("a.txt")
                  << QStringLiteral("$");
        const ProgramRun r =
            unpack(lines, settings(c.action, c.overwrite), QString::fromUtf8(c.answers));
        EXPECT_EQ(r.exitCode, 0);
        // Returns "-" when the file was not created, matching the table's mark for "still
        // missing".
        const auto content = [&](const char *d) {
            const QString p = base + QString::fromLatin1(d) + QStringLiteral("/a.txt");
            return QFile::exists(p) ? readAll(p) : QStringLiteral("-");
        };
        EXPECT_EQ(content("missing"), QString::fromUtf8(c.missing));
        EXPECT_EQ(content("older"), QString::fromUtf8(c.older));
        EXPECT_EQ(content("newer"), QString::fromUtf8(c.newer));
        const auto b = boxes();
        ASSERT_EQ(b.size(), c.boxes);
        // Every box is the replace question titled "Orvanta Unzip", with these five buttons in
        // this order.
        for (const auto &box : b) {
            EXPECT_EQ(caption(box), QStringLiteral("Orvanta Unzip"));
            EXPECT_TRUE(text(box).startsWith(QStringLiteral("Replace existing file ")));
            EXPECT_EQ(box.value(QStringLiteral("buttons")).toStringList(),
                      L({"Yes", "Yes to All", "No", "No to All", "Rename"}));
        }
        // With "Rename", the entry is written next to the older file as "a (2).txt", and the older
        // file keeps "old".
        if (QString::fromUtf8(c.answers).startsWith(QStringLiteral("Rename"))) {
            EXPECT_EQ(readAll(base + QStringLiteral("older/a (2).txt")), QStringLiteral("new"));
        }
    }
}

TEST_F(Unpacker, LogModeKeepsTheFileAndSaysSo)
{
    const QString zip = work(QStringLiteral("a.zip"));
    makeZip(zip, L({"a.txt=new", "b.txt=bee"}));
    const QString dest = work(QStringLiteral("out"));
    writeFile(dest + QStringLiteral("/a.txt"), "old", 2010);
    const QString log = work(QStringLiteral("u.log"));
    // Overwrite 2 would ask; in log mode no box is shown, the file is kept, and the question is
    // logged with the answer "No" and a CRLF line end.
    const ProgramRun r =
        unpack({zip, dest, QStringLiteral("*.*"), QStringLiteral("$")}, settings(1, 2, log));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_EQ(readAll(dest + QStringLiteral("/a.txt")), QStringLiteral("old"));
    EXPECT_EQ(readAll(dest + QStringLiteral("/b.txt")), QStringLiteral("bee"));
    const QString logged = readAll(log);
    EXPECT_TRUE(logged.contains(QStringLiteral("Replace existing file ") + dest +
                                QStringLiteral("/a.txt? No\r\n")))
        << logged.toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("b.txt")));
}

TEST_F(Unpacker, NewFoldersAndFolderNames)
{
    const QString zip = work(QStringLiteral("pack.zip"));
    makeZip(zip, L({"top.txt=t", "d/e/deep.txt=d", "d/other.txt=o"}));
    const struct
    {
        const char *suffix;
        bool preserve;
        QStringList items;
        QStringList expected; // relative to the destination
    } cases[] = {
        {"$", true, L({"*.*", "d/e/*.*"}), L({"top.txt", "d/e/deep.txt"})},
        {"_x", true, L({"d/e/deep.txt"}), L({"pack_x/d/e/deep.txt"})},
        {"", true, L({"top.txt"}), L({"pack/top.txt"})},
        {"$", false, L({"d/e/deep.txt", "d/*.*"}), L({"deep.txt", "other.txt"})},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(n);
        const QString dest = work(QStringLiteral("n%1/new/dest").arg(n++)); // made when missing
        QStringList lines{zip, dest};
        // The destination does not exist yet; the engine creates it, including its missing
        // parents.
        lines << c.items << QStringLiteral("$");
        const ProgramRun r =
            unpack(lines, settings(1, 3, {}, QString::fromUtf8(c.suffix), c.preserve));
        EXPECT_EQ(r.exitCode, 0);
        QStringList found;
        // Only files are collected, so folders made along the way do not affect the comparison.
        QDirIterator it(dest, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(dest).relativeFilePath(it.next());
        found.sort();
        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(found, expected);
    }
}

TEST_F(Unpacker, ViewInstallAndEmptyLists)
{
    const QString zip = work(QStringLiteral("v.zip"));
    makeZip(zip, L({"readme.txt=r", "docs/guide.txt=g", "docs/more/x.txt=x"}));
    const QString view = work(QStringLiteral("view"));
    // A list of a single item line without a closing "$" still extracts that one entry, keeping
    // its folder name and nothing else.
    EXPECT_EQ(unpack({zip, view, QStringLiteral("docs/guide.txt")}, settings(1, 3)).exitCode, 0);
    EXPECT_EQ(readAll(view + QStringLiteral("/docs/guide.txt")), QStringLiteral("g"));
    EXPECT_FALSE(QFile::exists(view + QStringLiteral("/readme.txt")));

    const QString install = work(QStringLiteral("install"));
    EXPECT_EQ(unpack({zip, install, QStringLiteral("*.*"), QStringLiteral("docs/*.*"),
                      QStringLiteral("docs/more/*.*"), QStringLiteral("$")},
                     settings(1, 3))
                  .exitCode,
              0);
    for (const char *f : {"/readme.txt", "/docs/guide.txt", "/docs/more/x.txt"})
        EXPECT_TRUE(QFile::exists(install + QString::fromLatin1(f))) << f;

    // A list holding only "$" does nothing and ends with exit code 0.
    EXPECT_EQ(unpack({QStringLiteral("$")}, settings(1, 3)).exitCode, 0);
    EXPECT_TRUE(boxes().isEmpty());

    // An empty destination is the zip's folder; a relative one is relative to the current folder.
    EXPECT_EQ(
        unpack({zip, QString(), QStringLiteral("readme.txt"), QStringLiteral("$")}, settings(1, 3))
            .exitCode,
        0);
    // With an empty destination the entry lands in the zip's own folder, which is the work folder.
    EXPECT_TRUE(QFile::exists(work(QStringLiteral("readme.txt"))));
    QDir().mkpath(work(QStringLiteral("cwd")));
    // "rel" is resolved against the current folder passed to the process, giving "cwd/rel".
    EXPECT_EQ(
        unpack({zip, QStringLiteral("rel"), QStringLiteral("readme.txt"), QStringLiteral("$")},
               settings(1, 3), {}, work(QStringLiteral("cwd")))
            .exitCode,
        0);
    EXPECT_TRUE(QFile::exists(work(QStringLiteral("cwd/rel/readme.txt"))));
}

TEST_F(Unpacker, ReadOnlyFilesAndShortNames)
{
    const QString zip = work(QStringLiteral("r.zip"));
    makeZip(zip, L({"a.txt=new", "Long File Name.text=l"}));
    for (bool replaceReadOnly : {false, true}) {
        const QString dest = work(replaceReadOnly ? QStringLiteral("ro1") : QStringLiteral("ro0"));
        writeFile(dest + QStringLiteral("/a.txt"), "old", 2010);
        // The existing file is left readable by its owner only; the read-only setting decides
        // whether it is replaced.
        QFile::setPermissions(dest + QStringLiteral("/a.txt"), QFileDevice::ReadOwner);
        EXPECT_EQ(unpack({zip, dest, QStringLiteral("a.txt"), QStringLiteral("$")},
                         settings(1, 3, {}, QStringLiteral("$"), true, {}, replaceReadOnly))
                      .exitCode,
                  0);
        EXPECT_EQ(readAll(dest + QStringLiteral("/a.txt")),
                  replaceReadOnly ? QStringLiteral("new") : QStringLiteral("old"));
    }
    const QString dos = work(QStringLiteral("dos"));
    EXPECT_EQ(unpack({zip, dos, QStringLiteral("*.*"), QStringLiteral("$")},
                     settings(1, 3, {}, QStringLiteral("$"), true, {}, true, true))
                  .exitCode,
              0);
    QStringList names = QDir(dos).entryList(QDir::Files, QDir::Name);
    // With short names on, each file gets an upper-case 8.3 name: "a.txt" becomes "A.TXT", and
    // "Long File Name.text" becomes "LONGFI~1.TEX".
    EXPECT_EQ(names, L({"A.TXT", "LONGFI~1.TEX"}));
}

// Each item line names exactly its stored entry, whatever its name holds; "folder/*.*" is a
// folder's files (a stored name ending in "/*.*" cannot be told from it and is read so too).
TEST_F(Unpacker, ItemLinesNameExactlyTheirEntry)
{
    const QString zip = work(QStringLiteral("names.zip"));
    makeZip(zip, L({"*=1", "x\" \"a.txt=2", "a.txt=3", "[a]=4", "b?=5", "line\nbreak=6",
                    "back\\slash=7", "empty/=", "d/*.*=8", "d/x.txt=9", "d/sub/y.txt=10"}));
    const struct
    {
        const char *line;
        QStringList tree;
        int exitCode;
    } cases[] = {
        {"*", L({"*"}), 0},
        {"x\" \"a.txt", L({"x\" \"a.txt"}), 0},
        {"a.txt", L({"a.txt"}), 0},
        {"[a]", L({"[a]"}), 0},
        {"b?", L({"b?"}), 0},
        {"empty/", L({"empty/"}), 0},
        {"back\\slash", {}, 2}, // named, and refused as an unsafe name
        {"d/*.*", L({"d/", "d/*.*", "d/x.txt"}), 0},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const QString dest = work(QStringLiteral("n%1").arg(n++));
        const QString log = work(QStringLiteral("n.log"));
        const ProgramRun r = unpack({zip, dest, QString::fromUtf8(c.line), QStringLiteral("$")},
                                    settings(1, 3, log));
        EXPECT_EQ(r.exitCode, c.exitCode) << readAll(log).toStdString();
        EXPECT_EQ(treeOf(dest), c.tree) << readAll(log).toStdString();
    }
}

// An item line that takes nothing and a read-only file kept are named, in a box or in the log.
TEST_F(Unpacker, MissingItemsAndReadOnlyFilesKeptAreNamed)
{
    const QString zip = work(QStringLiteral("r.zip"));
    makeZip(zip, L({"a.txt=new", "b.txt=bee"}));
    for (bool logMode : {false, true}) {
        SCOPED_TRACE(logMode ? "log" : "boxes");
        const QString dest = work(logMode ? QStringLiteral("l") : QStringLiteral("b"));
        // The file is dated 2010 and made read-only, and the settings keep read-only files, so its
        // kept copy must be reported.
        writeFile(dest + QStringLiteral("/a.txt"), "old", 2010);
        QFile::setPermissions(dest + QStringLiteral("/a.txt"), QFileDevice::ReadOwner);
        const QString log = logMode ? work(QStringLiteral("m.log")) : QString();
        // "nothing" matches no entry; the items after it must still be extracted.
        const ProgramRun r = unpack({zip, dest, QStringLiteral("a.txt"), QStringLiteral("nothing"),
                                     QStringLiteral("b.txt"), QStringLiteral("$")},
                                    settings(1, 3, log, QStringLiteral("$"), true, {}, false));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(readAll(dest + QStringLiteral("/a.txt")), QStringLiteral("old"));
        EXPECT_EQ(readAll(dest + QStringLiteral("/b.txt")), QStringLiteral("bee"));
        QStringList said;
        if (logMode) {
            ASSERT_TRUE(hb::platform::readTextLines(log, &said));
        } else {
            for (const auto &box : boxes())
                said << text(box);
        }
        // Both reports start with a space and are the same whether they appear in a box or in the
        // log.
        EXPECT_TRUE(said.contains(QStringLiteral(" not in the zip file: nothing")))
            << said.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral(" read-only file kept, not replaced: ") + dest +
                                  QStringLiteral("/a.txt")))
            << said.join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(Unpacker, PasswordIsAskedOncePerZip)
{
    const QString src = work(QStringLiteral("src"));
    writeFile(src + QStringLiteral("/one.txt"), "1");
    writeFile(src + QStringLiteral("/two.txt"), "2");
    const QString zip = work(QStringLiteral("secret.zip"));
    // Info-ZIP's `-P` encrypts both entries with the given password; running from `src` stores the
    // bare file names.
    ASSERT_EQ(
        QProcess::execute(
            QStringLiteral("sh"),
            {QStringLiteral("-c"),
             QStringLiteral("cd '%1' && zip -q -P secret '%2' one.txt two.txt").arg(src, zip)}),
        0);
    const QStringList items{QStringLiteral("*.*"), QStringLiteral("$")};
    // The settings' password opens everything without a question.
    {
        const QString dest = work(QStringLiteral("p0"));
        // With the password in the settings, both entries open without a box.
        EXPECT_EQ(unpack(QStringList{zip, dest} + items,
                         settings(1, 3, {}, QStringLiteral("$"), true, QStringLiteral("secret")))
                      .exitCode,
                  0);
        EXPECT_TRUE(boxes().isEmpty());
        EXPECT_EQ(readAll(dest + QStringLiteral("/two.txt")), QStringLiteral("2"));
    }
    // No password: one box; the answer serves both entries.
    {
        const QString dest = work(QStringLiteral("p1"));
        // "OK:secret" answers the password box with OK and that text; the single answer serves
        // both entries.
        EXPECT_EQ(
            unpack(QStringList{zip, dest} + items, settings(1, 3), QStringLiteral("OK:secret"))
                .exitCode,
            0);
        const auto b = boxes();
        ASSERT_EQ(b.size(), 1);
        EXPECT_EQ(caption(b[0]), QStringLiteral("Orvanta Unzip"));
        EXPECT_EQ(readAll(dest + QStringLiteral("/one.txt")), QStringLiteral("1"));
        EXPECT_EQ(readAll(dest + QStringLiteral("/two.txt")), QStringLiteral("2"));
    }
    // A wrong answer: asked once, then both entries are skipped and reported in one box.
    {
        const QString dest = work(QStringLiteral("p2"));
        // A wrong password is asked for only once; the second box reports both skipped entries
        // together, and the exit code is 2.
        EXPECT_EQ(unpack(QStringList{zip, dest} + items, settings(1, 3), QStringLiteral("OK:wrong"))
                      .exitCode,
                  2);
        const auto b = boxes();
        ASSERT_EQ(b.size(), 2);
        // The box log records the text typed into the password box under "input".
        EXPECT_EQ(b[0].value(QStringLiteral("input")).toString(), QStringLiteral("wrong"));
        EXPECT_EQ(caption(b[1]), QStringLiteral("Orvanta Unzip"));
        EXPECT_TRUE(text(b[1]).startsWith(QStringLiteral(" 2 encrypted entries skipped")))
            << text(b[1]).toStdString();
        EXPECT_FALSE(QFile::exists(dest + QStringLiteral("/one.txt")));
        EXPECT_FALSE(QFile::exists(dest + QStringLiteral("/two.txt")));
    }
    // Log mode: no box; the question and the skipped entries are logged.
    {
        const QString dest = work(QStringLiteral("p3"));
        const QString log = work(QStringLiteral("p3.log"));
        // In log mode no password can be asked, so both entries are skipped: exit code 2, and one
        // log line counts them.
        EXPECT_EQ(unpack(QStringList{zip, dest} + items, settings(1, 3, log)).exitCode, 2);
        EXPECT_TRUE(boxes().isEmpty());
        const QString logged = readAll(log);
        EXPECT_TRUE(logged.contains(QStringLiteral("no password in log mode, skipped")));
        EXPECT_EQ(logged.count(QStringLiteral("2 encrypted entries skipped")), 1)
            << logged.toStdString();
    }
}

TEST_F(Unpacker, UnknownActionOrOverwriteIsRefused)
{
    const QString zip = work(QStringLiteral("a.zip"));
    makeZip(zip, L({"a.txt=x"}));
    // Action 0, which the preferences editor writes for an action list without a selection, is
    // read as the library reads it: extract all.
    {
        const QString dest = work(QStringLiteral("zero"));
        // Action 0 behaves like action 1: everything is extracted, with no box.
        EXPECT_EQ(unpack({zip, dest, QStringLiteral("*.*"), QStringLiteral("$")}, settings(0, 3))
                      .exitCode,
                  0);
        EXPECT_TRUE(boxes().isEmpty());
        EXPECT_EQ(readAll(dest + QStringLiteral("/a.txt")), QStringLiteral("x"));
    }
    const QString dest = work(QStringLiteral("refused"));
    for (const auto &[action, overwrite] : {std::pair{4, 2}, std::pair{-1, 2}, std::pair{1, 0}}) {
        const ProgramRun r = unpack({zip, dest, QStringLiteral("*.*"), QStringLiteral("$")},
                                    settings(action, overwrite));
        EXPECT_EQ(r.exitCode, 1);
        const auto b = boxes();
        ASSERT_EQ(b.size(), 1);
        EXPECT_EQ(caption(b[0]), QStringLiteral("Orvanta Unzip"));
        EXPECT_TRUE(text(b[0]).startsWith(overwrite != 0 ? QStringLiteral("Line 1")
                                                         : QStringLiteral("Line 2")));
        // The refusal comes before anything is extracted, so the destination is never created.
        EXPECT_FALSE(QFile::exists(dest));
    }
}

} // namespace
