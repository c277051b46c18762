// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/unregistration.h"

#include "common/registration.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "tests/support/testinstall.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace hb::common;
using namespace hb::platform;

namespace {

// The name of the studio's desktop entry as it appears in mimeapps.list value lists.
const QString kEntry = QStringLiteral("orvanta-hbstudio.desktop");

struct MimeCase
{
    const char *name;
    const char *before;
    const char *after;
};

// Only the exact entry name is taken out, and only from lines for the zip MIME types. A section
// left with no lines loses its header and the blank line before it. The file's last line end is
// kept as it was.
const MimeCase kMimeCases[] = {
    {"our entry alone: the line goes, the section left empty too",
     "[Added Associations]\ntext/plain=a.desktop;\n\n[Default "
     "Applications]\napplication/zip=orvanta-hbstudio.desktop;\n"
     "application/x-zip-compressed=orvanta-hbstudio.desktop;\n",
     "[Added Associations]\ntext/plain=a.desktop;\n"},
    {"other applications on the line stay, in order",
     "[Added Associations]\napplication/zip=a.desktop;orvanta-hbstudio.desktop;b.desktop;\n",
     "[Added Associations]\napplication/zip=a.desktop;b.desktop;\n"},
    {"a section with other lines stays; other types are not touched",
     "[Default "
     "Applications]\ntext/plain=orvanta-hbstudio.desktop;\napplication/"
     "zip=orvanta-hbstudio.desktop;\n",
     "[Default Applications]\ntext/plain=orvanta-hbstudio.desktop;\n"},
    {"a name that only starts like ours stays",
     "[Default Applications]\napplication/zip=orvanta-hbstudio.desktop-old;\n",
     "[Default Applications]\napplication/zip=orvanta-hbstudio.desktop-old;\n"},
    {"nothing but our lines: nothing is left",
     "[Default Applications]\napplication/zip=orvanta-hbstudio.desktop;\n", ""},
    {"without a last line end, none is added",
     "[X]\na=b\napplication/zip=c.desktop;orvanta-hbstudio.desktop",
     "[X]\na=b\napplication/zip=c.desktop;"},
};

class MimeAppsLines : public ::testing::TestWithParam<MimeCase>
{
};

TEST_P(MimeAppsLines, LoseOurEntryAndKeepTheRest)
{
    // zipMimeTypes() limits which keys are edited. That is why the text/plain line in the third
    // case keeps the entry.
    EXPECT_EQ(withoutDefaultApplication(GetParam().before, kEntry, zipMimeTypes()),
              QByteArray(GetParam().after));
}

// Each case's description becomes its test name through caseName.
INSTANTIATE_TEST_SUITE_P(Cases, MimeAppsLines, ::testing::ValuesIn(kMimeCases),
                         [](const auto &info) { return hb::test::caseName(info.param.name); });

QString value(Hive hive, const QString &key, const QString &name = {})
{
    const auto k = RegistryKey::open(hive, key, KeyAccess::Read);
    return k ? k->readStringOrEmpty(name) : QStringLiteral("<missing>");
}

TEST(RemoveRegistration, TakesTheRowsAndTheirEmptyParentsAndKeepsOtherKeys)
{
    // No fixture runs here, so the hives are removed by hand to start with nothing registered.
    QFile::remove(hiveFilePath(Hive::LocalMachine));
    QFile::remove(hiveFilePath(Hive::ClassesRoot));
    ASSERT_TRUE(registerShell(RegistrationPaths{QStringLiteral("/opt/h/"),
                                                QStringLiteral("/home/u/Templates/")})
                    .ok());
    // Another program's keys beside ours, one of them under a parent of ours.
    ASSERT_TRUE(RegistryKey::create(Hive::ClassesRoot,
                                    QStringLiteral("*\\shellex\\ContextMenuHandlers\\Other"))
                    ->writeString({}, QStringLiteral("{0}")));
    ASSERT_TRUE(RegistryKey::create(Hive::ClassesRoot, QStringLiteral(".txt"))
                    ->writeString({}, QStringLiteral("txtfile")));

    EXPECT_EQ(removeRegistration(), QStringList());

    EXPECT_EQ(value(Hive::ClassesRoot, QStringLiteral("*\\shellex\\ContextMenuHandlers\\Other")),
              QStringLiteral("{0}"));
    EXPECT_EQ(value(Hive::ClassesRoot, QStringLiteral(".txt")), QStringLiteral("txtfile"));
    // CLSID, Folder and Drives held only registered rows. They are gone because empty parents are
    // removed along with the rows.
    for (const char *gone : {".zip", "Harbel File", "CLSID", "Folder", "Drives",
                             "*\\shellex\\ContextMenuHandlers\\Orvanta Zip"})
        EXPECT_EQ(value(Hive::ClassesRoot, QLatin1String(gone)), QStringLiteral("<missing>"))
            << gone;
    // Nothing else was in HKEY_LOCAL_MACHINE: the hive went with its lock file.
    EXPECT_FALSE(QFile::exists(hiveFilePath(Hive::LocalMachine)));
    EXPECT_FALSE(QFile::exists(hiveFilePath(Hive::LocalMachine) + QStringLiteral(".lock")));
    // The ClassesRoot hive file stays, because .txt and the other handler still live in it.
    EXPECT_TRUE(QFile::exists(hiveFilePath(Hive::ClassesRoot)));
    EXPECT_FALSE(QFile::exists(userDataFolder() + QStringLiteral("applications/") +
                               studioDesktopEntryName()));
    // mimeapps.list is deleted rather than left empty once removing the entry's lines leaves
    // nothing in it.
    EXPECT_FALSE(QFile::exists(userConfigFolder() + QStringLiteral("mimeapps.list")));
}

} // namespace
