// SPDX-License-Identifier: GPL-3.0-or-later
// hbquickunpack "<path>"...: the quick decompress program behind the file manager's
// "Decompress..." entry.
#include "platform/folders.h"
#include "platform/gui/widgetmessagebox.h"
#include "platform/messagebox.h"
#include "quickunpack/quickunpack.h"
#include "quickunpack/tcontextunzip.h"
#include "quickunpack/zipprobe.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("hbquickunpack"));
    hb::platform::installWidgetMessageBoxes();
    using namespace hb::quickunpack;
    const QString caption = TContextUnzip::programTitle();
    QuickUnpack job(QApplication::arguments().mid(1), hb::platform::ownFolder(),
                    UnzipEngine::fromRegistry(),
                    [](const QString &path) { return zipFoldersWithFiles(path); });
    if (!job.hasArguments()) {
        hb::platform::messageBox(QStringLiteral("Directive(s) not found."), caption,
                                 hb::platform::MsgIcon::None);
        return 0;
    }
    if (!job.notZips().isEmpty())
        hb::platform::messageBox(job.notZipText(), caption, hb::platform::MsgIcon::Warning);
    if (job.zips().isEmpty())
        return 0;
    TContextUnzip window(&job);
    window.show();
    return QApplication::exec();
}
