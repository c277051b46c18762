// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/install/setupsearch.h"

#include "studio/core/listbuilders.h"

namespace hb::studio {

SetupProgram findSetupProgram(const ZipRecord &zip)
{
    for (const auto &folder : zip.Folders) {
        SetupProgram found;
        // The root folder gets an empty prefix, so a program at the top level is stored as its
        // bare name.
        const QString prefix = folder->Path == rootFolderPath() ? QString() : folder->Path;
        for (const QString &wanted : {QStringLiteral("setup.exe"), QStringLiteral("install.exe")}) {
            for (int i = 0; i < folder->count(); ++i) {
                if (folder->nameView(i).compare(wanted, Qt::CaseInsensitive) != 0)
                    continue;
                // This keeps the name exactly as stored in the zip; because the loop over names
                // goes on after a match, an "install.exe" found later replaces an earlier
                // "setup.exe".
                found.innerPath = prefix + folder->name(i);
                found.encrypted = folder->Infos[size_t(i)].encrypted;
                break;
            }
        }
        if (found.found())
            return found;
    }
    return {};
}

QStringList installItems(ZipRecord &zip)
{
    // zip path, destination, items ..., "$"
    const QStringList lines = buildInstallList({&zip}, zip.Path, QString());
    return lines.mid(2, lines.size() - 3);
}

} // namespace hb::studio
