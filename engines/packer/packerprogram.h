// SPDX-License-Identifier: GPL-3.0-or-later
// hbpacker kavel "<list file>" "<settings file>": the whole program, with the writer it is given.
#pragma once

#include "engines/packer/zipwriter.h"

#include <functional>
#include <memory>

namespace hb::engines {

using ZipWriterFactory = std::function<std::unique_ptr<ZipWriter>()>;

// Needs a QApplication. Returns the exit code.
int runPacker(const QStringList &arguments, const ZipWriterFactory &makeWriter);

} // namespace hb::engines
