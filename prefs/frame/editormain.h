// SPDX-License-Identifier: GPL-3.0-or-later
// The start of both editors: the settings file is the only argument; without it the box
// "Directive(s) not found." appears under the editor's box caption and the program ends.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QDialog;

namespace hb::prefs {

using EditorFactory = std::function<std::unique_ptr<QDialog>(const QString &settingsPath)>;

int runEditor(int argc, char **argv, const QString &programName, const QString &boxCaption,
              const EditorFactory &makeEditor);

} // namespace hb::prefs
