// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefs/packcfg/zipprefsform.h"

namespace hb::prefs {

// Each field is copied from its line except where the value is outside the controls' range.
// Example: action 3 matches kActionCodes[1] and selects index 1, while action 2 matches no entry
// and leaves kNoSelection.
ZipPrefsForm zipFormFromSettings(const common::CompressionSettings &s)
{
    ZipPrefsForm f;
    f.action = ZipPrefsForm::kNoSelection;
    for (int i = 0; i < 3; ++i) {
        if (ZipPrefsForm::kActionCodes[i] == s.action)
            f.action = i;
    }
    // The slider cannot show a position outside its range; it takes the nearest end.
    f.rate = qBound(1, s.compressionFactor, 9);
    // A priority outside 0..6, such as 7, leaves the list without a selection, which
    // zipSettingsFromForm later writes as 3.
    f.priority = s.priority >= 0 && s.priority <= 6 ? s.priority : ZipPrefsForm::kNoSelection;
    f.passText = s.password;
    // An empty password ticks nothing; the store and log boxes follow their texts the same way.
    f.password = !s.password.isEmpty();
    f.storeText = s.storeSuffixes;
    f.store = !s.storeSuffixes.isEmpty();
    f.path = s.storeFolders;
    f.relPath = s.relativeOnly;
    f.grow = s.growExisting;
    f.mangle = s.dosifyNames;
    f.move = s.deleteOriginals;
    f.span = s.spanMedia;
    f.nonstandard = s.improveDecompressionSpeed;
    if (s.prepareMedia >= 0 && s.prepareMedia <= 2)
        f.prepare = s.prepareMedia; // any other value keeps "Leave target media as-is"
    f.folder = s.eraseSubfolders;
    f.syshide = s.eraseSystemHidden;
    f.logText = s.logFile;
    f.log = !s.logFile.isEmpty();
    return f;
}

// An unticked box writes an empty password, suffix list or log file whatever its edit holds, so
// reading the file back gives an unticked box. Example: action index -1 writes 4, and index 2
// writes 1.
common::CompressionSettings zipSettingsFromForm(const ZipPrefsForm &f)
{
    common::CompressionSettings s;
    s.action = f.action >= 0 && f.action < 3 ? ZipPrefsForm::kActionCodes[f.action] : 4;
    s.compressionFactor = f.rate;
    s.priority = f.priority >= 0 && f.priority <= 6 ? f.priority : 3;
    s.password = f.password ? f.passText : QString();
    s.storeSuffixes = f.store ? f.storeText : QString();
    s.storeFolders = f.path;
    s.relativeOnly = f.relPath;
    s.growExisting = f.grow;
    s.dosifyNames = f.mangle;
    s.deleteOriginals = f.move;
    s.spanMedia = f.span;
    s.improveDecompressionSpeed = f.nonstandard;
    s.prepareMedia = f.prepare;
    s.eraseSubfolders = f.folder;
    s.eraseSystemHidden = f.syshide;
    s.logFile = f.log ? f.logText : QString();
    return s;
}

ZipPrefsEnabling zipEnabling(const ZipPrefsForm &f)
{
    ZipPrefsEnabling e;
    e.passText = f.password;
    e.logText = f.log;
    e.storeText = f.store;
    e.relPath = f.path;
    // Only "wipe" (2) enables the two erase boxes; "as-is" and "format" leave them disabled.
    e.wipeOptions = f.prepare == 2;
    return e;
}

common::CompressionSettings zipDefaultSettings()
{
    // This runs through the same two mappings "Apply" uses, so the result equals what "Apply"
    // writes for an editor opened on a missing file.
    return zipSettingsFromForm(zipFormFromSettings(common::CompressionSettings()));
}

} // namespace hb::prefs
