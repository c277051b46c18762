// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/productkey.h"

#include "platform/registry.h"

namespace hb::common {

// An empty subKey reads the product key itself; otherwise the subkey is joined with a backslash,
// as in productKeyPath() + "\Zip Engine". A missing key yields empty text, and values are read
// into a 1024-unit buffer.
QString readProductValue(const QString &subKey, const QString &name)
{
    const QString path =
        subKey.isEmpty() ? productKeyPath() : productKeyPath() + QLatin1Char('\\') + subKey;
    const auto key = platform::RegistryKey::open(platform::Hive::LocalMachine, path,
                                                 platform::KeyAccess::Read);
    return key ? key->readStringOrEmpty(name, 1024) : QString();
}

QString readRootDir()
{
    return readProductValue({}, QStringLiteral("RootDir"));
}

// Three subkeys share the value names Engine, Settings and Setup, so each name is built once and
// read under each key.
EngineValues readEngineValues()
{
    EngineValues v;
    const QString engine = QStringLiteral("Engine");
    const QString settings = QStringLiteral("Settings");
    const QString setup = QStringLiteral("Setup");
    v.zipEngine = readProductValue(zipEngineKey(), engine);
    v.zipSettings = readProductValue(zipEngineKey(), settings);
    v.zipSetup = readProductValue(zipEngineKey(), setup);
    v.unzipEngine = readProductValue(unzipEngineKey(), engine);
    v.unzipSettings = readProductValue(unzipEngineKey(), settings);
    v.unzipSetup = readProductValue(unzipEngineKey(), setup);
    v.testEngine = readProductValue(zipTestEngineKey(), engine);
    // The View Setup values are named cSettings and dSettings rather than Settings.
    v.viewCompressSettings = readProductValue(viewSetupKey(), QStringLiteral("cSettings"));
    v.viewDecompressSettings = readProductValue(viewSetupKey(), QStringLiteral("dSettings"));
    v.installSettings = readProductValue(installSetupKey(), settings);
    return v;
}

// Built from fixed names without touching the registry: rootDir "/opt/x/" gives zipEngine
// "/opt/x/ExecutableEngine/hbpacker". rootDir must end with "/", and the result can be compared
// with readEngineValues() through operator==.
EngineValues engineValuesFor(const QString &rootDir)
{
    const QString folder = rootDir + engineFolderName() + QLatin1Char('/');
    EngineValues v;
    v.zipEngine = folder + files::packer();
    v.zipSettings = folder + files::packerSettings();
    v.zipSetup = folder + files::packerSetup();
    v.unzipEngine = folder + files::unpacker();
    v.unzipSettings = folder + files::unpackerSettings();
    v.unzipSetup = folder + files::unpackerSetup();
    v.testEngine = folder + files::tester();
    v.viewCompressSettings = folder + files::packerViewSettings();
    v.viewDecompressSettings = folder + files::unpackerViewSettings();
    v.installSettings = folder + files::unpackerInstallSettings();
    return v;
}

} // namespace hb::common
