// SPDX-License-Identifier: GPL-3.0-or-later
// What the decompression preferences editor shows, as plain values: one field per control of the
// window `TUnzip`, and the two mappings between it and the 9-line decompression settings file.
#pragma once

#include "common/settingsfile.h"

#include <QString>

namespace hb::prefs {

struct UnzipPrefsForm
{
    static constexpr int kNoSelection = -1;
    enum Overwrite { Never = 1, Ask = 2, Always = 3 }; // the value line 2 holds

    int action = 0;   // index into the action list (line 1 minus 1), or kNoSelection
    int priority = 3; // index into the priority list, or kNoSelection
    bool log = false;
    QString logText;
    bool password = false;
    QString passText;
    bool zipFolder = false;
    QString zipFolderText;
    bool path = true;
    bool mangle = false;
    Overwrite overwrite = Ask;
    bool readOnly = true;

    bool operator==(const UnzipPrefsForm &) const = default;
};

// The controls as the editor sets them from what it read; fields the reader did not reach keep
// their defaults.
UnzipPrefsForm unzipFormFromSettings(const common::DecompressionSettings &settings);

// The 9 values "Apply" writes: an action list without a selection writes 0; a priority list
// without a selection writes 3 ("Normal").
common::DecompressionSettings unzipSettingsFromForm(const UnzipPrefsForm &form);

// What "OK" writes for a settings file that does not exist yet (every control at the default a
// missing file shows): the settings file the installation ships.
common::DecompressionSettings unzipDefaultSettings();

struct UnzipPrefsEnabling
{
    bool zipFolderText = false;
    bool passText = false;
    bool logText = false; // LogText and its "..." button

    bool operator==(const UnzipPrefsEnabling &) const = default;
};
UnzipPrefsEnabling unzipEnabling(const UnzipPrefsForm &form);

} // namespace hb::prefs
