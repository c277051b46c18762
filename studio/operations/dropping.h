// SPDX-License-Identifier: GPL-3.0-or-later
// Files dropped from a file manager.
//  - On the tree: each dropped path is opened as a zip file, in drop order (the readings wait in
//    turn; a path that is not a regular file is refused with its reason).
//  - On the contents list: the start of a compress job. With no zip file selected the user is
//    asked for a new zip file (the save dialog goes through the platform's file-dialog function);
//    folders are added as trees or as folders as the user answers; the job goes to the compress
//    wizard.
#pragma once

#include "studio/operations/operation.h"

namespace hb::studio {

// The save dialog "Save New Zip Archive As:" (through the platform's file-dialog function); the
// chosen path, or empty when it was cancelled or names a folder that does not exist.
QString askNewZipName(QObject *parent);

class Dropping
{
public:
    void dropOnTree(const QStringList &paths, StudioContext &context);
    void dropOnList(const QStringList &paths, StudioContext &context);
};

} // namespace hb::studio
