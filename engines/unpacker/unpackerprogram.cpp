// SPDX-License-Identifier: GPL-3.0-or-later
#include "engines/unpacker/unpackerprogram.h"

#include "common/productkey.h"
#include "engines/frame/tengineform.h"
#include "engines/unpacker/unpackerengine.h"
#include "platform/messagebox.h"

#include <QApplication>

namespace hb::engines {

// The program mirrors the compressor's start: the argument check, the list, the settings, the log,
// then the refusal of unusable settings. Every stop after the start check returns 1 before any
// component or window exists.
int runUnpacker(const QStringList &arguments)
{
    // A result of 0 or more is the code to return. value(2) is used because the settings argument
    // is not yet known to exist.
    const int refused =
        reportStartCheck(checkArguments(arguments, 2, true), arguments.value(2),
                         {QStringLiteral("decompression"), hb::common::files::unpackerSetup()});
    if (refused >= 0)
        return refused;
    const QString listPath = arguments.at(1);
    const QString settingsPath = arguments.at(2);
    ListFile list;
    if (!list.open(listPath)) {
        hb::platform::showStandardErrorBox(unpackerTitle(),
                                           QStringLiteral("Cannot open \"%1\"").arg(listPath),
                                           list.errorString());
        return 1;
    }
    hb::common::DecompressionSettings settings;
    hb::common::SettingsError error;
    if (!hb::common::readDecompressionSettings(settingsPath, &settings, &error)) {
        hb::common::showSettingsError(unpackerTitle(), error);
        return 1;
    }
    EngineLog log;
    // The log is opened before the settings are checked for refusal, so in log mode the refusal is
    // written to the log rather than shown in a box.
    if (!settings.logFile.isEmpty() && !log.open(settings.logFile)) {
        hb::platform::showStandardErrorBox(
            unpackerTitle(), QStringLiteral("Cannot create \"%1\"").arg(settings.logFile),
            log.errorString());
        return 1;
    }
    // An empty text means the action is within 0..3 and the overwrite choice within 1..3.
    const QString refusal = refusedSettingsText(settings, settingsPath);
    if (!refusal.isEmpty()) {
        if (log.isOpen())
            log.writeLine(refusal);
        else
            hb::platform::messageBox(refusal, unpackerTitle(), hb::platform::MsgIcon::Error);
        return 1;
    }

    // The engine keeps references to the component and the progress and a pointer to the log. All
    // of these locals live until exec() returns.
    TUnzipFile unzip;
    EngineProgress progress;
    UnpackerEngine engine(settings, unzip, progress, log.isOpen() ? &log : nullptr);
    // The worker priority comes from the settings file, and the lambda captures the engine and the
    // list by reference.
    EngineController controller(
        progress, [&](EngineControl &control) { engine.run(control, list); }, settings.priority);
    // The form reads the exit code through this lambda, so the value is taken from the engine when
    // the form asks for it.
    TEngineForm form({unpackerTitle(), QStringLiteral(":/engines/extract.png"), 12}, controller,
                     [&] { return engine.exitCode(); });
    form.begin();
    return QApplication::exec();
}

} // namespace hb::engines
