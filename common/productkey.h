// SPDX-License-Identifier: GPL-3.0-or-later
// The product key "SOFTWARE\Orvanta\Harbel 98" under HKEY_LOCAL_MACHINE and its engine subkeys.
// Readers fetch each value into a 1024-byte buffer, so a value holds at most 1023 characters; a
// missing value reads as the empty text (the program that needs the path fails later, when it
// starts what is missing).
#pragma once

#include <QString>

namespace hb::common {

inline QString productKeyPath() { return QStringLiteral("SOFTWARE\\Orvanta\\Harbel 98"); }

// Subkeys of the product key and their values.
inline QString zipEngineKey() { return QStringLiteral("Zip Engine"); }
inline QString unzipEngineKey() { return QStringLiteral("Unzip Engine"); }
inline QString zipTestEngineKey() { return QStringLiteral("Zip Test Engine"); }
inline QString viewSetupKey() { return QStringLiteral("View Setup"); }
inline QString installSetupKey() { return QStringLiteral("Install Setup"); }

// The folder beneath the installation folder that holds engines, editors and settings files, and
// the file names in it.
inline QString engineFolderName() { return QStringLiteral("ExecutableEngine"); }
namespace files {
inline QString packer() { return QStringLiteral("hbpacker"); }
inline QString unpacker() { return QStringLiteral("hbunpacker"); }
inline QString tester() { return QStringLiteral("hbtester"); }
inline QString packerSetup() { return QStringLiteral("hbpackcfg"); }
inline QString unpackerSetup() { return QStringLiteral("hbunpackcfg"); }
inline QString packerSettings() { return QStringLiteral("hbpacker.hbs"); }
inline QString unpackerSettings() { return QStringLiteral("hbunpacker.hbs"); }
inline QString packerViewSettings() { return QStringLiteral("hbpacker_v.hbs"); }
inline QString unpackerViewSettings() { return QStringLiteral("hbunpacker_v.hbs"); }
inline QString unpackerInstallSettings() { return QStringLiteral("hbunpacker_i.hbs"); }
} // namespace files

// One value of the product key or of one of its subkeys (subKey empty: the product key itself).
QString readProductValue(const QString &subKey, const QString &name);

// `RootDir`: the installation folder with its trailing "/".
QString readRootDir();

// The ten engine values the Studio reads once at start.
struct EngineValues
{
    QString zipEngine, zipSettings, zipSetup;       // Zip Engine: Engine, Settings, Setup
    QString unzipEngine, unzipSettings, unzipSetup; // Unzip Engine: Engine, Settings, Setup
    QString testEngine;                             // Zip Test Engine: Engine
    QString viewCompressSettings;                   // View Setup: cSettings
    QString viewDecompressSettings;                 // View Setup: dSettings
    QString installSettings;                        // Install Setup: Settings

    bool operator==(const EngineValues &) const = default;
};
EngineValues readEngineValues();

// The values an installation at rootDir (ending with "/") holds: engine folder + fixed names.
EngineValues engineValuesFor(const QString &rootDir);

} // namespace hb::common
