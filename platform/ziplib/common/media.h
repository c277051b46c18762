// SPDX-License-Identifier: GPL-3.0-or-later
// The media of a volume set, as the writer and the reader meet them: the removable mount holding
// a path, the place a volume has on a medium, and the question for the next medium
// (HB_MSG_NEXT_MEDIUM). A simulated medium (platform/mounts/simulatedmedia.h) is changed when
// that question is answered OK, as a user changes a real one before pressing OK.
#pragma once

#include "platform/mounts/mount.h"
#include "platform/ziplib/common/messenger.h"
#include "platform/ziplib/common/zipformat.h"

#include <string>

namespace hb::ziplib {

// A removable medium mounted somewhere.
struct Medium
{
    std::string mountPoint;
    std::string description; // the mount path, and the device or label where there is one
    std::string fsType;
    unsigned major = 0, minor = 0;
};

// The removable medium holding path (resolved through links first). Nothing, with *reason set,
// when the path is on no removable mount; an error when the mount table cannot be read.
ZipError removableMediumAt(const std::string &path, Medium *medium, std::string *reason);

// Where a volume lives: the zip's folder relative to its medium's mount point, and its name.
struct VolumePlace
{
    std::string relativeFolder; // "" when the zip is at the medium's top
    std::string name;
    std::string on(const Medium &medium) const; // the volume's path on a medium
    std::string folderOn(const Medium &medium) const;
};
VolumePlace volumePlaceOf(const Medium &medium, const std::string &resolvedZipPath);

// Asks for the medium with number `number` (1-based) of the zip named `zipName`, prefilled with
// prefill, the reason in front when asked again. True with *answer the path chosen; false on
// Cancel. A simulated medium that cannot be changed is an error in *failure.
bool askForMedium(Messenger &msg, const std::string &what, unsigned number,
                  const std::string &prefill, const std::string &reason, std::string *answer,
                  ZipError *failure);

} // namespace hb::ziplib
