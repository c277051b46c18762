// SPDX-License-Identifier: GPL-3.0-or-later
// The program the desktop associates with a file: the freedesktop.org lookup of a MIME type's
// default application, and the command line its desktop entry gives for one file.
//
// The lookup reads, most important first, for each folder of XDG_CONFIG_HOME, XDG_CONFIG_DIRS,
// XDG_DATA_HOME/applications and XDG_DATA_DIRS/applications: the desktop-specific lists
// "<desktop>-mimeapps.list" (one per name of XDG_CURRENT_DESKTOP, lower case) and then the generic
// "mimeapps.list"; the application folders also give "mimeinfo.cache". A type's application is
//  1. the first installed entry of a "Default Applications" line, in the order of the lists;
//  2. otherwise the first installed entry of an "Added Associations" line or of a cache, in the
//     same order, leaving out every entry a "Removed Associations" line of the same or a more
//     important list has removed;
//  3. otherwise the application of the type's parents (QMimeDatabase), nearest first.
// An entry is installed when its desktop file exists in an application folder and is not
// "Hidden=true". There is no built-in default: a type nobody claims has no application.
#pragma once

#include <QString>
#include <QStringList>

namespace hb::platform {

struct AssociationFolders
{
    QStringList configFolders; // XDG_CONFIG_HOME, then XDG_CONFIG_DIRS; each ending with "/"
    QStringList dataFolders;   // XDG_DATA_HOME, then XDG_DATA_DIRS; each ending with "/"
    QStringList desktops;      // XDG_CURRENT_DESKTOP's names, lower case, most important first

    static AssociationFolders fromEnvironment();
};

// The full path of the desktop entry with the desktop file ID id, or empty.
QString findDesktopEntry(const QString &id, const AssociationFolders &folders);

// The desktop entry file (full path) of mimeType's application, or empty.
QString associatedApplication(const QString &mimeType, const AssociationFolders &folders);
QString associatedApplication(const QString &mimeType);

// The MIME type of a file, by its name and content.
QString mimeTypeOfFile(const QString &path);

// True when mimeType is text/plain or inherits from it.
bool isTextType(const QString &mimeType);

// The arguments of a desktop entry's Exec line for target: split by the desktop entry quoting
// rules, then %f %F %u %U become target, %% a "%", other field codes are dropped. The first
// argument is the program as the line names it.
QStringList desktopExecArguments(const QString &execLine, const QString &target);

// The program and arguments that open target with the desktop entry file: its Exec line, run in
// "x-terminal-emulator -e" for "Terminal=true"; a program without "/" is looked up in PATH. False
// when the entry cannot be read or names no program that exists.
bool desktopEntryCommand(const QString &desktopFile, const QString &target, QString *program,
                         QStringList *arguments);

} // namespace hb::platform
