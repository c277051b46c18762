// SPDX-License-Identifier: GPL-3.0-or-later
#include "engines/packer/packerprogram.h"

#include "common/productkey.h"
#include "engines/frame/tengineform.h"
#include "engines/packer/packerengine.h"
#include "platform/folders.h"
#include "platform/messagebox.h"

#include <QApplication>

namespace hb::engines {

// Each step that refuses to start returns before any writer, engine or window exists: the start
// check, the list file, the settings file, the log file, then the action. Every other refusal
// returns 1, and the start check returns its own code.
int runPacker(const QStringList &arguments, const ZipWriterFactory &makeWriter)
{
    // A result of 0 or more stops the program with that code, and a negative one lets it go on.
    // value(2) is used because the check has not yet confirmed that the argument exists.
    const int refused =
        reportStartCheck(checkArguments(arguments, 2, true), arguments.value(2),
                         {QStringLiteral("compression"), hb::common::files::packerSetup()});
    if (refused >= 0)
        return refused;
    const QString listPath = arguments.at(1);
    const QString settingsPath = arguments.at(2);

    // The list is opened before the settings are read, so when both are missing, the list is the
    // one reported.
    ListFile list;
    if (!list.open(listPath)) {
        hb::platform::showStandardErrorBox(packerTitle(),
                                           QStringLiteral("Cannot open \"%1\"").arg(listPath),
                                           list.errorString());
        return 1;
    }
    hb::common::CompressionSettings settings;
    hb::common::SettingsError error;
    if (!hb::common::readCompressionSettings(settingsPath, &settings, &error)) {
        hb::common::showSettingsError(packerTitle(), error);
        return 1;
    }
    const PackerSetup setup = applyCompressionSettings(settings);
    // The log stays closed when no log file is set. Its isOpen() later chooses between log and box
    // for the refusal, and between a log pointer and null for the engine.
    EngineLog log;
    if (!setup.logFile.isEmpty() && !log.open(setup.logFile)) {
        hb::platform::showStandardErrorBox(
            packerTitle(), QStringLiteral("Cannot create \"%1\"").arg(setup.logFile),
            log.errorString());
        return 1;
    }
    // Another action would be handed to the library as it is, and 2 deletes entries.
    if (!setup.actionIsValid()) {
        // Both ways of refusing return before makeWriter() is called, so a refused action never
        // loads the library.
        if (log.isOpen())
            log.writeLine(setup.invalidActionText(settingsPath));
        else
            hb::platform::messageBox(setup.invalidActionText(settingsPath), packerTitle(),
                                     hb::platform::MsgIcon::Error);
        return 1;
    }

    std::unique_ptr<ZipWriter> writer = makeWriter();
    EngineProgress progress;
    // The engine keeps references to the writer and the progress and a pointer to the log. All of
    // them are locals of this function and live until exec() returns.
    PackerEngine engine(setup, *writer, progress, log.isOpen() ? &log : nullptr);
    // The worker lambda captures the engine and the list by reference and runs at the priority
    // read from the settings.
    EngineController controller(
        progress, [&](EngineControl &control) { engine.run(control, list); }, setup.priority);
    // The exit code is read through a lambda when the form asks for it, so it reflects m_failed as
    // the worker left it.
    TEngineForm form({packerTitle(), QStringLiteral(":/engines/copy.png"), 12}, controller,
                     [&] { return engine.exitCode(); });
    form.begin();
    return QApplication::exec();
}

} // namespace hb::engines
