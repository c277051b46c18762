// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/core/shellopen.h"

#include "platform/associations.h"
#include "platform/process.h"
#include "studio/core/studiologging.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

namespace hb::studio {

QString defaultApplicationFor(const QString &mimeType)
{
    return platform::associatedApplication(mimeType);
}

QStringList execArguments(const QString &execLine, const QString &target)
{
    return platform::desktopExecArguments(execLine, target);
}

int shellOpen(const QString &target, const QString &workingFolder)
{
    QString mimeType;
    const QUrl url(target);
    // For example "mailto:x" has the scheme "mailto" and gives the type "x-scheme-handler/mailto";
    // an absolute path and a relative name such as "a.txt", which has no scheme, are looked up as
    // files.
    const bool isAddress = !target.startsWith(u'/') && url.isValid() && url.scheme().size() > 1;
    if (isAddress) {
        mimeType = QStringLiteral("x-scheme-handler/") + url.scheme().toLower();
    } else {
        const QFileInfo info(target);
        // A missing file fails before any application is looked up.
        if (!info.exists())
            return kShellOpenFileNotFound;
        mimeType = QMimeDatabase().mimeTypeForFile(info).name();
    }
    // The type's parents are asked too (text/html for a guide page).
    const QString entry = defaultApplicationFor(mimeType);
    if (entry.isEmpty()) {
        qCInfo(lcStudio) << "no default application for" << mimeType;
        return kShellOpenNoAssociation;
    }
    QString program;
    QStringList args;
    // An entry whose command cannot be built counts as file not found.
    if (!platform::desktopEntryCommand(entry, target, &program, &args))
        return kShellOpenFileNotFound;
    int error = 0;
    if (!platform::startDetached(program, args, workingFolder, &error))
        return error > 0 && error <= 32 ? error : kShellOpenFileNotFound;
    // Success means only that the program was started.
    return kShellOpenStarted;
}

} // namespace hb::studio
