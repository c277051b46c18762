// SPDX-License-Identifier: GPL-3.0-or-later
// The journal that makes growth in place safe against a writer that dies half way.
//
// Growth writes new entries over the old central directory of a zip. Before the first byte of the
// zip changes, the writer keeps the old end (the old directory and end records, the old size) in a
// journal in the user's state folder, named after the zip's device and inode and synced to disk;
// it removes the journal once the grown zip is synced. A journal found later therefore belongs to
// a writer that died: every operation of the libraries looks for one once it holds the zip's
// lock and, holding it exclusively, writes the old end back and cuts the zip to its old size.
//
// The journal also records the zip's birth time (where the file system keeps one) and the bytes
// around the start of the old directory, which growth never changes; a journal that does not fit
// the file (the zip was deleted and its inode reused) is dropped without touching the file.
// A journal that was not completely written (its checksum fails) is dropped as well: its writer
// died before it changed the zip.
#pragma once

#include "platform/ziplib/common/zipformat.h"

#include <cstdint>
#include <string>

namespace hb::ziplib {

class GrowthJournal
{
public:
    // Writes and syncs the journal of the zip open on fd (locked exclusively by the caller): the
    // bytes [tailStart, oldSize) of the file are tail. Fails (nothing kept) when the state folder
    // cannot hold it.
    ZipError write(int fd, const std::string &zipPath, uint64_t tailStart, const std::string &tail);
    // Removes the journal written (and syncs its folder); fails when it stays.
    ZipError remove();

private:
    std::string m_path;
};

// Whether a journal names the zip open on fd (one look-up, no reading).
bool growthJournalExists(int fd);

// Restores the zip open on fd (locked exclusively by the caller; zipPath names it) from its
// journal when there is one, and removes the journal. A zip without journal is left alone.
ZipError restoreInterruptedGrowth(int fd, const std::string &zipPath);

} // namespace hb::ziplib
