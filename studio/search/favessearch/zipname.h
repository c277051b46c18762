// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a file name matches "*.zip" as a wildcard: any name that ends with ".zip", letters
// without regard to case (ASCII). The name is taken as bytes, whatever they are.
#pragma once

#include <string_view>

namespace hb::studio {

bool isZipName(std::string_view name);

} // namespace hb::studio
