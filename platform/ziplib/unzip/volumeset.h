// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a volume set (hbziplib.h, "Volume sets"): its parts joined in order into an unnamed
// file in the system's temporary folder, the directory written again with offsets in that file,
// so the rest of the reader sees one ordinary zip. Joining is also what lets a set be read from
// media, where only one part can be at hand at a time.
#pragma once

#include "platform/core/uniquefd.h"
#include "platform/ziplib/common/messenger.h"
#include "platform/ziplib/common/zipformat.h"

#include <string>

namespace hb::ziplib {

// path names the last part of a set (open on lastFd). *joined receives the joined file. When
// the file is not the last part of a set, *notLastPart is set and nothing else happens (the
// caller reports its own error). msg may be null: the media are then not asked for.
ZipError joinVolumeSet(const std::string &path, int lastFd, Messenger *msg, core::UniqueFd *joined,
                       bool *notLastPart);

} // namespace hb::ziplib
