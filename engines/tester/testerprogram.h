// SPDX-License-Identifier: GPL-3.0-or-later
// hbtester kavel "<list file>": the whole program.
#pragma once

#include <QStringList>

namespace hb::engines {

// Needs a QApplication. Returns the exit code.
int runTester(const QStringList &arguments);

} // namespace hb::engines
