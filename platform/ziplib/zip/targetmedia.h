// SPDX-License-Identifier: GPL-3.0-or-later
// What a spanning request (HB_MV_USEMULTI) becomes for its target.
//
// Volumes go onto removable media only (spanwriter.h). On any other target (a fixed disk, a
// share, a memory file system) the zip is written as one ordinary file and the media options
// (format, wipe, subfolders, hidden files, directory first) do not apply: nothing is erased.
#pragma once

#include "platform/ziplib/common/media.h"
#include "platform/ziplib/common/zipformat.h"
#include "platform/ziplib/include/hbziplib.h"

#include <string>

namespace hb::ziplib {

struct SpanningTarget
{
    ZipError error;       // HB_ZE_MVPARM when the mount table cannot be read
    bool volumes = false; // a spanning request onto a removable medium
    std::string zipPath;  // absolute, resolved through links (when volumes)
    Medium medium;        // the medium holding it (when volumes)
};

// The mounts come from hb::mounts::MountSources::fromEnvironment() (and a simulated medium),
// so tests can make a temporary folder look removable; a zip without a name is left to the
// operation to report.
SpanningTarget spanningTarget(const HbZipCommand &cmd);

} // namespace hb::ziplib
