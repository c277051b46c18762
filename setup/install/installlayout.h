// SPDX-License-Identifier: GPL-3.0-or-later
// Where a user's installation lives and what belongs to it. An installation is per user: a real
// copy of the installation folder in $XDG_DATA_HOME/orvanta/harbel98/ (the programs keep each
// user's option and settings files in their own folder, and the registry store is per user), the
// Studio's icon in the user's "hicolor" theme, the "New" template, the registration.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace hb::setup {

// $XDG_DATA_HOME/orvanta/, the folder that holds the copy (and whose lock makes two installers
// copy once); and the copy itself, $XDG_DATA_HOME/orvanta/harbel98/. Both end with "/".
QString userVendorFolder();
QString userCopyFolder();

// The record the installer keeps in the copy: the version, the files the installation shipped
// and the folders the installation created.
QString installRecordName();

// The sizes the Studio's icon is shipped in, and where: the installation folder's
// "icons/<n>x<n>/orvanta-hbstudio.png", installed as
// $XDG_DATA_HOME/icons/hicolor/<n>x<n>/apps/orvanta-hbstudio.png.
std::vector<int> iconSizes();
QString shippedIconPath(const QString &installFolder, int size);
QString userIconPath(int size);

// The files the programs write into their own folder (relative to it): option, settings and state
// files. A removal takes them with the shipped files.
QStringList systemWrittenFiles();

// Files a refresh replaces (programs, libraries, help, pictures, sounds, templates); any other
// file the copy holds is kept as it is.
bool isReplacedOnRefresh(const QString &path);

} // namespace hb::setup
