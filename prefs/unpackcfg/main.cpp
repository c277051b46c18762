// SPDX-License-Identifier: GPL-3.0-or-later
// hbunpackcfg "<settings file>": the decompression preferences editor.
#include "prefs/frame/editormain.h"
#include "prefs/unpackcfg/tunzip.h"

int main(int argc, char **argv)
{
    return hb::prefs::runEditor(
        argc, argv, QStringLiteral("hbunpackcfg"), QStringLiteral("Orvanta Unzip"),
        [](const QString &path) { return std::make_unique<hb::prefs::TUnzip>(path); });
}
