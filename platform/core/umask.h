// SPDX-License-Identifier: GPL-3.0-or-later
// The process's file-mode creation mask, for files made by a rename (whose mode must be set by
// hand as open() would have set it).
#pragma once

#include <sys/types.h>

namespace hb::core {

// Reads the mask without changing it: umask() sets while it reads, and another thread creating a
// file in that moment would get the wrong mode. Read from /proc/self/status ("Umask:"); where that
// line is missing, 022.
mode_t currentUmask();

} // namespace hb::core
