// SPDX-License-Identifier: GPL-3.0-or-later
// An archive opened for reading: its file and its directory.
#pragma once

#include "platform/ziplib/common/messenger.h"
#include "platform/ziplib/common/zipformat.h"

#include <string>

namespace hb::ziplib {

class Archive
{
public:
    ~Archive();
    // A volume set is read through a joined copy of its parts (volumeset.h); msg, when given,
    // asks for the media of a set on a removable medium.
    ZipError open(const std::string &path, Messenger *msg = nullptr);
    int fd() const { return m_fd; }
    const std::string &path() const { return m_path; }
    const ArchiveDirectory &directory() const { return m_dir; }
    ArchiveDirectory takeDirectory() { return std::move(m_dir); }

private:
    std::string m_path;
    int m_fd = -1;
    ArchiveDirectory m_dir;
};

} // namespace hb::ziplib
