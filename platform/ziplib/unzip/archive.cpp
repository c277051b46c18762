// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ziplib/unzip/archive.h"

#include "platform/ziplib/include/hbziplib.h"
#include "platform/ziplib/unzip/volumeset.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace hb::ziplib {

Archive::~Archive()
{
    // m_fd stays -1 until open succeeds, so an archive that was never opened closes nothing.
    if (m_fd >= 0)
        ::close(m_fd);
}

ZipError Archive::open(const std::string &path, Messenger *msg)
{
    m_path = path;
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        const int err = errno;
        return ZipError{HB_ZE_OPEN, err,
                        err == ENOENT ? "file not found: " + path : "cannot open " + path};
    }
    ZipError e = readArchiveDirectory(m_fd, &m_dir);
    if (e.code == HB_ZE_MVUSE) {
        core::UniqueFd joined;
        bool notLastPart = false;
        // A file that is not the last part of its volume set keeps the first read's error;
        // otherwise a joining failure is returned, or the part's descriptor is swapped for the
        // joined copy and the directory is read again from it.
        if (ZipError je = joinVolumeSet(path, m_fd, msg, &joined, &notLastPart); !notLastPart) {
            if (je)
                return je;
            ::close(m_fd);
            m_fd = joined.release();
            e = readArchiveDirectory(m_fd, &m_dir);
        }
    }
    if (e)
        e.text += ": " + path;
    return e;
}

} // namespace hb::ziplib
