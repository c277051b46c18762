// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gui/droppedfiles.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace hb::platform {

bool acceptFileDrag(QDropEvent *event)
{
    if (!event->mimeData()->hasUrls())
        return false;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

QStringList takeDroppedFiles(QDropEvent *event)
{
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return paths;
}

} // namespace hb::platform
