// SPDX-License-Identifier: GPL-3.0-or-later
// hbpackcfg "<settings file>": the compression preferences editor.
#include "prefs/frame/editormain.h"
#include "prefs/packcfg/tzip.h"

int main(int argc, char **argv)
{
    return hb::prefs::runEditor(
        argc, argv, QStringLiteral("hbpackcfg"), QStringLiteral("Orvanta Zip"),
        [](const QString &path) { return std::make_unique<hb::prefs::TZip>(path); });
}
