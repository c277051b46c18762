// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefs/frame/editormain.h"

#include "platform/gui/widgetmessagebox.h"
#include "platform/messagebox.h"

#include <QApplication>
#include <QDialog>

namespace hb::prefs {

// Starts an editor. It installs the widget message boxes and requires a non-empty settings path as
// the first argument; without one it shows "Directive(s) not found." and returns 0. Otherwise the
// factory builds the editor for that path and shows it, and the event loop's exit code is
// returned.
int runEditor(int argc, char **argv, const QString &programName, const QString &boxCaption,
              const EditorFactory &makeEditor)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(programName);
    platform::installWidgetMessageBoxes();
    const QStringList args = QApplication::arguments();
    if (args.size() < 2 || args.at(1).isEmpty()) {
        platform::messageBox(QStringLiteral("Directive(s) not found."), boxCaption,
                             platform::MsgIcon::None);
        return 0;
    }
    // Declared after app, so the editor is destroyed before the application object.
    std::unique_ptr<QDialog> editor = makeEditor(args.at(1));
    editor->show();
    return QApplication::exec();
}

} // namespace hb::prefs
