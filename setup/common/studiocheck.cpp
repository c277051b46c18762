// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/common/studiocheck.h"

#include "platform/instance.h"

#include <QFile>

#include <algorithm>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace hb::setup {

bool studioRunning()
{
    const QByteArray path = QFile::encodeName(platform::instanceSocketPath());
    sockaddr_un address{};
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::copy(path.begin(), path.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Connecting is all: nothing is sent, so the Studio sees a connection that closes at once.
    const bool answered =
        ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return answered;
}

} // namespace hb::setup
