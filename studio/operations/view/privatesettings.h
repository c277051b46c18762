// SPDX-License-Identifier: GPL-3.0-or-later
// PrivateSettings: one run's own engine settings file, in a fresh folder of the Studio's
// temporary folder (mode 0700), the file made exclusively with mode 0600. The task passes its
// path to the engine and removes it as soon as the engine has ended (the destructor removes it on
// every other path), so no other task reads these values and no password stays on disk. The
// registry's `dSettings`, `cSettings` and `Settings` values keep naming the shipped templates,
// which are never rewritten.
#pragma once

#include "common/settingsfile.h"

#include <QString>

#include <memory>

namespace hb::studio {

class PrivateSettings
{
public:
    PrivateSettings() = default;
    ~PrivateSettings();
    PrivateSettings(const PrivateSettings &) = delete;
    PrivateSettings &operator=(const PrivateSettings &) = delete;

    bool writeDecompression(const common::DecompressionSettings &values);
    bool writeCompression(const common::CompressionSettings &values);
    const QString &path() const { return m_path; }
    // Why the last write failed, for a box.
    const QString &errorText() const { return m_error; }
    // Deletes the file and its folder.
    void remove();

private:
    bool prepare();
    bool written(bool ok, const common::SettingsError &error);

    QString m_folder, m_path, m_error;
    std::shared_ptr<void> m_inUse; // the folder is kept from the clean-up while it exists
};

} // namespace hb::studio
