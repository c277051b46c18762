// SPDX-License-Identifier: GPL-3.0-or-later
// Simulated removable media, for tests only: HB_SIMULATED_MEDIA=<folder>:<bytes> makes the module
// report <folder> as a removable mount of that capacity, whose free space is the capacity less
// the files on it. Changing the medium moves the folder's content to <folder>.out/<n>/ (n = 1, 2
// ... in order) and moves the content of the lowest-numbered prepared medium <folder>.in/<m>/ in,
// or leaves the folder empty (a blank medium). Users never meet it; the variable is how tests
// reach the zip library inside the programs they run.
#pragma once

#include "platform/mounts/mount.h"

#include <cstdint>
#include <optional>
#include <string>

namespace hb::mounts {

struct SimulatedMedium
{
    std::string folder; // absolute and resolved through links
    uint64_t capacity = 0;
};

// The simulated medium the environment names; nothing when the variable is unset, empty or not
// of the form <absolute folder>:<bytes> with an existing folder.
std::optional<SimulatedMedium> simulatedMedium();

// The mount a simulated medium shows as (kind Removable, file system "simulated").
Mount simulatedMount(const SimulatedMedium &medium);

// The bytes the files below folder take (links and other mounts are not followed).
uint64_t bytesBelow(const std::string &folder);

// Takes the medium out and puts the next prepared one in (see above).
MountsError changeSimulatedMedium(const SimulatedMedium &medium);

} // namespace hb::mounts
