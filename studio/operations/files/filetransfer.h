// SPDX-License-Identifier: GPL-3.0-or-later
// Copying, cloning and moving one whole file, as the Studio's file commands and the repair's safe
// copy do it: a target is never half written, a file is never copied onto itself, and an old
// target is replaced only by a complete new file.
//
// A copy is written into a new file in the target's folder (unnamed where the file system allows,
// so a process killed half way leaves nothing), by reflink where the file system offers it, else
// copy_file_range, else read and write; it gets the source's mode and modification time, is
// synced, and only then takes the target's name. A failure or a cancel (a full disk included)
// leaves the target folder as it was. A move is a rename on one file system; across file systems
// it is such a copy, after which the source is unlinked.
//
// Zip files are locked as the zip libraries lock them: the source shared while it is read
// (exclusive while it is moved), an existing target exclusively while it is replaced. So no
// half-written zip is copied, and no writer of the old target renames its new file over the copy
// afterwards. While a lock is waited for, the progress callback hears it and may cancel.
#pragma once

#include <QString>

#include <functional>

namespace hb::studio {

// What happens to a file already at the target.
enum class ExistingTarget {
    Replace, // the new file takes its name (the user confirmed that)
    Trash,   // the same, and the old file goes to the desktop's trash first (undo)
    NewName, // never replaced: " (2)", " (3)" ... is added before the extension
};

struct TransferRequest
{
    QString source;
    QString target;
    bool move = false;
    ExistingTarget existing = ExistingTarget::Replace;
};

struct TransferProgress
{
    quint64 done = 0;
    quint64 total = 0;
    bool waiting = false; // another program holds the file: the lock is waited for
};
// Called between pieces of the work; answers false to cancel.
using TransferTick = std::function<bool(const TransferProgress &)>;

struct TransferResult
{
    enum Status {
        Done,      // written names the file made (or moved)
        Cancelled, // nothing changed
        SameFile,  // the target is the source itself (same device and inode): nothing changed
        Failed,    // error says what; nothing changed, unless written is set (see below)
    };
    Status status = Failed;
    QString written; // the path the file has now; also set when a move copied the file but
                     // could not remove its source (Failed, the source stays)
    QString trashed; // where the replaced target went in the trash
    bool sourceRemoved = false;
    QString error; // what failed, with the system's reason

    bool ok() const { return status == Done; }
};

TransferResult transferFile(const TransferRequest &request, const TransferTick &tick = {});

// path with " (n)" before the extension of its file name ("a.zip" -> "a (2).zip"; a name without
// extension, or a dot file, gets it at the end).
QString numberedName(const QString &path, int n);

} // namespace hb::studio
