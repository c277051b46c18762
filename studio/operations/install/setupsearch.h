// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the setup program of a zip in the model (the zip file is not read again): the folders
// in the model's order, stopping after the first that holds "setup.exe" or "install.exe"
// (compared without regard to case; "install.exe" wins in a folder that holds both). The
// program keeps the name it is stored under, so a stored "SETUP.EXE" is opened as such.
#pragma once

#include "studio/core/ziprecords.h"

#include <QString>

namespace hb::studio {

struct SetupProgram
{
    QString innerPath; // folder path ("" at the top level) + stored name; empty: none
    bool encrypted = false;

    bool found() const { return !innerPath.isEmpty(); }
};

SetupProgram findSetupProgram(const ZipRecord &zip);

// The item lines that extract the whole zip (BuildInstallList: "folder/*.*" per folder with
// files).
QStringList installItems(ZipRecord &zip);

} // namespace hb::studio
