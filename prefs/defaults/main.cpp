// SPDX-License-Identifier: GPL-3.0-or-later
// hbprefsdefaults "<engine folder>": a build tool, never installed. Writes "hbpacker.hbs" and
// "hbunpacker.hbs" into the folder with the values the preference editors write for a file that
// does not exist yet, so that a fresh installation compresses and expands before anyone has
// opened an editor. Exit code 0 when both files were written, 1 otherwise (with the reason).
#include "common/productkey.h"
#include "common/settingsfile.h"
#include "prefs/packcfg/zipprefsform.h"
#include "prefs/unpackcfg/unzipprefsform.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: hbprefsdefaults <engine folder>\n");
        return 1;
    }
    const QDir folder(args.at(1));
    hb::common::SettingsError error;
    if (!hb::common::writeCompressionSettings(folder.filePath(hb::common::files::packerSettings()),
                                              hb::prefs::zipDefaultSettings(), &error) ||
        !hb::common::writeDecompressionSettings(
            folder.filePath(hb::common::files::unpackerSettings()),
            hb::prefs::unzipDefaultSettings(), &error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(error.text()), qPrintable(error.reason()));
        return 1;
    }
    return 0;
}
