// SPDX-License-Identifier: GPL-3.0-or-later
#include "shellext/frame/launch.h"

#include "common/productkey.h"
#include "platform/filenames.h"
#include "platform/process.h"

#include <cerrno>

namespace hb::shellext {

QString installationRoot()
{
    return common::readRootDir();
}

QString quotedPaths(const QList<QByteArray> &paths)
{
    QStringList quoted;
    quoted.reserve(paths.size());
    for (const QByteArray &path : paths)
        quoted.append(platform::quoteArgument(platform::fileNameFromBytes(path)));
    return quoted.join(QLatin1Char(' '));
}

bool launchCommandLine(const QString &commandLine, int *error)
{
    const QStringList parts = platform::splitCommandLine(commandLine);
    // Only an absolute program path is started. An empty line or a relative first part fails with
    // ENOENT before anything runs.
    if (parts.isEmpty() || !parts.first().startsWith(QLatin1Char('/'))) {
        if (error)
            *error = ENOENT;
        return false;
    }
    // The remaining parts are passed as the program's arguments.
    return platform::startDetached(parts.first(), parts.mid(1), {}, error);
}

} // namespace hb::shellext
