// SPDX-License-Identifier: GPL-3.0-or-later
// Writes new entries: helper threads read and compress, the calling thread writes in order.
//
// A file up to the run's whole limit (4 to 16 MiB) is one unit: read whole, compressed in one
// call. A larger file is cut into pieces of 4 MiB, each compressed with libdeflate on its own and
// made to continue into the next (deflatejoin.h), so the pieces of one file are compressed on all
// cores and join into one deflate stream. Files of 1 MiB and more are compressed ahead of their
// turn, largest first, so that a run ends on small files spread over the helpers. The calling
// thread takes the units in order, encrypts when asked, writes them, and makes every callback;
// the helpers pass the pause gate every 64 KiB they read.
//
// Memory: units are queued while the input bytes in flight stay below 96 MiB (one unit always
// goes); each unit holds its output (at most its input plus a few bytes) until written, and each
// helper one input and one output buffer as large as the largest unit it met. The bound is about
// 96 MiB plus 2 x 16 MiB per helper and 1 MiB of output buffer, whatever the number of files or
// their sizes. A file stays open while it has units in flight: at most a quarter of the
// descriptors the process may open.
#pragma once

#include "platform/ziplib/common/messenger.h"
#include "platform/ziplib/zip/sources.h"
#include "platform/ziplib/zip/zipwriter.h"

#include <string>
#include <vector>

namespace hb::ziplib {

struct PipelineSettings
{
    int compFactor = 5;        // 0 stores, 1..9
    std::string storeSuffixes; // used when not empty
    const std::string *password = nullptr;
    bool skipUnreadable = false; // ZSO_SKIPLOCKEDFILES
    std::string zipPath;         // for the major callback
};

struct PipelineResult
{
    ZipError error;            // the failure that stopped the run (HB_ZE_ABORT on cancel)
    std::vector<bool> written; // per source item: it is in the archive
    size_t skipped = 0;
};

// Writes items at the output's running position and appends their central records to entries.
PipelineResult writeEntries(HbZipCommand *cmd, Messenger &msg, const PipelineSettings &settings,
                            const std::vector<SourceItem> &items, ZipOutput &out,
                            std::vector<OutEntry> &entries);

// The libdeflate level for a unit (a whole file, or a piece of a larger one) of unitLength bytes
// at a compression factor (0 stores); measured against 7-Zip's and Info-ZIP's levels.
int libdeflateLevelFor(int compFactor, uint64_t unitLength, bool piece);
// The igzip (ISA-L) level for a unit that goes through igzip instead of libdeflate, or -1.
int igzipLevelFor(int compFactor, uint64_t unitLength, bool piece);
// Whether data looks already compressed (or encrypted): such a unit goes through igzip.
bool looksCompressed(const unsigned char *data, size_t size);

} // namespace hb::ziplib
