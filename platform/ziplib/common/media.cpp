// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ziplib/common/media.h"

#include "platform/mounts/holding.h"
#include "platform/mounts/mounttable.h"
#include "platform/mounts/paths.h"
#include "platform/mounts/simulatedmedia.h"

#include <unistd.h>

#include <climits>

namespace hb::ziplib {

// Reads the mount table from the sources the environment names. Only an unreadable table is an
// error. A path on no removable mount also returns success, but with *reason set and *medium left
// as it was, so callers must look at *reason to tell the two apart.
ZipError removableMediumAt(const std::string &path, Medium *medium, std::string *reason)
{
    const mounts::MountTable table =
        mounts::readMountTable(mounts::MountSources::fromEnvironment());
    if (table.error)
        return {HB_ZE_MVPARM, table.error.sysErrno,
                "cannot tell whether " + path + " is on a removable medium: " + table.error.text};
    // The path is resolved first, so a link that points onto a removable mount is judged by its
    // target.
    const std::string resolved = mounts::resolvePath(path);
    const mounts::Mount *m = mounts::mountHolding(table.mounts, resolved);
    if (!m || m->kind != mounts::MountKind::Removable) {
        *reason = "No removable medium is mounted at " + path + ".";
        return {};
    }
    medium->mountPoint = m->mountPoint;
    medium->fsType = m->fsType;
    medium->major = m->major;
    medium->minor = m->minor;
    // The kernel's device name is preferred and put under /dev; the mount source is the fallback.
    // For example, device "sdb1" on "/media/usb" gives the description "/media/usb (/dev/sdb1)".
    // An empty source, or one equal to the mount point, gives the mount point alone.
    const std::string device = !m->device.empty() ? "/dev/" + m->device : m->source;
    medium->description = device.empty() || device == m->mountPoint
                              ? m->mountPoint
                              : m->mountPoint + " (" + device + ")";
    // A cleared *reason is what tells the caller that a medium was found.
    reason->clear();
    return {};
}

std::string VolumePlace::folderOn(const Medium &medium) const
{
    if (relativeFolder.empty())
        return medium.mountPoint;
    // A root mount point adds no slash of its own. With relative folder "a/b", mount "/" gives
    // "/a/b" and "/media/usb" gives "/media/usb/a/b".
    return (medium.mountPoint == "/" ? "" : medium.mountPoint) + "/" + relativeFolder;
}

std::string VolumePlace::on(const Medium &medium) const
{
    const std::string folder = folderOn(medium);
    // A folder of "/" gives "/x.zip" rather than "//x.zip".
    return (folder == "/" ? "" : folder) + "/" + name;
}

VolumePlace volumePlaceOf(const Medium &medium, const std::string &resolvedZipPath)
{
    VolumePlace place;
    const size_t slash = resolvedZipPath.rfind('/');
    place.name = resolvedZipPath.substr(slash + 1);
    // A last slash at position 0 means the zip sits directly in "/".
    const std::string folder = slash == 0 ? "/" : resolvedZipPath.substr(0, slash);
    std::string relative;
    const auto top = mounts::pathComponents(medium.mountPoint);
    const auto all = mounts::pathComponents(folder);
    // The code skips as many leading components as the mount point has, without comparing them.
    // The path must therefore lie under the mount point. For example, mount "/media/usb" and zip
    // "/media/usb/set/a.zip" give relative folder "set" and name "a.zip".
    for (size_t i = top.size(); i < all.size(); ++i) {
        if (!relative.empty())
            relative += '/';
        relative += all[i];
    }
    place.relativeFolder = relative;
    return place;
}

bool askForMedium(Messenger &msg, const std::string &what, unsigned number,
                  const std::string &prefill, const std::string &reason, std::string *answer,
                  ZipError *failure)
{
    std::string prompt = reason.empty() ? std::string() : reason + "\n";
    prompt += "Insert medium " + std::to_string(number) + " of " + what +
              " and give the folder where it is mounted:\n";
    std::string typed;
    // The handler gets the prompt and the prefill as one text; param2 is the prompt's length, so
    // the handler can split them. param1 carries the medium number.
    const int button = msg.send(HB_MSG_NEXT_MEDIUM, HB_BOX_MEDIUM, number, int64_t(prompt.size()),
                                prompt + prefill, &typed);
    // Any answer but OK counts as Cancel, including the default answer for HB_BOX_MEDIUM when no
    // handler is set. *failure is left untouched in that case.
    if (button != HB_ID_OK)
        return false;
    *answer = typed.empty() ? prefill : typed;
    // A relative answer is taken against the current folder. If getcwd fails, the answer only gets
    // a leading "/".
    if ((*answer)[0] != '/') {
        char cwd[PATH_MAX];
        *answer = std::string(getcwd(cwd, sizeof cwd) ? cwd : "") + "/" + *answer;
    }
    // The simulated medium is changed only after OK, just as a user swaps a real medium before
    // pressing OK.
    if (const std::optional<mounts::SimulatedMedium> simulated = mounts::simulatedMedium()) {
        if (const mounts::MountsError e = mounts::changeSimulatedMedium(*simulated)) {
            *failure = {HB_ZE_MVPARM, e.sysErrno, "cannot change the medium: " + e.text};
            return false;
        }
    }
    return true;
}

} // namespace hb::ziplib
