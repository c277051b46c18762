// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ziplib/zip/newzipfile.h"

#include "platform/core/filelock.h"
#include "platform/ziplib/include/hbziplib.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace hb::ziplib {

namespace {

constexpr char kSuffix[] = ".hbzip-";
constexpr size_t kRandomLength = 6;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// ".<zip name>.hbzip-": the zip's name is cut so that a whole temporary name fits NAME_MAX.
std::string tempPrefix(const std::string &zipName)
{
    // Room for the zip name: NAME_MAX, less the leading dot, the 7 suffix characters and the 6
    // random ones. With NAME_MAX 255, that is 255 - 1 - 7 - 6 = 241 characters.
    const size_t room = NAME_MAX - 1 - (sizeof kSuffix - 1) - kRandomLength;
    return "." + zipName.substr(0, room) + kSuffix;
}

// Six characters from getrandom. If that fails, a pid and clock seed is stepped through a linear
// congruential generator, one byte per step.
std::string randomPart()
{
    unsigned char bytes[kRandomLength];
    if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
        // Only uniqueness matters here; the clock and the process do for that.
        uint64_t x = uint64_t(getpid()) * 0x9E3779B97F4A7C15ull ^ uint64_t(clock());
        for (auto &b : bytes) {
            x = x * 6364136223846793005ull + 1442695040888963407ull;
            b = uint8_t(x >> 33);
        }
    }
    std::string s;
    // Each byte is taken modulo 62, the alphabet's length without its terminator.
    for (unsigned char b : bytes)
        s += kAlphabet[b % (sizeof kAlphabet - 1)];
    return s;
}

// A name matches only if it is exactly prefix plus 6 characters and each of those is from the
// alphabet, so other files that merely share the prefix are never removed.
bool isOurTemp(const char *name, const std::string &prefix)
{
    const size_t n = std::strlen(name);
    if (n != prefix.size() + kRandomLength || std::strncmp(name, prefix.c_str(), prefix.size()))
        return false;
    for (size_t i = prefix.size(); i < n; ++i)
        if (!std::strchr(kAlphabet, name[i]))
            return false;
    return true;
}

// The file systems' ways of saying they cannot make unnamed files.
bool noUnnamedFiles(int err)
{
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOENT;
}

} // namespace

// Only a named temporary needs unlinking; an unnamed one disappears when m_fd closes.
NewZipFile::~NewZipFile()
{
    if (!m_tempName.empty())
        ::unlinkat(m_folder.get(), m_tempName.c_str(), 0);
}

// errno is read when this runs, so it must be called straight after the failing system call.
ZipError NewZipFile::failure(int code, const std::string &text) const
{
    return ZipError{code, errno, text};
}

ZipError NewZipFile::create(const std::string &zipPath)
{
    // zipPath is absolute, so a slash exists. "/a.zip" gives slash 0 and folder "/";
    // "/home/x/a.zip" gives folder "/home/x" and name "a.zip".
    const size_t slash = zipPath.rfind('/');
    m_zipPath = zipPath;
    m_zipName = zipPath.substr(slash + 1);
    const std::string folder = slash == 0 ? "/" : zipPath.substr(0, slash);
    m_folder.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_folder)
        return failure(HB_ZE_CREAT, "cannot open the folder of " + zipPath);
    // An unnamed file is linked through /proc; without /proc it could never get its name.
    if (::access("/proc/self/fd", X_OK) == 0) {
        // O_TMPFILE on "." makes an inode in that folder with no name.
        m_fd.reset(::openat(m_folder.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (m_fd) {
            m_unnamed = true;
            // The lock's result is not checked: the file is new, so no one else can hold it.
            core::tryLockExclusive(m_fd.get());
            return {};
        }
        // Only the "unsupported" errors fall through to a named file; any other error fails here.
        if (!noUnnamedFiles(errno))
            return failure(HB_ZE_CREAT, "cannot create a file beside " + zipPath);
    }
    const std::string prefix = tempPrefix(m_zipName);
    // Up to 100 names. O_EXCL turns a taken name into EEXIST, and any other error ends the
    // attempts.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = prefix + randomPart();
        m_fd.reset(::openat(m_folder.get(), name.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (m_fd) {
            m_tempName = name;
            core::tryLockExclusive(m_fd.get());
            return {};
        }
        if (errno != EEXIST)
            break;
    }
    return failure(HB_ZE_CREAT, "cannot create a file beside " + zipPath);
}

bool NewZipFile::linkAs(const std::string &name)
{
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", m_fd.get());
    // AT_SYMLINK_FOLLOW makes the link point at the open file behind the /proc entry, not at the
    // /proc link itself.
    return ::linkat(AT_FDCWD, self, m_folder.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

ZipError NewZipFile::prepare(mode_t mode)
{
    // The mode and the data are made durable before any name of the zip can point to the file.
    if (::fchmod(m_fd.get(), mode) != 0 || ::fsync(m_fd.get()) != 0)
        return failure(HB_ZE_WRITE, "cannot write the new zip file " + m_zipPath);
    return {};
}

ZipError NewZipFile::replace(mode_t mode)
{
    if (ZipError e = prepare(mode))
        return e;
    if (m_unnamed) {
        // Renaming is the one way to replace a name in one step, and it needs a name to start
        // from: one of our naming, which a writer killed right here would leave to the cleaner.
        const std::string prefix = tempPrefix(m_zipName);
        // The loop runs until a name is linked; attempts 0 to 100 allow up to 101 tries before
        // giving up.
        for (int attempt = 0; m_tempName.empty(); ++attempt) {
            const std::string name = prefix + randomPart();
            if (linkAs(name))
                m_tempName = name;
            else if (errno != EEXIST || attempt == 100)
                return failure(HB_ZE_CREAT, "cannot name the new zip file beside " + m_zipPath);
        }
    }
    // rename replaces the zip's name in one step. m_tempName is cleared only after success, so
    // close() and the destructor never unlink a published zip.
    if (::renameat(m_folder.get(), m_tempName.c_str(), m_folder.get(), m_zipName.c_str()) != 0)
        return failure(HB_ZE_CREAT, "cannot replace " + m_zipPath);
    m_tempName.clear();
    ::fsync(m_folder.get());
    return {};
}

ZipError NewZipFile::publishNew(mode_t mode, bool *appeared)
{
    *appeared = false;
    if (ZipError e = prepare(mode))
        return e;
    bool done;
    if (m_unnamed) {
        done = linkAs(m_zipName);
    } else {
        // RENAME_NOREPLACE fails with EEXIST instead of overwriting a zip that appeared meanwhile.
        done = ::renameat2(m_folder.get(), m_tempName.c_str(), m_folder.get(), m_zipName.c_str(),
                           RENAME_NOREPLACE) == 0;
        if (!done && (errno == EINVAL || errno == ENOSYS)) {
            // No RENAME_NOREPLACE here: a hard link fails just as atomically on a taken name.
            done = ::linkat(m_folder.get(), m_tempName.c_str(), m_folder.get(), m_zipName.c_str(),
                            0) == 0;
            // After the link, both names refer to the file, so the temporary one is dropped.
            if (done)
                ::unlinkat(m_folder.get(), m_tempName.c_str(), 0);
        }
        if (done)
            m_tempName.clear();
    }
    // errno is still the one from the failing link or rename. On EEXIST, nothing was published:
    // the file stays unnamed or under its temporary name until close().
    if (!done) {
        if (errno == EEXIST) {
            *appeared = true;
            return {};
        }
        return failure(HB_ZE_CREAT, "cannot create " + m_zipPath);
    }
    ::fsync(m_folder.get());
    return {};
}

// Unlinks a temporary that was never published; resetting m_fd releases the flock.
void NewZipFile::close()
{
    if (!m_tempName.empty()) {
        ::unlinkat(m_folder.get(), m_tempName.c_str(), 0);
        m_tempName.clear();
    }
    m_fd.reset();
}

void removeLeftovers(const std::string &zipPath)
{
    const size_t slash = zipPath.rfind('/');
    const std::string folder = slash == 0 ? "/" : zipPath.substr(0, slash);
    const std::string prefix = tempPrefix(zipPath.substr(slash + 1));
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const int dfd = ::dirfd(dir);
    while (const dirent *d = ::readdir(dir)) {
        if (!isOurTemp(d->d_name, prefix))
            continue;
        // O_NONBLOCK and O_NOCTTY keep the open from blocking or taking a terminal if the name is
        // a fifo or device; non-regular files are skipped right after.
        core::UniqueFd f(
            ::openat(dfd, d->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat held
        {
        }, named{};
        // A file whose maker lives is locked by it; only a dead writer's file can be taken.
        if (!f || ::fstat(f.get(), &held) != 0 || !S_ISREG(held.st_mode) ||
            !core::tryLockExclusive(f.get()))
            continue;
        // The name is checked again against the locked inode, so only the file that was locked is
        // unlinked, not one put under that name meanwhile.
        if (::fstatat(dfd, d->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlinkat(dfd, d->d_name, 0);
    }
    ::closedir(dir);
}

} // namespace hb::ziplib
