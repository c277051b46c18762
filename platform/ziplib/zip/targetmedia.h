// SPDX-License-Identifier: GPL-3.0-or-later
// What a spanning request (HB_MV_USEMULTI) becomes for its target.
//
// Volumes go onto removable media only. On any other target (a fixed disk, a share, a memory
// file system) the zip is written as one ordinary file and the media options (format, wipe,
// subfolders, hidden files, directory first) do not apply: nothing is erased. Writing volumes is
// not there yet, so a target on a removable medium is refused.
#pragma once

#include "platform/ziplib/common/zipformat.h"
#include "platform/ziplib/include/hbziplib.h"

namespace hb::ziplib {

// Nothing when the operation goes on as an ordinary write. Otherwise HB_ZE_MVPARMS for a target
// whose folder lies on a removable mount, or HB_ZE_MVPARM when the mount table cannot be read,
// with the text to report. The mounts come from hb::mounts::MountSources::fromEnvironment(), so
// tests can make a temporary folder look removable; a zip without a name is left to the
// operation to report.
ZipError checkSpanningTarget(const HbZipCommand &cmd);

} // namespace hb::ziplib
