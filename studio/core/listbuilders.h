// SPDX-License-Identifier: GPL-3.0-or-later
// The lists the operations hand to the engines, built from the chosen items of the open zip files
// (in opening order). Zip files are named by their full paths and entries by their stored names,
// so two zip files or entries that share a display name never stand for each other. A folder path
// is written as it is stored ("/" between folders) and "\Root/" as the empty text.
#pragma once

#include "studio/core/ziprecords.h"

#include <QStringList>

#include <vector>

namespace hb::studio {

// Every open zip file with at least one folder with chosen content, each once.
QStringList buildChosenZipList(const std::vector<ZipRecord *> &records);
// "$", zip, destination, items ... with the first "$" moved to the end.
QStringList buildExpandList(const std::vector<ZipRecord *> &records, const QString &destination);
// The expand list as values: every open zip file that yields at least one item line, with its
// item lines (folder + name, or folder + "*.*"), in opening order. buildExpandList writes these.
struct ExpandGroupLines
{
    QString zipPath;
    QStringList items;
};
std::vector<ExpandGroupLines> buildExpandGroups(const std::vector<ZipRecord *> &records);
// "\|/", zip, then one line of quoted entry paths per folder with chosen files.
QStringList buildEraseList(const std::vector<ZipRecord *> &records);
// The zip file of exactly zipPath: its path, the destination, "folder*.*" per folder with files,
// then "$".
QStringList buildInstallList(const std::vector<ZipRecord *> &records, const QString &zipPath,
                             const QString &destination);

} // namespace hb::studio
