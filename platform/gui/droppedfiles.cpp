// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gui/droppedfiles.h"

#include "platform/filenames.h"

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
        if (url.isLocalFile()) {
            // The path's bytes, percent-decoded, as a file name: toLocalFile() would turn bytes
            // that are not UTF-8 into replacement marks and name another file.
            const QByteArray bytes =
                QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
            paths.append(fileNameFromBytes(bytes));
        }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return paths;
}

} // namespace hb::platform
