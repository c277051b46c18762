// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/core/studiooptions.h"

#include "platform/messagebox.h"

namespace hb::studio {

namespace {

QString lineAt(const QStringList &lines, int i)
{
    // Past the end gives the empty text, so a short or missing file reads as defaults:
    // lineAt({"a"}, 3) is "".
    return i < lines.size() ? lines[i] : QString();
}

bool isTrue(const QString &line)
{
    // Exact and case-sensitive: "true" or "TRUE " both read as false.
    return line == u"TRUE";
}

QString boolText(bool value)
{
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

QStringList readLines(const QString &path)
{
    QStringList lines;
    // Whatever readTextLines reports is not used; the caller gets only the lines it filled in.
    platform::readTextLines(path, &lines); // a missing file reads as no lines
    return lines;
}

platform::FileError writeLines(const QString &path, const QStringList &lines)
{
    platform::FileError error;
    platform::writeTextLines(path, lines, &error);
    return error;
}

} // namespace

QString treeTextFile(const QString &studioFolder)
{
    // The folder is joined without a separator, so it must end with one: "/x/" gives
    // "/x/treetext.txt".
    return studioFolder + QStringLiteral("treetext.txt");
}

QString stepSaverFile(const QString &studioFolder)
{
    return studioFolder + QStringLiteral("savestep.txt");
}

TreeTextOptions readTreeText(const QString &studioFolder)
{
    const QStringList lines = readLines(treeTextFile(studioFolder));
    TreeTextOptions o;
    // Line positions 0 to 5 must match the order writeTreeText writes them in.
    o.desktopText = lineAt(lines, 0);
    o.drivesText = lineAt(lines, 1);
    o.networkText = lineAt(lines, 2);
    o.noBitmap = isTrue(lineAt(lines, 3));
    o.coolBars = isTrue(lineAt(lines, 4));
    o.webStyle = isTrue(lineAt(lines, 5));
    return o;
}

platform::FileError writeTreeText(const QString &studioFolder, const TreeTextOptions &o)
{
    return writeLines(treeTextFile(studioFolder),
                      {o.desktopText, o.drivesText, o.networkText, boolText(o.noBitmap),
                       boolText(o.coolBars), boolText(o.webStyle)});
}

StepSavers readStepSavers(const QString &studioFolder)
{
    const QStringList lines = readLines(stepSaverFile(studioFolder));
    StepSavers steps;
    // Exactly ten lines are read; extra lines are ignored and missing ones are false.
    for (size_t i = 0; i < steps.on.size(); ++i)
        steps.on[i] = isTrue(lineAt(lines, int(i)));
    return steps;
}

platform::FileError writeStepSavers(const QString &studioFolder, const StepSavers &steps)
{
    QStringList lines;
    // Written in enum order, one line each, so readStepSavers reads them back into the same
    // savers.
    for (bool on : steps.on)
        lines << boolText(on);
    return writeLines(stepSaverFile(studioFolder), lines);
}

FavoriteLists readFavoriteLists(const QString &studioFolder)
{
    FavoriteLists lists;
    lists.folders = readLines(studioFolder + QStringLiteral("favedirs.txt"));
    lists.namePairs = readLines(studioFolder + QStringLiteral("favename.txt"));
    return lists;
}

platform::FileError writeFavoriteLists(const QString &studioFolder, const FavoriteLists &lists)
{
    // The ".txt" pair is written before the ".thr" pair, folders before names; the first failure
    // returns, so a failed ".txt" write leaves the ".thr" copies untouched.
    for (const char16_t *ext : {u".txt", u".thr"}) {
        const QString suffix = QString::fromUtf16(ext);
        platform::FileError error =
            writeLines(studioFolder + QStringLiteral("favedirs") + suffix, lists.folders);
        if (error.ok())
            error = writeLines(studioFolder + QStringLiteral("favename") + suffix, lists.namePairs);
        if (!error.ok())
            return error;
    }
    return {};
}

QString unsavedOptionsText(const std::vector<platform::FileError> &failures)
{
    QStringList lines;
    // Entries that are ok() are skipped, so callers may pass every result unfiltered.
    for (const platform::FileError &f : failures)
        if (!f.ok())
            lines << f.message();
    // The empty text means nothing failed; reportUnsavedOptions then shows no box.
    if (lines.isEmpty())
        return {};
    // Example: two failures give the heading, a blank line, then the two messages, one per line.
    return QStringLiteral("These options were not saved:\n\n") + lines.join(QLatin1Char('\n'));
}

void reportUnsavedOptions(const std::vector<platform::FileError> &failures, const QString &caption)
{
    const QString text = unsavedOptionsText(failures);
    if (!text.isEmpty())
        platform::messageBox(text, caption, platform::MsgIcon::Warning);
}

QString stepSaverCaption(StepSaver s)
{
    static const char16_t *const captions[] = {
        u"Read favorite zip folders everytime Harbel starts.",
        u"Erase temporary files everytime Harbel starts.",
        u"Open newly created zip files right after compression.",
        u"Always refresh favorite zip folders after changes.",
        u"Add Trees",
        u"Add Folders",
        u"Add Files",
        u"Always update (don't ask) viewed items in zip files.",
        u"Read all favorite zip files after reading favorite zip folders.",
        u"Display advanced  commands in the toolbar",
    };
    // Breaks the build when a step saver is added without a caption; the order itself is not
    // checked.
    static_assert(std::size(captions) == size_t(StepSaver::Count));
    return QString::fromUtf16(captions[size_t(s)]);
}

void StudioOptions::load(const QString &studioFolder)
{
    // Each reader takes a missing file as defaults, so loading cannot fail part way.
    treeText = readTreeText(studioFolder);
    favorites = readFavoriteLists(studioFolder);
    steps = readStepSavers(studioFolder);
}

} // namespace hb::studio
