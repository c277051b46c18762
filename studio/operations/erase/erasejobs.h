// SPDX-License-Identifier: GPL-3.0-or-later
// What an erase deletes: for every open zip file with chosen entries, in opening order, its path
// and the exact stored names of those entries (UTF-8), one library call's worth. A folder chosen
// as a whole gives each of its files but the toggled ones, by name, never a wildcard; a zip file
// whose chosen folders hold no chosen file gives nothing and is left out.
#pragma once

#include "studio/core/ziprecords.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

namespace hb::studio {

struct EraseJob
{
    QString zipPath;
    QList<QByteArray> names;

    bool operator==(const EraseJob &) const = default;
};

std::vector<EraseJob> buildEraseJobs(const std::vector<ZipRecord *> &records);

} // namespace hb::studio
