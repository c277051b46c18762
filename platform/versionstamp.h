// SPDX-License-Identifier: GPL-3.0-or-later
// The version stamp: an ELF note ("Orvanta", type 1) in the section ".note.orvanta.version" of
// every program and library of the system, read from the file without running it.
#pragma once

#include <QString>

namespace hb::platform {

// The version this build was made with ("0.1.0").
QString ownVersion();

// The version stamped in the ELF file at path; empty when the file has none or is not ELF.
QString readVersionStamp(const QString &path);

} // namespace hb::platform
