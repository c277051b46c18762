// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/umask.h"

#include <cstdio>

namespace hb::core {

mode_t currentUmask()
{
    // The "e" mode opens the file close-on-exec (glibc), so a child started meanwhile does not
    // inherit it.
    std::FILE *status = std::fopen("/proc/self/status", "re");
    if (!status)
        return 022;
    mode_t mask = 022;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        unsigned value = 0;
        // The field is octal: "Umask:\t0027" gives 027.
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = mode_t(value & 0777);
            break;
        }
    }
    std::fclose(status);
    return mask;
}

} // namespace hb::core
