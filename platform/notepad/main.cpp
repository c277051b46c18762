// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gui/widgetmessagebox.h"
#include "platform/notepad/notepadwindow.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("hbnotepad"));
    hb::platform::installWidgetMessageBoxes();
    hb::notepad::NotepadWindow window;
    const QStringList args = QApplication::arguments();
    // The first argument after the program name, if any, is opened; a missing file opens empty and
    // the window shows either way.
    if (args.size() > 1)
        window.openFile(args.at(1));
    window.show();
    return QApplication::exec();
}
