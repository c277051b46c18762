// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ziplib/unzip/destination.h"

#include "platform/ziplib/include/hbziplib.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace hb::ziplib {

// Closes the folder's descriptor once the last reference to this Folder goes, whether that
// reference was held by the root, the folder cache or a caller.
Folder::~Folder()
{
    if (fd >= 0)
        ::close(fd);
}

std::string temporaryName()
{
    // Each thread seeds its own generator from random_device mixed with its thread id, so threads
    // neither share generator state nor need a lock.
    static thread_local std::mt19937_64 rng{std::random_device{}() ^
                                            uint64_t(pid_t(syscall(SYS_gettid)))};
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string name = ".hbunzip-";
    uint64_t v = rng();
    // Ten base-36 digits are taken from one 64-bit draw, lowest first: a draw of 37 gives "11"
    // followed by eight "0"s, so ".hbunzip-1100000000.tmp".
    for (int i = 0; i < 10; ++i, v /= 36)
        name += digits[v % 36];
    return name + ".tmp";
}

mode_t currentUmask()
{
    // The umask is read from /proc/self/status because reading it with umask() would first have to
    // change it for the whole process; %o parses the octal value, and 022 is returned when the
    // file or its Umask line is missing.
    if (FILE *f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned mask = 0;
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                std::fclose(f);
                return mode_t(mask);
            }
        }
        std::fclose(f);
    }
    return 022;
}

// ---- Destination ---------------------------------------------------------------------------

ZipError Destination::open(const std::string &path)
{
    // An empty path means the current folder.
    const std::string dest = path.empty() ? "." : path;
    // Every prefix ending before a '/' is created, and so is the whole path, so "a/b" makes "a"
    // and then "a/b"; mkdir failures are ignored here and left for the open below to report.
    for (size_t p = 1; p <= dest.size(); ++p) {
        if (p == dest.size() || dest[p] == '/')
            ::mkdir(dest.substr(0, p).c_str(), 0777);
    }
    auto root = std::make_shared<Folder>();
    root->fd = ::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root->fd < 0)
        return {HB_ZE_CREAT, errno, "cannot open the destination folder " + dest};
    m_shown = dest;
    // "." becomes "./", so entry names can be appended to m_shown as they are.
    if (!m_shown.empty() && m_shown.back() != '/')
        m_shown += '/';
    m_root = root;
    return {};
}

FolderRef Destination::folderFor(const std::vector<std::string> &parts, size_t count, int *err)
{
    // The key joins the first count parts, each followed by '/', so {"a","b"} with count 2 gives
    // "a/b/"; a cache hit moves the key to the front of the use list.
    std::string key;
    for (size_t i = 0; i < count; ++i)
        key += parts[i] + "/";
    if (auto it = m_folders.find(key); it != m_folders.end()) {
        m_folderUse.splice(m_folderUse.begin(), m_folderUse, it->second.second);
        return it->second.first;
    }
    FolderRef current = m_root;
    std::string soFar;
    size_t start = 0;
    // Start from the deepest folder already open.
    for (size_t i = count; i > 0; --i) {
        std::string k;
        for (size_t j = 0; j < i; ++j)
            k += parts[j] + "/";
        if (auto it = m_folders.find(k); it != m_folders.end()) {
            current = it->second.first;
            soFar = k;
            start = i;
            break;
        }
    }
    for (size_t i = start; i < count; ++i) {
        const char *name = parts[i].c_str();
        // O_NOFOLLOW makes a symbolic link standing in a folder's place fail instead of being
        // followed, and that failure is reported as ENOTDIR below.
        int fd = openat(current->fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            // EEXIST is accepted because the name may have appeared since the openat; the second
            // openat then decides whether it is a usable folder.
            if (mkdirat(current->fd, name, 0777) != 0 && errno != EEXIST) {
                *err = errno;
                return nullptr;
            }
            fd = openat(current->fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0) {
            *err = errno == ELOOP ? ENOTDIR : errno;
            return nullptr;
        }
        auto next = std::make_shared<Folder>();
        next->fd = fd;
        soFar += parts[i] + "/";
        next->key = soFar;
        current = next;
        // Every folder opened on the way is cached, not just the deepest one.
        remember(soFar, current);
    }
    return current;
}

void Destination::remember(const std::string &key, const FolderRef &folder)
{
    // A key already cached keeps its entry and its place in the use list.
    if (m_folders.count(key))
        return;
    m_folderUse.push_front(key);
    m_folders.emplace(key, std::make_pair(folder, m_folderUse.begin()));
    // Beyond 256 cached folders the least recently used ones are dropped; a folder still held
    // through a FolderRef elsewhere stays open until that reference goes.
    while (m_folderUse.size() > 256) {
        m_folders.erase(m_folderUse.back());
        m_folderUse.pop_back();
    }
}

void Destination::keepFolderTime(std::vector<std::string> parts, int64_t mtime)
{
    m_folderTimes.emplace_back(std::move(parts), mtime);
}

void Destination::restoreFolderTimes()
{
    // Times are applied after everything has been written, since creating entries inside a folder
    // changes its mtime; a folder that can no longer be opened is skipped.
    for (const auto &[parts, mtime] : m_folderTimes) {
        int err = 0;
        if (FolderRef f = folderFor(parts, parts.size(), &err)) {
            const timespec times[2] = {{time_t(mtime), 0}, {time_t(mtime), 0}};
            futimens(f->fd, times);
        }
    }
}

ZipError Destination::makeLink(const Folder &folder, const std::string &name,
                               const std::string &target, const std::string &shown)
{
    // depth starts as the link folder's depth below the root. With folder key "a/b/", "../../x"
    // reaches depth 0 and is allowed, while "../../../x" would reach -1 and is refused; empty and
    // "." parts do not count.
    bool safe = !target.empty() && target.front() != '/' && target.find('\0') == std::string::npos;
    long depth = 0;
    for (char c : folder.key)
        depth += c == '/';
    size_t start = 0;
    while (safe && start <= target.size()) {
        size_t end = target.find('/', start);
        if (end == std::string::npos)
            end = target.size();
        const std::string part = target.substr(start, end - start);
        if (part == "..")
            safe = --depth >= 0;
        else if (!part.empty() && part != ".")
            ++depth;
        start = end + 1;
    }
    if (!safe)
        return {HB_ZE_FORM, 0, "symbolic link pointing outside the destination refused: " + shown};
    // Made under a temporary name and renamed, so that an existing file of that name is
    // replaced in one step.
    const std::string tmp = temporaryName();
    if (symlinkat(target.c_str(), folder.fd, tmp.c_str()) != 0 ||
        renameat(folder.fd, tmp.c_str(), folder.fd, name.c_str()) != 0) {
        // errno is saved first because unlinkat may overwrite it.
        const int err = errno;
        unlinkat(folder.fd, tmp.c_str(), 0);
        return {HB_ZE_CREAT, err, "cannot create " + shown};
    }
    return {};
}

// ---- OutputFile ----------------------------------------------------------------------------

OutputFile::~OutputFile()
{
    discard();
}

ZipError OutputFile::create(FolderRef folder, const std::string &finalName, bool replaces,
                            mode_t mode, const std::string &shown)
{
    m_folder = std::move(folder);
    m_finalName = finalName;
    m_shown = shown;
    m_replaces = replaces;
    // Without a file to replace, the new file is created exclusively under its final name with the
    // requested mode, which the umask reduces.
    if (!replaces) {
        // A new file is made under its own name, exclusively.
        m_name = finalName;
        m_fd = openat(m_folder->fd, m_name.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    } else {
        // An existing file stays untouched until its replacement is complete.
        for (int attempt = 0; attempt < 16 && m_fd < 0; ++attempt) {
            m_name = temporaryName();
            m_fd = openat(m_folder->fd, m_name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (m_fd < 0 && errno != EEXIST)
                break;
        }
    }
    if (m_fd < 0)
        return {HB_ZE_CREAT, errno, "cannot create " + shown};
    return {};
}

ZipError OutputFile::commit(bool setMode, mode_t mode, int64_t mtime)
{
    if (setMode)
        fchmod(m_fd, mode);
    const timespec times[2] = {{time_t(mtime), 0}, {time_t(mtime), 0}};
    futimens(m_fd, times);
    // A failed close is reported as a write failure, since delayed write errors can surface only
    // there.
    const int closed = ::close(m_fd);
    m_fd = -1;
    ZipError e;
    if (closed != 0)
        e = {HB_ZE_WRITE, errno, "cannot write " + m_shown};
    else if (m_replaces &&
             renameat(m_folder->fd, m_name.c_str(), m_folder->fd, m_finalName.c_str()) != 0)
        e = {HB_ZE_CREAT, errno, "cannot create " + m_shown};
    // On failure the file is unlinked under m_name, which is the temporary name or, for a new
    // file, the final one.
    if (e)
        unlinkat(m_folder->fd, m_name.c_str(), 0);
    // Clearing m_folder keeps discard(), run by the destructor, from unlinking a committed file.
    m_folder.reset();
    return e;
}

void OutputFile::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // Only an uncommitted file still holds its folder, so a second call does nothing.
    if (m_folder) {
        unlinkat(m_folder->fd, m_name.c_str(), 0);
        m_folder.reset();
    }
}

} // namespace hb::ziplib
