// SPDX-License-Identifier: GPL-3.0-or-later
// The decompression engine without its window. Its list file holds groups: a zip path, a
// destination folder, item lines, and "$" (the expand and install lists; a lone "$" is an empty
// list), or the three lines of the view list without "$". Item lines use "/" between folders and
// name every file directly in a folder (folder + "*.*", "*.*" alone the top level) or one entry
// exactly as it is stored (any other line, byte for byte: a stored "*" or "[a]" means itself; a
// line ending in "/" names a stored folder entry, which is created). A stored name that itself
// ends in "/*.*" cannot be told from the folder form and is read as the folder form.
//
// The decompression settings go to the reading component as they are: action (0, which the
// preferences editor writes for an action list without a selection, is "extract all", as the
// library reads it), overwrite choice, read-only files, password, preserved folder names and 8.3
// names; line 8 unzips each zip into a
// new folder below the destination named after the zip ("a.zip" with "_x" gives "a_x").
//
// Messages: the brand word is removed as the compression engine does. Interactive mode shows them
// in boxes titled "Orvanta Unzip" (the overwrite question with Yes, Yes to All, No, No to All and
// Rename; a password box at most once per zip file, later questions of that zip are answered
// Cancel, so entries the password does not open are skipped and reported). Log mode shows no box:
// every message becomes a line of the log, an overwrite question is answered No and a password
// question Cancel, and the log says so.
#pragma once

#include "common/settingsfile.h"
#include "common/unzipfile.h"
#include "engines/frame/engineprogress.h"
#include "engines/frame/enginestart.h"

#include <QStringList>

namespace hb::engines {

QString unpackerTitle(); // "Orvanta Unzip"

// The text refusing an action outside 0..3 or an overwrite choice outside 1..3, naming the line;
// empty when the settings are usable.
QString refusedSettingsText(const hb::common::DecompressionSettings &settings,
                            const QString &settingsPath);

struct UnpackerGroup
{
    QString zipFile;
    QString destination; // as the list gives it
    QByteArrayList items; // the item lines' bytes; empty lines name nothing

    bool operator==(const UnpackerGroup &) const = default;
};

// Reads the next group; lone "$" lines are skipped. False when the file is at its end.
bool readUnpackerGroup(ListFile &list, UnpackerGroup *group);

// The exact items of a group's item lines, for its one library call.
TZipItems unpackerItems(const QByteArrayList &lines);

// The name of the new folder bearing the zip's name: the file name without its extension, plus
// the suffix; a "/" in it becomes "_", and a name that would be empty, "." or ".." keeps the
// whole file name in front of the suffix, so that it stays one folder below the destination.
QString newFolderName(const QString &zipFile, const QString &suffix);

// Where a group is extracted: an empty destination is the zip's own folder, a relative one is
// relative to currentFolder; with new folders, the new folder below it.
QString destinationFor(const UnpackerGroup &group, const hb::common::DecompressionSettings &settings,
                       const QString &currentFolder);

class UnpackerEngine
{
public:
    // Sets the component from the settings; log is null in interactive mode.
    UnpackerEngine(const hb::common::DecompressionSettings &settings, TUnzipFile &unzip,
                   EngineProgress &progress, EngineLog *log);

    // The worker: every group of the list, then the list (and log) are closed.
    void run(EngineControl &control, ListFile &list);

    // 0 when every extraction succeeded; 2 when one reported a failure or was cancelled.
    int exitCode() const { return m_failed ? 2 : 0; }

    int onMessage(int number, int boxType, qint64 param1, qint64 param2, QString &text,
                  QString &title, int &result);

private:
    hb::common::DecompressionSettings m_settings;
    TUnzipFile &m_unzip;
    EngineProgress &m_progress;
    EngineLog *m_log;
    bool m_passwordAsked = false;
    bool m_failed = false;
};

} // namespace hb::engines
