// SPDX-License-Identifier: GPL-3.0-or-later
// Appending a zip behind the bytes already written: its entries (local headers, data,
// descriptors) copied unchanged, its directory and end records written anew with every offset
// moved to the entries' new positions. Whatever stood in front of the zip (another program,
// another package's extractor) is left out. The container work is the zip library's writer.
#pragma once

#include "platform/ziplib/common/zipformat.h"
#include "platform/ziplib/zip/zipwriter.h"

#include <functional>

namespace hb::pkfactory {

// stop is asked between pieces of at most 16 MiB; when it answers true the copy ends with
// HB_ZE_ABORT.
ziplib::ZipError appendZip(int zipFd, const ziplib::ArchiveDirectory &dir, ziplib::ZipOutput &out,
                           const std::function<bool()> &stop);

} // namespace hb::pkfactory
