// SPDX-License-Identifier: GPL-3.0-or-later
// CreatePkPackage: the package a script describes, written beside its output path and renamed
// over it when complete and checked (pkfactory.h).
#pragma once

#include <string>

namespace hb::pkfactory {

// Builds the package of the script at scriptPath with the extractor extractorPath; 0 or a
// PK_E_* code. A failure leaves the output path as it was.
int createPackage(const std::string &scriptPath, const std::string &extractorPath);

} // namespace hb::pkfactory
