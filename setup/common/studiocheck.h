// SPDX-License-Identifier: GPL-3.0-or-later
// Whether this user's Studio runs: what stands for finding its main window (class "TMain",
// caption "Orvanta Harbel") is a connection to the per-user instance socket.
#pragma once

namespace hb::setup {

bool studioRunning();

} // namespace hb::setup
