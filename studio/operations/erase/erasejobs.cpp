// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/erase/erasejobs.h"

namespace hb::studio {

std::vector<EraseJob> buildEraseJobs(const std::vector<ZipRecord *> &records)
{
    std::vector<EraseJob> jobs;
    for (const ZipRecord *zip : records) {
        EraseJob job;
        job.zipPath = zip->Path;
        for (const auto &folder : zip->Folders) {
            const bool whole = zip->ChosenFolders.contains(folder->Path);
            if (!folder->hasFiles() || (!whole && folder->Toggles.isEmpty()))
                continue;
            // Chosen as a whole: every file but the toggled ones, in directory order; else the
            // toggled (chosen) ones in the order they were chosen.
            if (whole) {
                for (int i = 0; i < folder->count(); ++i)
                    if (!folder->Toggles.contains(i))
                        job.names << folder->entryPath(i).toUtf8();
            } else {
                for (int i : folder->Toggles.list())
                    job.names << folder->entryPath(i).toUtf8();
            }
        }
        if (!job.names.isEmpty())
            jobs.push_back(std::move(job));
    }
    return jobs;
}

} // namespace hb::studio
