// SPDX-License-Identifier: GPL-3.0-or-later
// The file-manager entries that stand beside the registry rows of the shell extensions, so that
// real file managers reach them through hbshellhost:
//   - Dolphin: one service menu per context-menu entry in $XDG_DATA_HOME/kio/servicemenus/
//     (mode 0755: KIO distrusts desktop files outside the system folders that are not executable);
//   - GNOME Files: one script per context-menu entry in $XDG_DATA_HOME/nautilus/scripts/Harbel/,
//     named by the menu text (GNOME Files runs it in the viewed folder with the selected names);
//   - the Find-menu entry and the two Control Panel applets as application desktop entries in
//     $XDG_DATA_HOME/applications/, and the applets again as KDE System Settings external modules
//     in $XDG_DATA_HOME/plasma/systemsettings/externalmodules/.
// Every file has a fixed name, so rewriting replaces it and removal finds it. Paths in Exec lines
// are quoted by the desktop-entry rules, in scripts by the shell's single quotes: no installation
// folder name can change what an entry runs.
#pragma once

#include <QString>
#include <QStringList>

namespace hb::common {

// Which groups of entries to write; the registration writes those whose classes' rows it wrote.
struct FileManagerEntryGroups
{
    bool compress = true;    // "Compress into Zip..."
    bool decompress = true;  // "Decompress..."
    bool selfExtract = true; // "Make Self Extracting..."
    bool find = true;        // the Find-menu entry
    bool applets = true;     // the two applets
};

// Writes (or rewrites) the entries for the installation folder programFolder (ending with "/").
// Returns the paths it could not write; empty on success. A folder name that a desktop entry
// cannot carry (a control character, bytes that are not UTF-8) writes no desktop entry and names
// them all here.
QStringList writeFileManagerEntries(const QString &programFolder,
                                    const FileManagerEntryGroups &groups = {});

// Removes every entry and script this system writes (and the scripts' Harbel folder when it is
// left empty), keeping every other file in those folders. Returns the paths it could not remove;
// empty on success.
QStringList removeFileManagerEntries();

// Every path writeFileManagerEntries() may write, for the current data folder.
QStringList fileManagerEntryPaths();

} // namespace hb::common
