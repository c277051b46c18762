// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/uniquefd.h"

#include <unistd.h>

namespace hb::core {

void UniqueFd::reset(int fd)
{
    // Resetting to the descriptor already held keeps it open instead of closing what is then
    // stored.
    if (m_fd >= 0 && m_fd != fd)
        ::close(m_fd);
    m_fd = fd;
}

bool UniqueFd::close()
{
    if (m_fd < 0)
        return true;
    // The descriptor is given up before closing, so it is never closed twice, even when close()
    // fails.
    const int rc = ::close(std::exchange(m_fd, -1));
    return rc == 0;
}

} // namespace hb::core
