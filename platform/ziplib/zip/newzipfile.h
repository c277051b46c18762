// SPDX-License-Identifier: GPL-3.0-or-later
// The new file of a writer that does not grow in place: made in the zip's folder, written whole,
// synced, and only then put at the zip's path.
//
// It is made unnamed (O_TMPFILE) where the file system allows, so a writer that dies leaves
// nothing behind; it gets a name only when complete. Elsewhere it is made under a name of our own
// naming for that zip, ".<zip name>.hbzip-XXXXXX", which removeLeftovers() clears. Its maker holds
// an exclusive flock on it from the start, so the cleaner takes only files whose maker is gone,
// and a zip published from it stays locked until close().
#pragma once

#include "platform/core/uniquefd.h"
#include "platform/ziplib/common/zipformat.h"

#include <sys/types.h>

#include <string>

namespace hb::ziplib {

class NewZipFile
{
public:
    NewZipFile() = default;
    ~NewZipFile();
    NewZipFile(const NewZipFile &) = delete;
    NewZipFile &operator=(const NewZipFile &) = delete;

    // Makes the file beside zipPath (an absolute path).
    ZipError create(const std::string &zipPath);
    int fd() const { return m_fd.get(); }

    // Gives the file the mode, syncs it and renames it over the zip, whose lock the caller holds.
    ZipError replace(mode_t mode);
    // Gives the file the mode, syncs it and puts it at the zip's path unless a file is there by
    // then: *appeared tells that case (nothing changed).
    ZipError publishNew(mode_t mode, bool *appeared);
    // Releases the file and its lock (a published zip opens to others).
    void close();

private:
    ZipError prepare(mode_t mode);
    // Links the unnamed file under name in the folder; errno EEXIST when the name is taken.
    bool linkAs(const std::string &name);
    ZipError failure(int code, const std::string &text) const;

    std::string m_zipPath, m_zipName, m_tempName;
    core::UniqueFd m_folder, m_fd;
    bool m_unnamed = false;
};

// Removes the files of our naming for the zip at zipPath that no living writer holds (a writer
// killed half way left them). The caller holds the zip's exclusive lock.
void removeLeftovers(const std::string &zipPath);

} // namespace hb::ziplib
