// SPDX-License-Identifier: GPL-3.0-or-later
#include "shellext/host/shellhost.h"

#include "shellext/host/commands.h"

namespace hb::shellext {

// Dispatches on the first argument, matched byte for byte and with case. No arguments or an
// unknown word return 2. Only --list writes to out.
int runShellHost(const QList<QByteArray> &arguments, const QString &folder, std::FILE *out)
{
    if (arguments.isEmpty())
        return 2;
    const QByteArray command = arguments.first();
    const QList<QByteArray> rest = arguments.mid(1);
    if (command == "invoke")
        return host::invokeCommand(rest, folder);
    if (command == "--list")
        return host::listCommand(rest, folder, out);
    if (command == "drop")
        return host::dropCommand(rest, folder);
    if (command == "panel")
        return host::panelCommand(rest, folder);
    return 2;
}

} // namespace hb::shellext
