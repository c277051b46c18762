// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the self-extracting package wizard and its builder: the package factory's codes,
// the zip library's codes, and the boxes built from them.
#pragma once

#include <QString>

namespace hb::studio::sfx {

// "Not enough Memory for operation" ... "Unknown error!" for any other code.
QString factoryMessage(int code);
// "Successful operation" ... "General failure." for any other code.
QString zipMessage(int code);

// "The following complication has occured:" CR message CR CR "Please try again."
QString complicationText(const QString &message);
// The invalid-zip warning: two lines separated by CR.
QString invalidZipText();
// The warning when no setup program is chosen, and its caption.
QString noSetupProgramText();
QString noSetupProgramCaption();

} // namespace hb::studio::sfx
