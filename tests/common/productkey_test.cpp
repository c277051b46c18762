// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/productkey.h"

#include "platform/registry.h"

#include <gtest/gtest.h>

using namespace hb::common;
using namespace hb::platform;

// The test expects the LocalMachine hive to hold no product key when it starts. It then writes
// RootDir and all ten engine values through editHive, and checks that both readers return exactly
// what was written.
TEST(ProductKey, ReadsRootDirAndTheTenEngineValues)
{
    // Nothing registered: every value reads as empty.
    EXPECT_EQ(readRootDir(), QString());
    EXPECT_EQ(readEngineValues(), EngineValues{});

    // engineValuesFor joins the root folder with the engine subfolder and a file name, for example
    // "/opt/Harbel 98/" becomes "/opt/Harbel 98/ExecutableEngine/hbpacker". The root keeps its
    // trailing slash, so no separator is added between the parts.
    const EngineValues expected = engineValuesFor(QStringLiteral("/opt/Harbel 98/"));
    EXPECT_EQ(expected.zipEngine, QStringLiteral("/opt/Harbel 98/ExecutableEngine/hbpacker"));
    EXPECT_EQ(expected.installSettings,
              QStringLiteral("/opt/Harbel 98/ExecutableEngine/hbunpacker_i.hbs"));
    // Each engine value sits in a subkey named by the product key path, a backslash and the subkey
    // name. The readers must look in these same places. The lambda returns true, and the test
    // asserts editHive's own result.
    ASSERT_TRUE(editHive(Hive::LocalMachine, [&](HiveEditor &e) {
        const QString p = productKeyPath() + QLatin1Char('\\');
        e.setString(productKeyPath(), QStringLiteral("RootDir"), QStringLiteral("/opt/Harbel 98/"));
        e.setString(p + QStringLiteral("Zip Engine"), QStringLiteral("Engine"), expected.zipEngine);
        e.setString(p + QStringLiteral("Zip Engine"), QStringLiteral("Settings"), expected.zipSettings);
        e.setString(p + QStringLiteral("Zip Engine"), QStringLiteral("Setup"), expected.zipSetup);
        e.setString(p + QStringLiteral("Unzip Engine"), QStringLiteral("Engine"), expected.unzipEngine);
        e.setString(p + QStringLiteral("Unzip Engine"), QStringLiteral("Settings"), expected.unzipSettings);
        e.setString(p + QStringLiteral("Unzip Engine"), QStringLiteral("Setup"), expected.unzipSetup);
        e.setString(p + QStringLiteral("Zip Test Engine"), QStringLiteral("Engine"), expected.testEngine);
        e.setString(p + QStringLiteral("View Setup"), QStringLiteral("cSettings"), expected.viewCompressSettings);
        e.setString(p + QStringLiteral("View Setup"), QStringLiteral("dSettings"), expected.viewDecompressSettings);
        e.setString(p + QStringLiteral("Install Setup"), QStringLiteral("Settings"), expected.installSettings);
        return true;
    }));
    // RootDir comes back with its trailing slash kept, unchanged from what was stored.
    EXPECT_EQ(readRootDir(), QStringLiteral("/opt/Harbel 98/"));
    EXPECT_EQ(readEngineValues(), expected);

    // A value longer than the readers' buffer is cut to 1023 characters.
    auto key = RegistryKey::open(Hive::LocalMachine, productKeyPath(), KeyAccess::Full);
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->writeString(QStringLiteral("RootDir"), QString(2000, QLatin1Char('a'))));
    EXPECT_EQ(readRootDir().size(), 1023);
}
