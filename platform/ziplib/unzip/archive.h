// SPDX-License-Identifier: GPL-3.0-or-later
// An archive opened for reading: its file and its directory.
#pragma once

#include "platform/ziplib/common/zipformat.h"

#include <string>

namespace hb::ziplib {

class Archive
{
public:
    ~Archive();
    ZipError open(const std::string &path);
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
