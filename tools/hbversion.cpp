// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the version stamp of each program or library named on the command line.
#include "platform/versionstamp.h"

#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    int missing = 0;
    for (int i = 1; i < argc; ++i) {
        const QString version = hb::platform::readVersionStamp(QString::fromLocal8Bit(argv[i]));
        std::printf("%s\t%s\n", argv[i], version.isEmpty() ? "-" : version.toUtf8().constData());
        missing += version.isEmpty();
    }
    return missing ? 1 : 0;
}
