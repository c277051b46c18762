// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/search/favessearch/zipname.h"

namespace hb::studio {

bool isZipName(std::string_view name)
{
    const size_t n = name.size();
    return n >= 4 && name[n - 4] == '.' && (name[n - 3] | 0x20) == 'z' &&
           (name[n - 2] | 0x20) == 'i' && (name[n - 1] | 0x20) == 'p';
}

} // namespace hb::studio
