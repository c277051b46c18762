// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefs/unpackcfg/unzipprefsform.h"

namespace hb::prefs {

UnzipPrefsForm unzipFormFromSettings(const common::DecompressionSettings &s)
{
    UnzipPrefsForm f;
    f.action = s.action >= 1 && s.action <= 3 ? s.action - 1 : UnzipPrefsForm::kNoSelection;
    // Only 1..3 (Never..Always) are taken; any other value keeps the default Ask.
    if (s.overwrite >= UnzipPrefsForm::Never && s.overwrite <= UnzipPrefsForm::Always)
        f.overwrite = static_cast<UnzipPrefsForm::Overwrite>(s.overwrite); // else "Ask" stays
    f.readOnly = s.overwriteReadOnly;
    f.priority = s.priority >= 0 && s.priority <= 6 ? s.priority : UnzipPrefsForm::kNoSelection;
    f.passText = s.password;
    f.password = !s.password.isEmpty();
    f.path = s.preserveFolders;
    f.mangle = s.dosifyNames;
    f.zipFolder = s.unzipIntoNewFolders();
    // The suffix edit is filled only when new folders are on; otherwise it stays empty.
    if (f.zipFolder)
        f.zipFolderText = s.folderSuffix;
    f.logText = s.logFile;
    f.log = !s.logFile.isEmpty();
    return f;
}

// Unticked boxes write empty password and log texts. Example: action index -1 writes 0, and index
// 0 writes 1.
common::DecompressionSettings unzipSettingsFromForm(const UnzipPrefsForm &f)
{
    common::DecompressionSettings s;
    s.action = f.action >= 0 && f.action < 3 ? f.action + 1 : 0;
    s.overwrite = f.overwrite;
    s.overwriteReadOnly = f.readOnly;
    s.priority = f.priority >= 0 && f.priority <= 6 ? f.priority : 3;
    s.password = f.password ? f.passText : QString();
    s.preserveFolders = f.path;
    s.dosifyNames = f.mangle;
    // With the box unticked, "$" is written as the suffix, whatever the edit holds.
    s.folderSuffix = f.zipFolder ? f.zipFolderText : QStringLiteral("$");
    s.logFile = f.log ? f.logText : QString();
    return s;
}

UnzipPrefsEnabling unzipEnabling(const UnzipPrefsForm &f)
{
    UnzipPrefsEnabling e;
    e.zipFolderText = f.zipFolder;
    e.passText = f.password;
    e.logText = f.log;
    return e;
}

common::DecompressionSettings unzipDefaultSettings()
{
    // This uses the same two mappings as "Apply", so it matches what "Apply" writes for an editor
    // opened on a missing file.
    return unzipSettingsFromForm(unzipFormFromSettings(common::DecompressionSettings()));
}

} // namespace hb::prefs
