// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ziplib/unzip/archive.h"

#include "platform/ziplib/include/hbziplib.h"

#include <zip.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace hb::ziplib {

void ZipCloser::operator()(zip_t *za) const
{
    zip_discard(za); // read-only: nothing to commit
}

void ZipFileCloser::operator()(zip_file_t *zf) const
{
    zip_fclose(zf);
}

Archive::~Archive()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

ZipError Archive::open(const std::string &path)
{
    m_path = path;
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        const int err = errno;
        return ZipError{HB_ZE_OPEN, err,
                        err == ENOENT ? "file not found: " + path : "cannot open " + path};
    }
    ZipError e = readArchiveDirectory(m_fd, &m_dir);
    if (e)
        e.text += ": " + path;
    return e;
}

ZipHandle Archive::openLibzip(ZipError *error) const
{
    zip_error_t ze;
    zip_error_init(&ze);
    // A window that starts after a program in front makes the offsets of a plain concatenation
    // right again; libzip alone refuses such files.
    zip_source_t *src = zip_source_file_create(m_path.c_str(), m_dir.prefix, 0, &ze);
    if (!src) {
        *error = ZipError{HB_ZE_OPEN, zip_error_code_system(&ze), zip_error_strerror(&ze)};
        zip_error_fini(&ze);
        return nullptr;
    }
    zip_t *za = zip_open_from_source(src, ZIP_RDONLY, &ze);
    if (!za) {
        *error = ZipError{HB_ZE_FORM, 0, std::string("libzip: ") + zip_error_strerror(&ze)};
        zip_source_free(src);
        zip_error_fini(&ze);
        return nullptr;
    }
    zip_error_fini(&ze);
    if (uint64_t(zip_get_num_entries(za, 0)) != m_dir.entries.size()) {
        *error = ZipError{HB_ZE_FORM, 0, "central directory read differently by libzip"};
        zip_discard(za);
        return nullptr;
    }
    return ZipHandle(za);
}

ZipFileHandle openEncryptedRaw(zip_t *za, uint64_t index, const std::string &password,
                               bool *wrongPassword, std::string *reason)
{
    *wrongPassword = false;
    zip_file_t *zf = zip_fopen_index_encrypted(za, index, ZIP_FL_COMPRESSED,
                                               password.empty() ? nullptr : password.c_str());
    if (!zf) {
        const int code = zip_error_code_zip(zip_get_error(za));
        *wrongPassword = code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD;
        *reason = zip_strerror(za);
        zip_error_clear(za);
    }
    return ZipFileHandle(zf);
}

long readRaw(zip_file_t *zf, unsigned char *buffer, size_t size)
{
    const zip_int64_t n = zip_fread(zf, buffer, size);
    return n < 0 ? -1 : long(n);
}

} // namespace hb::ziplib
