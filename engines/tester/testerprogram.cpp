// SPDX-License-Identifier: GPL-3.0-or-later
#include "engines/tester/testerprogram.h"

#include "engines/frame/tengineform.h"
#include "engines/tester/testerengine.h"
#include "platform/messagebox.h"

#include <QApplication>

namespace hb::engines {

// The tester takes only the list argument, with no settings file. Its worker priority is therefore
// fixed at 3, and there is no log mode.
int runTester(const QStringList &arguments)
{
    // A result of 0 or more is the exit code to return at once, and a negative one lets the start
    // go on.
    const int refused = reportStartCheck(checkArguments(arguments, 1));
    if (refused >= 0)
        return refused;
    ListFile list;
    if (!list.open(arguments.at(1))) {
        hb::platform::showStandardErrorBox(
            testerTitle(), QStringLiteral("Cannot open \"%1\"").arg(arguments.at(1)),
            list.errorString());
        return 1;
    }
    // The component, the progress and the engine are locals that live until exec() returns,
    // because the engine keeps references to the first two.
    TUnzipFile unzip;
    EngineProgress progress;
    TesterEngine engine(unzip, progress);
    EngineController controller(
        progress, [&](EngineControl &control) { engine.run(control, list); }, 3);
    TEngineForm form({testerTitle(), QStringLiteral(":/engines/find.png"), 12}, controller,
                     [&] { return engine.exitCode(); });
    form.begin();
    return QApplication::exec();
}

} // namespace hb::engines
