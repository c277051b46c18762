// SPDX-License-Identifier: GPL-3.0-or-later
// The Studio's option files in its own folder: "treetext.txt" (the texts of the three top levels
// of the tree and three looks), "savestep.txt" (the ten step savers) and the favourite lists
// "favedirs.txt" / "favename.txt" with their copies ".thr" for the favourites scan.
//
// "treetext.txt" and "savestep.txt" never fail to read: a missing file or line is the empty text,
// and only the exact text "TRUE" is true. Every writer replaces its file as a whole (never half
// written) and returns what failed; the caller tells the user (reportUnsavedOptions), so an
// option is never taken for saved when its file was not written.
#pragma once

#include "platform/textfile.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace hb::studio {

struct TreeTextOptions
{
    QString desktopText;   // sDesktopText: the desktop root
    QString drivesText;    // sDrivesText: the level of the open zip files
    QString networkText;   // sNetworkText: the favourites root
    bool noBitmap = false; // nobmp: the toolbar bands lose their background picture
    bool coolBars = false; // usecool: the seven toolbars are drawn flat
    bool webStyle = false; // NewSel: single-click activation and hover tracking

    bool operator==(const TreeTextOptions &) const = default;
};

// The ten step savers of "savestep.txt", in file order.
enum class StepSaver {
    ReadFavoritesAtStart, // ssFaves
    EraseTempAtStart,     // ssTemp
    OpenNewZip,           // ssNew
    RefreshAfterChanges,  // ssRepair
    CompressTrees,        // sscTree
    CompressFolders,      // sscFolder
    CompressFiles,        // sscFiles
    AlwaysUpdateViewed,   // ssUpdate
    ReadAllAfterScan,     // ssPostFaves
    AdvancedToolbars,     // abbrevia
    Count
};

struct StepSavers
{
    std::array<bool, size_t(StepSaver::Count)> on{};

    bool operator[](StepSaver s) const { return on[size_t(s)]; }
    void set(StepSaver s, bool value) { on[size_t(s)] = value; }
    bool operator==(const StepSavers &) const = default;
};

// The favourite zip folders and the display-name pairs (folder line, name line).
struct FavoriteLists
{
    QStringList folders;
    QStringList namePairs;

    bool operator==(const FavoriteLists &) const = default;
};

QString treeTextFile(const QString &studioFolder);
QString stepSaverFile(const QString &studioFolder);

TreeTextOptions readTreeText(const QString &studioFolder);
platform::FileError writeTreeText(const QString &studioFolder, const TreeTextOptions &options);

StepSavers readStepSavers(const QString &studioFolder);
platform::FileError writeStepSavers(const QString &studioFolder, const StepSavers &steps);

// Reads "favedirs.txt" and "favename.txt"; a missing file is an empty list.
FavoriteLists readFavoriteLists(const QString &studioFolder);
// Writes both lists, each to its ".txt" file and its ".thr" copy; stops at the first file that
// cannot be written.
platform::FileError writeFavoriteLists(const QString &studioFolder, const FavoriteLists &lists);

// The warning box after option files could not be written: every file with the system's reason,
// in one box ("Orvanta Harbel", or the caption of the window that wrote them). Failures that are
// ok() are skipped; nothing is shown when none is left.
QString unsavedOptionsText(const std::vector<platform::FileError> &failures);
void reportUnsavedOptions(const std::vector<platform::FileError> &failures,
                          const QString &caption = QStringLiteral("Orvanta Harbel"));

// The caption each step saver's check box carries, in file order.
QString stepSaverCaption(StepSaver s);

// The options of a running Studio: what the option files held when they were last applied, or
// what the user last accepted. Everything that depends on a step saver reads it here.
struct StudioOptions
{
    TreeTextOptions treeText;
    StepSavers steps;
    FavoriteLists favorites;

    // Loads all three from the folder.
    void load(const QString &studioFolder);
};

} // namespace hb::studio
