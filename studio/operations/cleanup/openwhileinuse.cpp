// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/cleanup/openwhileinuse.h"

#include "platform/associations.h"
#include "platform/process.h"

#include <QFileInfo>

#include <thread>

namespace hb::studio {

bool openWhileInUse(const QString &file, const QString &workingFolder,
                    std::shared_ptr<void> folderInUse, QString *program)
{
    if (!QFileInfo::exists(file))
        return false;
    const QString entry = platform::associatedApplication(platform::mimeTypeOfFile(file));
    QString started;
    QStringList arguments;
    if (entry.isEmpty() || !platform::desktopEntryCommand(entry, file, &started, &arguments))
        return false;
    const platform::StartResult start = platform::startProgram(started, arguments, workingFolder);
    if (!start.ok())
        return false;
    if (program)
        *program = started;
    // Reaps the program and lets the folder go when it ends.
    std::thread([pid = start.pid, token = std::move(folderInUse)] {
        platform::waitForProgram(pid);
    }).detach();
    return true;
}

} // namespace hb::studio
