// SPDX-License-Identifier: GPL-3.0-or-later
// The order of the wizards' file list, by the contents view's sort key (1 name, 2 type, 3 size,
// 4 ratio; 0 none chosen yet: name). Folders come before files, as in every file manager.
//  - name: the names in upper case (ASCII letters only), compared by code;
//  - type: the extensions (from the last "." of the upper-cased name, dot included) the same way,
//    equal ones by name;
//  - size: the file sizes as numbers (folders have none and compare equal);
//  - ratio: the file list shows no ratio, so its third detail column, the modification time,
//    is compared, oldest first, as a time rather than as text.
// Entries that compare equal keep the order they came in (the sort is stable).
#pragma once

#include <QString>

namespace hb::studio {

struct ShellEntry
{
    QString name;
    bool folder = false;
    qint64 size = 0;
    qint64 modified = 0; // milliseconds since the epoch
};

// True when a comes before b under the key.
bool shellEntryLess(int sortKey, const ShellEntry &a, const ShellEntry &b);

} // namespace hb::studio
