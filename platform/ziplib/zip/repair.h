// SPDX-License-Identifier: GPL-3.0-or-later
// Repair of a damaged zip file (operation 3 with FixFlag or FixHarderFlag).
//
// First-Aid (FixFlag) walks the local headers from the front of the archive and keeps every
// entry whose data is complete, dropping the rest from the first entry that is cut off: what a
// broken download needs. Surgery (FixHarderFlag) scans the whole file for local header signatures
// and keeps every entry whose data checks out (its CRC, after decoding), whatever lies between
// the entries and whatever became of the central directory. Entries that the central directory
// still describes give their names and sizes where a local header uses a data descriptor; an
// encrypted entry it no longer describes ends at the signed data descriptor that gives the length
// of the data before it (what a growth killed after it wrote over the old directory leaves).
//
// The repair holds the zip's exclusive lock throughout; the repaired archive is a new file in the
// zip's folder that takes the zip's place when complete (newzipfile.h); messages say how many
// entries were recovered and how many were lost.
#pragma once

#include "platform/ziplib/common/messenger.h"
#include "platform/ziplib/include/hbziplib.h"

namespace hb::ziplib {

int repairArchive(HbZipCommand *cmd, Messenger &msg);

} // namespace hb::ziplib
