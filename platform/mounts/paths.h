// SPDX-License-Identifier: GPL-3.0-or-later
// Absolute paths compared by components, never by characters: "/mnt/a" holds "/mnt/a/b" but not
// "/mnt/ab". Empty components (doubled or trailing "/") do not count.
#pragma once

#include <string_view>
#include <vector>

namespace hb::mounts {

std::vector<std::string_view> pathComponents(std::string_view path);

// True when folder is path itself or one of its ancestors.
bool pathHolds(std::string_view folder, std::string_view path);

// Walking order: component by component, bytes compared within a component, so that a folder
// comes right before what lies beneath it ("/srv", "/srv/a", "/srv-old").
bool pathLess(std::string_view a, std::string_view b);

} // namespace hb::mounts
