// SPDX-License-Identifier: GPL-3.0-or-later
// What the compression preferences editor shows, as plain values: one field per control of the
// window `TZip`, and the two mappings between it and the 16-line compression settings file.
#pragma once

#include "common/settingsfile.h"

#include <QString>

namespace hb::prefs {

struct ZipPrefsForm
{
    // The three entries of "Choose Action:" in list order, and the code each one writes.
    static constexpr int kActionCodes[3] = {4, 3, 1};
    static constexpr int kNoSelection = -1;

    int action = 0;   // index into the action list, or kNoSelection
    int rate = 5;     // slider position, 1..9
    int priority = 3; // index into the priority list (0 "Time Critical" .. 6 "Idle"), or none
    bool log = false; // "Save progress to log file:" selected; else "Interactive"
    QString logText;
    bool password = false;
    QString passText;
    bool store = true;
    QString storeText = QStringLiteral(".ZIP;.CAB");
    bool path = false;
    bool relPath = true;
    bool grow = true;
    bool mangle = false;
    bool move = false;
    bool span = false;
    bool nonstandard = true;
    int prepare = 0; // 0 asis, 1 format, 2 wipe
    bool folder = true;
    bool syshide = true;

    bool operator==(const ZipPrefsForm &) const = default;
};

// The controls as the editor sets them from what it read. Fields the reader did not reach keep
// their defaults, which are the defaults of a missing file.
ZipPrefsForm zipFormFromSettings(const common::CompressionSettings &settings);

// The 16 values "Apply" writes. An action list without a selection writes 4 ("Create New Zip"):
// the engine then does a defined thing (2 would be the library's delete operation); a priority
// list without a selection writes 3 ("Normal").
common::CompressionSettings zipSettingsFromForm(const ZipPrefsForm &form);

// What "OK" writes for a settings file that does not exist yet (every control at the default a
// missing file shows): the settings file the installation ships.
common::CompressionSettings zipDefaultSettings();

// Which dependent controls the 100 ms timer enables.
struct ZipPrefsEnabling
{
    bool passText = false;
    bool logText = false; // LogText and its "..." button
    bool storeText = false;
    bool relPath = false;
    bool wipeOptions = false; // folder and syshide

    bool operator==(const ZipPrefsEnabling &) const = default;
};
ZipPrefsEnabling zipEnabling(const ZipPrefsForm &form);

} // namespace hb::prefs
