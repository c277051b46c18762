// SPDX-License-Identifier: GPL-3.0-or-later
// What the setup programs (the wizard, the setup module, the installer) share: the "New" template
// they put into the user's templates folder, and the favourite folder list a search adds to.
#pragma once

#include "platform/textfile.h"

#include <QString>
#include <QStringList>

namespace hb::setup {

// The empty zip file the installation ships for the templates folder.
inline QString newFileTemplateName()
{
    return QStringLiteral("New Harbel File.zip");
}

// True when both paths name the same file or folder (links followed).
bool sameFile(const QString &a, const QString &b);

// The folders from the first missing one down to folder (each ending with "/") are made, and each
// one made is appended to *created (may be null). False, with *error, when one cannot be made.
bool makeFolders(const QString &folder, QStringList *created, platform::FileError *error);

// Copies installFolder's (ending with "/") template into the user's templates folder when it is
// missing there. A templates folder that is the home folder itself is switched off (user-dirs.dirs
// says so that way): nothing is copied then. A template already there, whatever it holds, is never
// replaced. *copiedTo gets the path written (empty when nothing was).
bool copyNewFileTemplate(const QString &installFolder, QStringList *createdFolders,
                         QString *copiedTo, platform::FileError *error);

// The favourite list after a search: list, then each found folder not in it yet (compared without
// regard to case) in found order; a folder with a line break is no line of the file and is left
// out.
QStringList mergeFavoriteFolders(const QStringList &list, const QStringList &found);

} // namespace hb::setup
