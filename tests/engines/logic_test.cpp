// SPDX-License-Identifier: GPL-3.0-or-later
// The engines' logic without windows or processes: the message rules, the command line check, the
// list files, the settings applied to the writing component, the packer's worker with a scripted
// writer, the unpacker's groups and destinations, and the controller's buttons.
#include "engines/frame/engineprogress.h"
#include "engines/frame/enginestart.h"
#include "engines/frame/pathlabel.h"
#include "engines/packer/packerengine.h"
#include "engines/unpacker/unpackerengine.h"
#include "platform/messagebox.h"
#include "platform/textfile.h"
#include "tests/engines/scriptedwriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace hb::engines;
using hb::common::CompressionSettings;
using hb::common::DecompressionSettings;

namespace {

// Writes the lines through the platform's text writer and returns the path; a failed write is
// reported, but the test goes on.
QString writeList(const QTemporaryDir &dir, const QStringList &lines, const char *name = "list.txt")
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    EXPECT_TRUE(hb::platform::writeTextLines(path, lines));
    return path;
}

// A list file of exactly these bytes.
QString writeBytes(const QTemporaryDir &dir, const QByteArray &bytes)
{
    // Unlike writeList, the bytes go out unchanged, so line endings and bytes that are not UTF-8
    // are exactly what the test passes.
    const QString path = dir.filePath(QStringLiteral("bytes.txt"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// Turns UTF-8 literals into a QStringList to keep the case tables short.
QStringList L(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *i : items)
        out << QString::fromUtf8(i);
    return out;
}

// Does the same for raw byte lines, the type the job and group readers fill.
QByteArrayList B(std::initializer_list<const char *> items)
{
    QByteArrayList out;
    for (const char *i : items)
        out << QByteArray(i);
    return out;
}

} // namespace

TEST(EngineMessages, BrandWordGoesWithTheCharacterAfterIt)
{
    const struct
    {
        const char *in, *out;
    } cases[] = {
        {"ZIPCORE: file not found", " file not found"},
        {"zipcore: file not found", " file not found"},
        {"ZipCore:x", "x"},
        {"error in ZIPCORE-module ZIPCORE: y", "error in module ZIPCORE: y"},
        {"ends with ZIPCORE", "ends with "},
        {"no brand here", "no brand here"},
        {"", ""},
    };
    // removeBrandWord drops the first ZIPCORE, in any letter case, together with the one character
    // after it: in "error in ZIPCORE-module ZIPCORE: y" only the first match and its "-" go. At
    // the end of the text only the word itself goes.
    for (const auto &c : cases)
        EXPECT_EQ(removeBrandWord(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(EngineStart, ArgumentChecks)
{
    QTemporaryDir dir;
    const QString list = writeList(dir, L({"x"}));
    const QString missing = dir.filePath(QStringLiteral("missing"));
    // The first argument must be exactly "kavel", so "Kavel", "kavel " and no arguments give
    // NotForUser. The next `files` arguments must be existing files: too few, a missing path or a
    // folder gives DirectivesMissing. Extra arguments such as "more" are ignored.
    const struct
    {
        QStringList args;
        int files;
        StartCheck expected;
    } cases[] = {
        {{}, 2, StartCheck::NotForUser},
        {{QStringLiteral("Kavel"), list, list}, 2, StartCheck::NotForUser},
        {{QStringLiteral("kavel ")}, 1, StartCheck::NotForUser},
        {{QStringLiteral("kavel")}, 1, StartCheck::DirectivesMissing},
        {{QStringLiteral("kavel"), list}, 2, StartCheck::DirectivesMissing},
        {{QStringLiteral("kavel"), missing, list}, 2, StartCheck::DirectivesMissing},
        {{QStringLiteral("kavel"), list, dir.path()}, 2, StartCheck::DirectivesMissing},
        {{QStringLiteral("kavel"), list, list, QStringLiteral("more")}, 2, StartCheck::Ok},
        {{QStringLiteral("kavel"), list}, 1, StartCheck::Ok},
    };
    for (const auto &c : cases)
        EXPECT_EQ(checkArguments(c.args, c.files), c.expected)
            << c.args.join(QLatin1Char(',')).toStdString();
}

TEST(EngineStart, ListFileReadsCrLfAndLfLines)
{
    QTemporaryDir dir;
    ListFile list;
    // Mixed CRLF and LF endings, a blank line, and a last line without any ending.
    ASSERT_TRUE(list.open(writeBytes(dir, "one\r\ntwo with blank\n\r\nlast")));
    QStringList lines;
    while (!list.atEnd())
        lines << list.readLine();
    // Both kinds of ending are stripped, the blank line is kept as "", and the last line is read
    // even without an ending.
    EXPECT_EQ(lines, L({"one", "two with blank", "", "last"}));
    // Reading past the end gives a null QString.
    EXPECT_EQ(list.readLine(), QString());
}

TEST(EngineWindow, PathsAreShortenedFromTheLeft)
{
    // fitsIn(n) stands in for a width check: a text fits when it has at most n characters.
    const auto fitsIn = [](int n) { return [n](const QString &t) { return t.size() <= n; }; };
    const QString p = QStringLiteral("/home/user/archives/backup.zip");
    EXPECT_EQ(shortenPathFromLeft(p, QLatin1Char('/'), fitsIn(100)), p);
    // With 25, ".../user/archives/backup.zip" has 28 characters and is too long, while
    // ".../archives/backup.zip" has 23 and fits; whole leading folders are dropped and "..." goes
    // in front.
    EXPECT_EQ(shortenPathFromLeft(p, QLatin1Char('/'), fitsIn(25)),
              QStringLiteral(".../archives/backup.zip"));
    EXPECT_EQ(shortenPathFromLeft(p, QLatin1Char('/'), fitsIn(15)),
              QStringLiteral(".../backup.zip"));
    // Even when nothing fits, the last component is kept: with 3 the result is still the
    // 14-character ".../backup.zip".
    EXPECT_EQ(shortenPathFromLeft(p, QLatin1Char('/'), fitsIn(3)),
              QStringLiteral(".../backup.zip"));
}

// ---- hbpacker: settings ------------------------------------------------------------------------

TEST(PackerSettings, StartingStateAndDefaults)
{
    // These are the flags set before any settings line is applied.
    const ZipWriterProperties initial = initialWriterProperties();
    EXPECT_EQ(initial.ZipFormats, unsigned(HB_FMT_QUIET));
    EXPECT_EQ(initial.wZipSubOptions, unsigned(HB_ZSO_MINORCANCEL | HB_ZSO_SKIPLOCKEDFILES));
    EXPECT_EQ(initial.Options, unsigned(HB_OPT_INCLUDE_SYS_HIDDEN));
    // No multivolume flag is set at the start; all of them come from the settings.
    EXPECT_EQ(initial.wMultiVolControl, 0u);

    // The editor's defaults: 4, 5, 3, "", ".ZIP;.CAB", FALSE, TRUE, TRUE, FALSE, FALSE, FALSE,
    // TRUE, 0, TRUE, TRUE, "".
    const PackerSetup s = applyCompressionSettings(CompressionSettings());
    // Action 4 and priority 3 pass through unchanged, while the other defaults add their flags to
    // the starting ones.
    EXPECT_EQ(s.action, 4);
    EXPECT_EQ(s.priority, 3);
    EXPECT_TRUE(s.logFile.isEmpty());
    EXPECT_EQ(s.properties.CompFactor, 5);
    EXPECT_EQ(s.properties.lpszEncryptCode, QString());
    EXPECT_EQ(s.properties.lpszStoreSuffixes, QStringLiteral(".ZIP;.CAB"));
    EXPECT_EQ(s.properties.ZipFormats, unsigned(HB_FMT_QUIET | HB_FMT_DONT_COMPRESS_SUFFIXES));
    EXPECT_EQ(s.properties.Options, unsigned(HB_OPT_INCLUDE_SYS_HIDDEN | HB_OPT_NO_DIRECTORY_NAMES |
                                             HB_OPT_GROW_EXISTING));
    EXPECT_EQ(s.properties.wZipSubOptions,
              unsigned(HB_ZSO_MINORCANCEL | HB_ZSO_SKIPLOCKEDFILES | HB_ZSO_RELATIVEPATH));
    EXPECT_EQ(s.properties.wMultiVolControl,
              unsigned(HB_MV_CDFIRST | HB_MV_SUBDIR | HB_MV_SYSHIDE));
}

TEST(PackerSettings, EachLineSetsItsProperty)
{
    using Edit = std::function<void(CompressionSettings &)>;
    using Check = std::function<void(const PackerSetup &)>;
    CompressionSettings none; // every switch off, to see each one alone
    none.storeSuffixes.clear();
    none.relativeOnly = none.growExisting = none.improveDecompressionSpeed = false;
    none.eraseSubfolders = none.eraseSystemHidden = false;
    none.storeFolders = true;
    // With every switch off, only INCLUDE_SYS_HIDDEN and QUIET are left, as checked after the
    // table.
    const PackerSetup base = applyCompressionSettings(none);
    // Each case starts from none, changes one setting and checks the property it maps to.
    // Out-of-range values such as priority 7 fall back to the default 3, and prepareMedia 5 sets
    // neither HB_MV_FORMAT nor HB_MV_WIPE.
    const struct
    {
        const char *name;
        Edit edit;
        Check check;
    } cases[] = {
        {"1 action", [](auto &s) { s.action = 1; }, [](auto &p) { EXPECT_EQ(p.action, 1); }},
        {"2 factor", [](auto &s) { s.compressionFactor = 9; },
         [](auto &p) { EXPECT_EQ(p.properties.CompFactor, 9); }},
        {"3 priority", [](auto &s) { s.priority = 6; }, [](auto &p) { EXPECT_EQ(p.priority, 6); }},
        {"3 priority out of range", [](auto &s) { s.priority = 7; },
         [](auto &p) { EXPECT_EQ(p.priority, 3); }},
        {"4 password of blanks", [](auto &s) { s.password = QStringLiteral("  "); },
         [](auto &p) {
             // Blanks are kept as the password rather than trimmed, and any password sets the
             // encrypt flag.
             EXPECT_EQ(p.properties.lpszEncryptCode, QStringLiteral("  "));
             EXPECT_TRUE(p.properties.ZipFormats & HB_FMT_ENCRYPT);
         }},
        {"5 suffixes", [](auto &s) { s.storeSuffixes = QStringLiteral(".JPG"); },
         [](auto &p) {
             EXPECT_EQ(p.properties.lpszStoreSuffixes, QStringLiteral(".JPG"));
             EXPECT_TRUE(p.properties.ZipFormats & HB_FMT_DONT_COMPRESS_SUFFIXES);
         }},
        {"6 folder names off", [](auto &s) { s.storeFolders = false; },
         [](auto &p) { EXPECT_TRUE(p.properties.Options & HB_OPT_NO_DIRECTORY_NAMES); }},
        {"7 relative", [](auto &s) { s.relativeOnly = true; },
         [](auto &p) { EXPECT_TRUE(p.properties.wZipSubOptions & HB_ZSO_RELATIVEPATH); }},
        {"8 grow", [](auto &s) { s.growExisting = true; },
         [](auto &p) { EXPECT_TRUE(p.properties.Options & HB_OPT_GROW_EXISTING); }},
        {"9 dosify", [](auto &s) { s.dosifyNames = true; },
         [](auto &p) { EXPECT_TRUE(p.properties.wZipSubOptions & HB_ZSO_MANGLELONGNAMES); }},
        {"10 delete", [](auto &s) { s.deleteOriginals = true; },
         [](auto &p) { EXPECT_TRUE(p.properties.Options & HB_OPT_DELETE_ORIGINAL); }},
        {"11 span switches growth off",
         [](auto &s) {
             s.spanMedia = true;
             s.growExisting = true;
         },
         [](auto &p) {
             // Spanning wins over growth: GROW_EXISTING is cleared even though it was asked for,
             // and USEMULTI is set.
             EXPECT_TRUE(p.properties.wMultiVolControl & HB_MV_USEMULTI);
             EXPECT_FALSE(p.properties.Options & HB_OPT_GROW_EXISTING);
         }},
        {"12 cd first", [](auto &s) { s.improveDecompressionSpeed = true; },
         [](auto &p) { EXPECT_EQ(p.properties.wMultiVolControl, unsigned(HB_MV_CDFIRST)); }},
        {"13 = 1 format", [](auto &s) { s.prepareMedia = 1; },
         [](auto &p) { EXPECT_EQ(p.properties.wMultiVolControl, unsigned(HB_MV_FORMAT)); }},
        {"13 = 2 wipe", [](auto &s) { s.prepareMedia = 2; },
         [](auto &p) { EXPECT_EQ(p.properties.wMultiVolControl, unsigned(HB_MV_WIPE)); }},
        {"13 = 5 changes neither", [](auto &s) { s.prepareMedia = 5; },
         [](auto &p) { EXPECT_EQ(p.properties.wMultiVolControl, 0u); }},
        {"14 subfolders", [](auto &s) { s.eraseSubfolders = true; },
         [](auto &p) { EXPECT_EQ(p.properties.wMultiVolControl, unsigned(HB_MV_SUBDIR)); }},
        {"15 system and hidden", [](auto &s) { s.eraseSystemHidden = true; },
         [](auto &p) { EXPECT_EQ(p.properties.wMultiVolControl, unsigned(HB_MV_SYSHIDE)); }},
        {"16 log", [](auto &s) { s.logFile = QStringLiteral("/l.log"); },
         [](auto &p) { EXPECT_EQ(p.logFile, QStringLiteral("/l.log")); }},
    };
    EXPECT_EQ(base.properties.Options, unsigned(HB_OPT_INCLUDE_SYS_HIDDEN));
    EXPECT_EQ(base.properties.ZipFormats, unsigned(HB_FMT_QUIET));
    for (const auto &c : cases) {
        // The checks run inside shared lambdas, so the trace tags any failure with the name of its
        // case.
        SCOPED_TRACE(c.name);
        CompressionSettings s = none;
        c.edit(s);
        c.check(applyCompressionSettings(s));
    }
}

TEST(PackerSettings, OnlyTheThreeActionsAreValid)
{
    for (int a : {-1, 0, 2, 5, 8}) {
        PackerSetup s;
        s.action = a;
        EXPECT_FALSE(s.actionIsValid()) << a;
        EXPECT_TRUE(
            s.invalidActionText(QStringLiteral("/s.hbs")).startsWith(QStringLiteral("Line 1")));
    }
    for (int a : {1, 3, 4}) {
        PackerSetup s;
        s.action = a;
        EXPECT_TRUE(s.actionIsValid()) << a;
    }
}

// ---- hbpacker: jobs and the worker -----------------------------------------------------------

TEST(PackerJobs, SectionsEndAtDollarOrAtTheEnd)
{
    QTemporaryDir dir;
    ListFile list;
    // A job is a zip line followed by three sections, each ended by "$". Blank lines are dropped,
    // and the last section may end at the end of the file, as with "/d" in the second job.
    ASSERT_TRUE(list.open(writeList(dir, L({"/z/one.zip", "/t1", "/t 2", "$", "$", "/f.txt", "",
                                            "$", "/z/two.zip", "$", "/d"}))));
    PackerJob job;
    ASSERT_TRUE(readPackerJob(list, &job));
    EXPECT_EQ(job,
              (PackerJob{QStringLiteral("/z/one.zip"), B({"/t1", "/t 2"}), {}, B({"/f.txt"})}));
    ASSERT_TRUE(readPackerJob(list, &job));
    EXPECT_EQ(job, (PackerJob{QStringLiteral("/z/two.zip"), {}, B({"/d"}), {}}));
    // No zip line is left, so the reader returns false.
    EXPECT_FALSE(readPackerJob(list, &job));
}

TEST(PackerJobs, LinesAreLiteralPathsOfTheirKind)
{
    // Quotes, wildcards, blanks, backslashes and bytes that are not UTF-8 stay as they are.
    QTemporaryDir dir;
    ListFile list;
    // Nothing here is parsed: "/C*" becomes a files item with its star intact, and quotes,
    // backslashes and bytes that are not UTF-8 stay in the exact names.
    ASSERT_TRUE(list.open(writeBytes(
        dir, "/z.zip\r\n/A\r\n$\r\n/C*\r\n$\r\n/he said \"hi\".txt\r\n/b\\s\xff\xfe\r\n$\r\n")));
    PackerJob job;
    ASSERT_TRUE(readPackerJob(list, &job));
    // Section one gives tree items, section two gives folder-files items, and section three gives
    // exact names.
    const TZipItems expected{TZipItem::tree("/A"), TZipItem::files("/C*"),
                             TZipItem::name("/he said \"hi\".txt"),
                             TZipItem::name("/b\\s\xff\xfe")};
    EXPECT_EQ(packerItems(job), expected);
}

namespace {

// Holds what a PackerEngine borrows: the scripted writer records each call, the progress keeps the
// last texts and percent, and the gate stays open.
struct PackerRun
{
    hb::test::ScriptedZipWriter writer;
    EngineProgress progress;
    hb::platform::PauseGate gate;
};

void runPackerList(PackerRun &r, const PackerSetup &setup, const QStringList &lines,
                   EngineLog *log = nullptr)
{
    QTemporaryDir dir;
    ListFile list;
    ASSERT_TRUE(list.open(writeList(dir, lines)));
    PackerEngine engine(setup, r.writer, r.progress, log);
    EngineControl control(r.progress, r.gate);
    engine.run(control, list);
    // By the time run returns, every line must have been read, including the final "$".
    EXPECT_TRUE(list.atEnd());
}

} // namespace

TEST(PackerWorker, OneCallPerJobWithItsItems)
{
    PackerRun r;
    PackerSetup setup = applyCompressionSettings(CompressionSettings());
    // Action 3 becomes the operation of every writer call.
    setup.action = 3;
    runPackerList(
        r, setup,
        L({"/one.zip", "/T", "$", "/F", "$", "/f.txt", "$", "/two.zip", "$", "$", "/g.txt", "$"}));
    // Two jobs make two calls. Each call carries its job's items in exactItems, in tree, folder,
    // name order, while lpszItemList stays empty and HB_OPT_RECURSE stays off.
    ASSERT_EQ(r.writer.calls.size(), 2);
    const struct
    {
        const char *zip;
        QStringList items;
    } expected[] = {{"/one.zip", L({"T:/T", "F:/F", "N:/f.txt"})}, {"/two.zip", L({"N:/g.txt"})}};
    for (int i = 0; i < 2; ++i) {
        const auto &c = r.writer.calls[i];
        EXPECT_EQ(c.operation, 3);
        EXPECT_EQ(c.properties.lpszZipFile, QString::fromUtf8(expected[i].zip));
        EXPECT_EQ(hb::test::itemTexts(c.properties.exactItems), expected[i].items);
        EXPECT_TRUE(c.properties.lpszItemList.isEmpty());
        EXPECT_FALSE(c.properties.Options & HB_OPT_RECURSE) << i;
    }
    // After the run, the progress shows the last job's zip, the "Adding:" text of its last item,
    // and 100 percent.
    const ProgressSnapshot s = r.progress.snapshot();
    EXPECT_EQ(s.upperText, QStringLiteral("/two.zip"));
    EXPECT_EQ(s.lowerText, QStringLiteral("Adding:  /g.txt"));
    EXPECT_EQ(s.overallPercent, 100);
}

TEST(PackerWorker, EmptySectionsMakeNoCallAndSpanningKeepsTrees)
{
    {
        PackerRun r;
        // A job whose three sections are all empty makes no writer call.
        runPackerList(r, applyCompressionSettings(CompressionSettings()),
                      L({"/z.zip", "$", "$", "$"}));
        EXPECT_TRUE(r.writer.calls.isEmpty());
    }
    // Span: trees, folders and files travel in one call, so one job is one set.
    const struct
    {
        QStringList lines;
        QStringList items;
    } spanned[] = {
        {L({"/z.zip", "/T1", "/T2", "$", "$", "$"}), L({"T:/T1", "T:/T2"})},
        {L({"/z.zip", "/T", "$", "/F", "$", "/f", "$"}), L({"T:/T", "F:/F", "N:/f"})},
    };
    // With spanning, all of a job's items still go in one call, which carries USEMULTI and no
    // GROW_EXISTING.
    for (const auto &c : spanned) {
        CompressionSettings s;
        s.spanMedia = true;
        PackerRun r;
        runPackerList(r, applyCompressionSettings(s), c.lines);
        ASSERT_EQ(r.writer.calls.size(), 1);
        EXPECT_EQ(hb::test::itemTexts(r.writer.calls[0].properties.exactItems), c.items);
        EXPECT_TRUE(r.writer.calls[0].properties.wMultiVolControl & HB_MV_USEMULTI);
        EXPECT_FALSE(r.writer.calls[0].properties.Options & HB_OPT_GROW_EXISTING);
    }
}

TEST(PackerWorker, MessageRulesInBothModes)
{
    // The writer sends these three messages during its call: an error, a warning and an item
    // message, each starting with the brand word in some letter case.
    const QList<hb::test::ScriptedMessage> script = {
        {HB_MSG_ERROR, HB_BOX_ERROR, QStringLiteral("ZIPCORE: file not found: /a")},
        {HB_MSG_WARNING, HB_BOX_WARNING, QStringLiteral("zipcore: skipped")},
        {HB_MSG_ITEM, HB_BOX_INFO, QStringLiteral("ZIPCORE: adding x")},
    };
    const QStringList lines = L({"/z.zip", "$", "$", "/f", "$"});
    // Interactive: answer 0, titles except for 13, the text handed back without the brand.
    {
        PackerRun r;
        r.writer.messages = script;
        QString title;
        // Collects the caption of every box shown, each followed by "|".
        hb::platform::setMessageBoxHandler([&](const hb::platform::MessageBoxRequest &req) {
            title += req.caption + QLatin1Char('|');
            return hb::platform::MessageBoxAnswer{};
        });
        runPackerList(r, applyCompressionSettings(CompressionSettings()), lines);
        hb::platform::setMessageBoxHandler({});
        ASSERT_EQ(r.writer.calls.size(), 1);
        // The error and the warning come back without the brand word and its following character,
        // the item message is left as it was, and the handler answered 0 to all three.
        EXPECT_EQ(r.writer.calls[0].messagesAfterHandler,
                  L({" file not found: /a", " skipped", "ZIPCORE: adding x"}));
        EXPECT_EQ(r.writer.calls[0].handled, (QList<int>{0, 0, 0}));
        // Message 13 gets no title: the box would have the default caption.
        EXPECT_EQ(title, QStringLiteral("Orvanta Zip|Orvanta Zip||"));
    }
    // Log mode: answer 1, every message but 13 is a line.
    {
        QTemporaryDir dir;
        EngineLog log;
        ASSERT_TRUE(log.open(dir.filePath(QStringLiteral("p.log"))));
        PackerRun r;
        r.writer.messages = script;
        runPackerList(r, applyCompressionSettings(CompressionSettings()), lines, &log);
        EXPECT_FALSE(log.isOpen()); // the worker closes it
        // With a log, the handler answers 1 to every message, and only the error and the warning
        // become lines, without the brand word.
        EXPECT_EQ(r.writer.calls[0].handled, (QList<int>{1, 1, 1}));
        QStringList logged;
        ASSERT_TRUE(hb::platform::readTextLines(dir.filePath(QStringLiteral("p.log")), &logged));
        EXPECT_EQ(logged, L({" file not found: /a", " skipped"}));
    }
}

// ---- the controller --------------------------------------------------------------------------

TEST(EngineControllerTest, ButtonsFollowPauseCancelAndClose)
{
    EngineProgress progress;
    std::atomic<int> steps{0};
    // The worker keeps stepping for as long as control.pass() allows it.
    EngineController c(
        progress,
        [&](EngineControl &control) {
            while (control.pass()) {
                ++steps;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        },
        4);
    EXPECT_EQ(c.cancelCaption(), QStringLiteral("Cancel"));
    EXPECT_EQ(c.pauseCaption(), QStringLiteral("Pause"));
    // tick returns false while the worker is still running.
    EXPECT_FALSE(c.tick());
    EXPECT_FALSE(progress.start.load());
    // While paused, the pause button reads Resume, the animation stops and Cancel is disabled; a
    // cancel call in this state changes nothing.
    c.togglePause();
    EXPECT_EQ(c.pauseCaption(), QStringLiteral("Resume"));
    EXPECT_FALSE(c.cancelEnabled());
    EXPECT_FALSE(c.animationRunning());
    c.cancel(); // disabled while paused
    EXPECT_FALSE(c.isCancelling());
    c.togglePause();
    EXPECT_TRUE(c.cancelEnabled());
    // Closing while paused resumes, then cancels.
    c.togglePause();
    // closeRequested on a paused controller resumes and cancels: Cancel reads "Wait..." and both
    // buttons are disabled.
    c.closeRequested();
    EXPECT_FALSE(c.isPaused());
    EXPECT_TRUE(c.isCancelling());
    EXPECT_EQ(c.cancelCaption(), QStringLiteral("Wait..."));
    EXPECT_FALSE(c.cancelEnabled());
    EXPECT_FALSE(c.pauseEnabled());
    // tick turns true once the worker has returned, and by then progress.done is set.
    while (!c.tick())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(progress.done.load());
}

// ---- hbunpacker: groups and destinations -----------------------------------------------------

TEST(UnpackerLists, TheThreeLayouts)
{
    QTemporaryDir dir;
    // A group is an archive line, a destination line, and item lines up to "$" or the end of the
    // file. Blank item lines are dropped, an empty destination stays empty, and a lone "$" gives
    // no group.
    const struct
    {
        const char *name;
        QStringList lines;
        QList<UnpackerGroup> groups;
    } cases[] = {
        {"expand, nothing chosen", L({"$"}), {}},
        {"expand",
         L({"/a.zip", "/out", "x.txt", "d/*.*", "$", "/b.zip", "", "*.*", "", "$"}),
         {{QStringLiteral("/a.zip"), QStringLiteral("/out"), B({"x.txt", "d/*.*"})},
          {QStringLiteral("/b.zip"), QString(), B({"*.*"})}}},
        {"install",
         L({"/a.zip", "/dest", "*.*", "sub/*.*", "$"}),
         {{QStringLiteral("/a.zip"), QStringLiteral("/dest"), B({"*.*", "sub/*.*"})}}},
        {"view",
         L({"/a.zip", "/tmp/v", "d/e/f.txt"}),
         {{QStringLiteral("/a.zip"), QStringLiteral("/tmp/v"), B({"d/e/f.txt"})}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ListFile list;
        ASSERT_TRUE(list.open(writeList(dir, c.lines)));
        QList<UnpackerGroup> groups;
        UnpackerGroup g;
        // readUnpackerGroup fills g and returns false when no group is left, so the loop collects
        // all of them.
        while (readUnpackerGroup(list, &g))
            groups << g;
        EXPECT_EQ(groups, c.groups);
    }
}

TEST(UnpackerLists, ItemLinesAreExactNamesOrAFoldersFiles)
{
    const struct
    {
        const char *line;
        TZipItem item;
    } cases[] = {
        {"*.*", TZipItem::files("")},         {"d/e/*.*", TZipItem::files("d/e/")},
        {"a.txt", TZipItem::name("a.txt")},   {"*", TZipItem::name("*")},
        {"[a]", TZipItem::name("[a]")},       {"d/*.txt", TZipItem::name("d/*.txt")},
        {"x*.*", TZipItem::name("x*.*")},     {"x\" \"a.txt", TZipItem::name("x\" \"a.txt")},
        {"empty/", TZipItem::name("empty/")}, {"*.*/", TZipItem::name("*.*/")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(unpackerItems({QByteArray(c.line)}), TZipItems{c.item}) << c.line;
}

TEST(UnpackerLists, Destinations)
{
    // The default settings leave the destination as given. A suffix adds a folder named after the
    // archive without its extension, and a cleared suffix still adds that folder, with nothing
    // appended.
    DecompressionSettings off;
    DecompressionSettings suffix;
    suffix.folderSuffix = QStringLiteral("_x");
    DecompressionSettings empty;
    empty.folderSuffix.clear();
    const UnpackerGroup g{QStringLiteral("/z/a.zip"), QStringLiteral("/out"), {}};
    EXPECT_EQ(destinationFor(g, off, QStringLiteral("/cwd")), QStringLiteral("/out"));
    EXPECT_EQ(destinationFor(g, suffix, QStringLiteral("/cwd")), QStringLiteral("/out/a_x"));
    EXPECT_EQ(destinationFor(g, empty, QStringLiteral("/cwd")), QStringLiteral("/out/a"));
    const UnpackerGroup noDest{QStringLiteral("/z/a.zip"), QString(), {}};
    // Without a destination line the archive's own folder is used, and a relative destination is
    // resolved against the working folder passed in.
    EXPECT_EQ(destinationFor(noDest, off, QStringLiteral("/cwd")), QStringLiteral("/z"));
    const UnpackerGroup relative{QStringLiteral("/z/a.zip"), QStringLiteral("rel/x"), {}};
    EXPECT_EQ(destinationFor(relative, off, QStringLiteral("/cwd")), QStringLiteral("/cwd/rel/x"));
    // The new folder stays one folder below the destination.
    EXPECT_EQ(newFolderName(QStringLiteral("/z/b.tar.zip"), QStringLiteral("$x")),
              QStringLiteral("b.tar$x"));
    // Only the last extension is removed, so "b.tar.zip" gives "b.tar". A name that is just ".zip"
    // is kept whole, and slashes in the suffix become "_", so "/../up" cannot climb out of the
    // destination.
    EXPECT_EQ(newFolderName(QStringLiteral("/z/.zip"), QStringLiteral("..")),
              QStringLiteral(".zip.."));
    EXPECT_EQ(newFolderName(QStringLiteral("/z/a.zip"), QStringLiteral("/../up")),
              QStringLiteral("a_.._up"));
    // A file without an extension and an empty suffix give the file's name unchanged.
    EXPECT_EQ(newFolderName(QStringLiteral("/z/noext"), QString()), QStringLiteral("noext"));
}

TEST(UnpackerLists, RefusedSettings)
{
    DecompressionSettings s;
    EXPECT_TRUE(refusedSettingsText(s, QStringLiteral("/u.hbs")).isEmpty());
    s.action = 4;
    EXPECT_TRUE(
        refusedSettingsText(s, QStringLiteral("/u.hbs")).startsWith(QStringLiteral("Line 1")));
    s.action = 1;
    s.overwrite = 0;
    EXPECT_TRUE(
        refusedSettingsText(s, QStringLiteral("/u.hbs")).startsWith(QStringLiteral("Line 2")));
}
