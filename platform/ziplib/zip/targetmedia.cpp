// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ziplib/zip/targetmedia.h"

#include "platform/mounts/holding.h"
#include "platform/ziplib/zip/sources.h"

#include <unistd.h>

#include <climits>

namespace hb::ziplib {

SpanningTarget spanningTarget(const HbZipCommand &cmd)
{
    SpanningTarget target;
    if (!(cmd.wMultiVolControl & HB_MV_USEMULTI) || !cmd.lpszZipFile || !*cmd.lpszZipFile)
        return target;
    char cwd[PATH_MAX];
    const std::string zip = absolutePath(cmd.lpszZipFile, getcwd(cwd, sizeof cwd) ? cwd : "/");
    const size_t slash = zip.rfind('/');
    const std::string folder = slash == 0 ? std::string("/") : zip.substr(0, slash);
    // Through links to where the zip would really land: a link on a fixed disk may lead onto a
    // medium.
    std::string reason;
    target.error = removableMediumAt(folder, &target.medium, &reason);
    if (target.error || !reason.empty())
        return target;
    target.volumes = true;
    const std::string resolvedFolder = mounts::resolvePath(folder);
    target.zipPath = (resolvedFolder == "/" ? "" : resolvedFolder) + zip.substr(slash);
    return target;
}

} // namespace hb::ziplib
