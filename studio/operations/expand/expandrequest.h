// SPDX-License-Identifier: GPL-3.0-or-later
// What "Expand" in the expand wizard decides, without the window (TeWizard shows it):
//  - the typed target is checked and made before any engine starts: "$", a name with a control
//    character, a path that is not a folder or cannot be created is refused with a message; a
//    leading "~/" (or "~" alone) is the home folder, a relative path is taken from the current
//    folder, an empty target means each zip file's own folder;
//  - "dlg_exp.hbs" in the Studio's folder remembers the last target used (its first line);
//  - the expand job is built from the chosen items of every open zip file (exact names), one
//    group per zip file that yields an item line, every group to the one target;
//  - chosen items that a zip file changed on disk no longer holds are named, so the user learns
//    what was not extracted.
#pragma once

#include "common/enginejob.h"
#include "platform/textfile.h"
#include "studio/core/listbuilders.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace hb::studio {

struct ExpandTarget
{
    bool ok = false;
    QString folder;  // the folder the engine gets (empty: each zip's own folder)
    QString message; // why it was refused
};

// Checks the typed target and creates it (with the folders above it) when it is missing.
ExpandTarget prepareExpandTarget(const QString &typed, const QString &homeFolder);

QString lastTargetFile(const QString &studioFolder); // "dlg_exp.hbs"
// The first line of "dlg_exp.hbs"; empty when the file is missing or empty.
QString readLastTarget(const QString &studioFolder);
platform::FileError writeLastTarget(const QString &studioFolder, const QString &target);

common::ExtractJob expandJob(const std::vector<ExpandGroupLines> &groups,
                             const QString &destination);

// The items of before that after no longer names, each as "zip path: item", in order. A zip file
// missing from after loses all of its items.
QStringList missingItems(const std::vector<ExpandGroupLines> &before,
                         const std::vector<ExpandGroupLines> &after);
QString missingItemsText(const QStringList &missing);

} // namespace hb::studio
