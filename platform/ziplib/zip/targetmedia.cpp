// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ziplib/zip/targetmedia.h"

#include "platform/mounts/holding.h"
#include "platform/mounts/mounttable.h"
#include "platform/ziplib/zip/sources.h"

#include <unistd.h>

#include <climits>

namespace hb::ziplib {

ZipError checkSpanningTarget(const HbZipCommand &cmd)
{
    if (!(cmd.wMultiVolControl & HB_MV_USEMULTI) || !cmd.lpszZipFile || !*cmd.lpszZipFile)
        return {};
    char cwd[PATH_MAX];
    const std::string zip = absolutePath(cmd.lpszZipFile, getcwd(cwd, sizeof cwd) ? cwd : "/");
    const size_t slash = zip.rfind('/');
    const std::string folder = slash == 0 ? std::string("/") : zip.substr(0, slash);
    const mounts::MountTable table =
        mounts::readMountTable(mounts::MountSources::fromEnvironment());
    if (table.error)
        return {HB_ZE_MVPARM, table.error.sysErrno,
                "cannot tell whether " + folder + " is on a removable medium: " + table.error.text};
    // Through links to where the zip would really land: a link on a fixed disk may lead onto a
    // medium.
    const mounts::Mount *mount = mounts::mountHolding(table.mounts, mounts::resolvePath(folder));
    if (mount && mount->kind == mounts::MountKind::Removable)
        return {HB_ZE_MVPARMS, 0, "writing a zip file across several media is not available"};
    return {};
}

} // namespace hb::ziplib
