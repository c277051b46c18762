// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a volume set across removable media (hbziplib.h, "Volume sets").
//
// The operation itself runs on a copy in a private folder of the system's temporary folder
// (an ordinary zip already at the target is copied there first), with growth and the deletion
// of originals off; the finished zip is then laid out over the media. Laying out a finished zip
// means that no local header is ever patched once its medium is done, and that a medium change
// costs no compression work.
#pragma once

#include "platform/ziplib/common/media.h"
#include "platform/ziplib/common/messenger.h"
#include "platform/ziplib/include/hbziplib.h"

#include <string>

namespace hb::ziplib {

// The operation as the span writer runs it on the copy.
class SetContent
{
public:
    virtual ~SetContent() = default;
    // Runs the operation on the record (its zip the copy); the result code.
    virtual int build(HbZipCommand *copy, Messenger &msg) = 0;
    // Deletes the originals the operation put in (once the set is complete).
    virtual void deleteOriginals() = 0;
};

// Writes the set of cmd's zip (zipPath absolute and resolved, on medium first); the result code.
int writeVolumeSet(HbZipCommand *cmd, Messenger &msg, const std::string &zipPath,
                   const Medium &first, SetContent &content);

} // namespace hb::ziplib
