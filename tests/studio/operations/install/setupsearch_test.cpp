// SPDX-License-Identifier: GPL-3.0-or-later
// The setup program's search in the model, as a table of folder layouts.
#include "studio/operations/install/setupsearch.h"

#include <gtest/gtest.h>

using namespace hb::studio;

namespace {

struct Folder
{
    QString path;
    QStringList names;
    QStringList encrypted;
};

// Builds a model with the folders in the given order, each entry's encrypted flag set when its
// name is also in that folder's encrypted list.
ZipRecord record(const std::vector<Folder> &folders)
{
    ZipRecord zip;
    zip.Path = QStringLiteral("/z/app.zip");
    for (const Folder &f : folders) {
        auto folder = std::make_shared<FolderRecord>();
        folder->Path = f.path;
        for (const QString &name : f.names) {
            EntryInfo info;
            info.encrypted = f.encrypted.contains(name);
            folder->appendEntry(name, info);
        }
        // The index is taken before push_back, so it is the position the folder is about to get:
        // the first folder maps to 0, the second to 1.
        zip.FolderPaths.insert(f.path, int(zip.Folders.size()));
        zip.Folders.push_back(folder);
    }
    return zip;
}

TEST(SetupSearch, FirstFolderInTheModelsOrderWithTheStoredName)
{
    // Entries in the root folder are expected as the bare name ("setup.exe"); in other folders the
    // folder path is prefixed ("Disk1/SETUP.EXE").
    const QString root = rootFolderPath();
    struct Case
    {
        const char *name;
        std::vector<Folder> folders;
        QString expected;
        bool encrypted;
    };
    // The cases expecting no program require an empty innerPath with encrypted false.
    const Case cases[] = {
        {"the top level gives the name alone",
         {{root, {u"a.txt"_qs, u"setup.exe"_qs}, {}}},
         u"setup.exe"_qs,
         false},
        {"the stored case is kept",
         {{root, {u"x"_qs}, {}}, {u"Disk1/"_qs, {u"SETUP.EXE"_qs}, {}}},
         u"Disk1/SETUP.EXE"_qs,
         false},
        {"install.exe wins in one folder",
         {{u"d/"_qs, {u"install.exe"_qs, u"Setup.exe"_qs}, {}}},
         u"d/install.exe"_qs,
         false},
        {"the first folder wins whatever the names",
         {{u"b/"_qs, {u"install.exe"_qs}, {}}, {u"a/"_qs, {u"setup.exe"_qs}, {}}},
         u"b/install.exe"_qs,
         false},
        {"a protected program",
         {{root, {u"setup.exe"_qs}, {u"setup.exe"_qs}}},
         u"setup.exe"_qs,
         true},
        {"names that only look alike do not count",
         {{root, {u"setup.exe.txt"_qs, u"mysetup.exe"_qs, u"setup/"_qs}, {}}},
         QString(),
         false},
        {"none", {{root, {u"readme.txt"_qs}, {}}}, QString(), false},
    };
    for (const Case &c : cases) {
        const ZipRecord zip = record(c.folders);
        const SetupProgram found = findSetupProgram(zip);
        // The case name streamed after each check tells which row failed, since one test runs the
        // whole table.
        EXPECT_EQ(found.innerPath, c.expected) << c.name;
        EXPECT_EQ(found.encrypted, c.encrypted) << c.name;
    }
}

} // namespace
