// SPDX-License-Identifier: GPL-3.0-or-later
// The per-user installation: copying the installation folder the installer runs from into the
// user's copy (installlayout.h), refreshing a copy of an older version, and removing it again.
//
// The copy is made in a temporary folder beside its place and renamed there only when complete;
// a refresh builds the new tree the same way and exchanges the two folders in one rename. Both
// happen under an exclusive lock on the folder that holds the copy, so two installers started at
// once copy once. A failure leaves no half copy behind.
//
// Removal never follows a symbolic link and deletes only what the installation made: the files
// it shipped and the files the programs write into their folder; anything else stays and is
// named in the outcome.
#pragma once

#include "platform/textfile.h"

#include <QString>
#include <QStringList>

namespace hb::setup {

struct InstallOutcome
{
    enum class Copy { Made, Refreshed, Current };
    Copy copy = Copy::Current;
    bool ok = false;
    platform::FileError error; // what failed, naming the file
};

class Installer
{
public:
    // sourceFolder: the installation folder to copy (ending with "/").
    explicit Installer(QString sourceFolder);

    // Copies or refreshes the user's copy when needed (nothing when the installer runs from the
    // copy itself, or the copy is as new as the source), then puts the template, the icons and the
    // registration (F: the copy's folder) in place.
    InstallOutcome install();

private:
    bool copyOrRefresh(InstallOutcome *outcome);
    // madeBefore: the folders install() made for the copy (recorded with the others).
    bool integrate(const QStringList &madeBefore, platform::FileError *error);
    bool placeFiles(QStringList *created, platform::FileError *error);
    QString m_source;
};

struct RemovalOutcome
{
    QStringList kept;     // files and folders of the copy that were not the installation's
    QStringList failures; // what could not be removed, with the reason
};

// Removes the user's installation (the caller has checked that no Studio of this user runs).
RemovalOutcome removeInstallation();

} // namespace hb::setup
