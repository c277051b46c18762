// SPDX-License-Identifier: GPL-3.0-or-later
// hbquickpack "<path>"...  |  hbquickpack $ "<zip>" "<path>"...: the quick compress dialog.
#include "platform/folders.h"
#include "platform/gui/widgetmessagebox.h"
#include "platform/messagebox.h"
#include "quickpack/quickpack.h"
#include "quickpack/tcontextzip.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("hbquickpack"));
    hb::platform::installWidgetMessageBoxes();
    using namespace hb::quickpack;
    QuickPack job(QApplication::arguments().mid(1), hb::platform::ownFolder(),
                  ZipEngine::fromRegistry());
    if (!job.hasDirectives()) {
        hb::platform::messageBox(QStringLiteral("Directive(s) not found."),
                                 TContextZip::programTitle(), hb::platform::MsgIcon::None);
        return 0;
    }
    TContextZip window(&job);
    window.show();
    return QApplication::exec();
}
