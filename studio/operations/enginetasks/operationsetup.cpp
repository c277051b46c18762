// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/enginetasks/operationsetup.h"

namespace hb::studio {

// Each of the ten listed entries that is empty in read takes the value engineValuesFor gives for
// studioFolder, and any other field is kept as read. For example, if zipEngine is empty and
// unzipEngine is set, zipEngine comes from own while unzipEngine stays.
common::EngineValues withOwnEngines(const common::EngineValues &read, const QString &studioFolder)
{
    const common::EngineValues own = common::engineValuesFor(studioFolder);
    common::EngineValues v = read;
    // Each pair points into v and into own, so assigning through value changes v, while own is
    // only read.
    for (auto [value, fallback] : {std::pair{&v.zipEngine, &own.zipEngine},
                                   {&v.zipSettings, &own.zipSettings},
                                   {&v.zipSetup, &own.zipSetup},
                                   {&v.unzipEngine, &own.unzipEngine},
                                   {&v.unzipSettings, &own.unzipSettings},
                                   {&v.unzipSetup, &own.unzipSetup},
                                   {&v.testEngine, &own.testEngine},
                                   {&v.viewCompressSettings, &own.viewCompressSettings},
                                   {&v.viewDecompressSettings, &own.viewDecompressSettings},
                                   {&v.installSettings, &own.installSettings}}) {
        if (value->isEmpty())
            *value = *fallback;
    }
    return v;
}

// The studio folder also serves as the list folder. showBox is left unset here, and the EngineTask
// constructor fills it.
common::EngineRun engineRun(const QString &program, const QString &settingsFile,
                            const QString &studioFolder, const QString &caption)
{
    common::EngineRun run;
    run.program = program;
    run.settingsFile = settingsFile;
    run.listFolder = studioFolder;
    run.caption = caption;
    return run;
}

} // namespace hb::studio
