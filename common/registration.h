// SPDX-License-Identifier: GPL-3.0-or-later
// The shell registration the Studio writes at every normal start (and the setup programs share):
// the zip file type with its icon and "Open" command (command line and DDE), the "New" template,
// the five shell extensions, the Find-menu entry and the product key with every engine path. All
// paths come from where the programs are, so moving the installation and starting the Studio once
// repairs them.
//
// Beside the registry rows of the zip file type, a desktop entry and the user's mimeapps.list make
// the Studio the opener of zip files in file managers; the file-manager entries of the shell
// extensions (common/filemanagerentries.h) stand beside the rows of their classes.
#pragma once

#include <QString>
#include <QStringList>

namespace hb::common {

struct RegistrationPaths
{
    QString programFolder;   // F: the Studio's folder, ending with "/"
    QString templatesFolder; // W: the user's templates folder, ending with "/"
};

// F from this program's installation folder, W from the user's XDG templates folder.
RegistrationPaths currentRegistrationPaths();

struct RegistrationResult
{
    bool probeFailed = false; // no write access to the product key: nothing was written
    int failedRow = 0;        // the first row that could not be written (0: none)
    int error = 0;            // its registry error
    bool desktopEntryWritten = false;
    QStringList entriesNotWritten; // file-manager entries that could not be written

    bool ok() const { return !probeFailed && failedRow == 0 && entriesNotWritten.isEmpty(); }
    // "The registration stopped at ..." for a failed row, else the file-manager entries that
    // could not be written; empty when all went well.
    QString message() const;
};

RegistrationResult registerShell(const RegistrationPaths &paths);

// The keys the registration's rows write under, reduced to those not beneath another (".zip",
// "Harbel File", each extension class ...): what a removal of the registration deletes.
struct RegistrationKeys
{
    QStringList classesRoot;
    QStringList localMachine;
};
RegistrationKeys registrationKeyRoots();

// The desktop entry's file name, in $XDG_DATA_HOME/applications/.
QString studioDesktopEntryName();

// The Exec line of a desktop entry that starts program with the files given (%F), quoted by the
// desktop entry rules.
QString desktopExecLine(const QString &program);

// One argument of a desktop entry's Exec line, quoted by the desktop entry rules.
QString desktopExecArgument(const QString &argument);

// The icon theme name every desktop entry of the system names (the Studio's icon, installed in
// the "hicolor" theme at several sizes).
QString studioIconName();

// The MIME types whose default application the registration sets in mimeapps.list.
QStringList zipMimeTypes();

} // namespace hb::common
