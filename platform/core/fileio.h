// SPDX-License-Identifier: GPL-3.0-or-later
// Small file-system steps that writers of whole files share: writing all bytes at an offset,
// syncing a folder after a name in it changed, and the per-user state folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hb::core {

// Writes all size bytes at offset (retrying short writes and EINTR); false with errno set.
bool writeFully(int fd, uint64_t offset, const void *data, size_t size);

// Makes a change of names in the folder durable (fsync of the folder); false with errno set.
bool syncFolder(const std::string &folder);

// The user's state folder of the product, $XDG_STATE_HOME/Orvanta (default
// ~/.local/state/Orvanta), with create made (mode 0700) when missing. Empty, with errno set, when
// there is no home folder or it cannot be made.
std::string stateFolder(bool create);

} // namespace hb::core
