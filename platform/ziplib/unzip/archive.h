// SPDX-License-Identifier: GPL-3.0-or-later
// An archive opened for reading: its file, its directory, and libzip for encrypted entries.
#pragma once

#include "platform/ziplib/common/zipformat.h"

#include <memory>
#include <string>

struct zip;
struct zip_file;

namespace hb::ziplib {

struct ZipCloser
{
    void operator()(struct zip *za) const;
};
struct ZipFileCloser
{
    void operator()(struct zip_file *zf) const;
};
using ZipHandle = std::unique_ptr<struct zip, ZipCloser>;
using ZipFileHandle = std::unique_ptr<struct zip_file, ZipFileCloser>;

class Archive
{
public:
    ~Archive();
    ZipError open(const std::string &path);
    int fd() const { return m_fd; }
    const std::string &path() const { return m_path; }
    const ArchiveDirectory &directory() const { return m_dir; }
    ArchiveDirectory takeDirectory() { return std::move(m_dir); }

    // A libzip handle of its own on the same archive (prefix skipped), for decrypting entries.
    // Each thread opens its own.
    ZipHandle openLibzip(ZipError *error) const;

private:
    std::string m_path;
    int m_fd = -1;
    ArchiveDirectory m_dir;
};

// Opens an encrypted entry's raw (decrypted, still compressed) data. *wrongPassword tells a
// password that does not fit from other failures.
ZipFileHandle openEncryptedRaw(struct zip *za, uint64_t index, const std::string &password,
                               bool *wrongPassword, std::string *reason);
long readRaw(struct zip_file *zf, unsigned char *buffer, size_t size);

} // namespace hb::ziplib
