// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/search/favessearch/diskwalk.h"

#include "platform/mounts/fixeddrives.h"
#include "platform/mounts/mounttable.h"
#include "studio/search/favessearch/zipname.h"

#include <algorithm>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hb::studio {

namespace {

// Levels of the stack that keep their folder open; above them a level is reopened through "..".
constexpr size_t kOpenLevels = 64;
// Size in bytes of the buffer given to each getdents64 call; a folder whose entries don't fit is
// read over several calls of the loop in list().
constexpr size_t kEntryBuffer = 64 * 1024;

// O_NOFOLLOW makes openat fail on a symbolic link and O_DIRECTORY fails on anything else than a
// folder, so links are never entered; roots are opened without these flags.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

// Used by found() to drop paths with a carriage return or line feed.
bool holdsLineBreak(const std::string &path)
{
    return path.find_first_of("\r\n") != std::string::npos;
}

} // namespace

// One level of the explicit stack: the folder being walked, its sorted subfolders and the index of
// the next one to enter.
struct DiskWalk::Frame
{
    int fd = -1;
    // Device and inode identify the folder, so that reopening it through ".." can be checked to
    // reach the same folder.
    dev_t device = 0;
    ino_t inode = 0;
    size_t pathLength = 0; // of the folder's path, "/" included
    std::vector<std::string> subfolders;
    size_t next = 0;
    // Set by list() when any entry of the folder, of any type, is named like a zip file.
    bool holdsZip = false;
    bool lost = false; // its folder could not be reopened: nothing more is entered from it
};

DiskWalk::DiskWalk(std::vector<std::string> roots) : m_roots(std::move(roots)) {}

DiskWalk::~DiskWalk()
{
    // The thread's lambda captures this, so it must end before the members go.
    stop();
    wait();
}

void DiskWalk::start()
{
    // std::thread's move assignment over a joinable thread calls std::terminate, so start is
    // called once per object.
    m_thread = std::thread([this] { run(); });
}

void DiskWalk::wait()
{
    // The joinable test lets wait() run more than once, or without start().
    if (m_thread.joinable())
        m_thread.join();
}

std::string DiskWalk::currentFolder() const
{
    std::lock_guard lock(m_mutex);
    return m_current;
}

size_t DiskWalk::foundCount() const
{
    std::lock_guard lock(m_mutex);
    return m_found.size();
}

std::vector<std::string> DiskWalk::foundSince(size_t from) const
{
    std::lock_guard lock(m_mutex);
    // A from at or beyond the end yields nothing, so a caller can pass the count it already holds.
    if (from >= m_found.size())
        return {};
    return {m_found.begin() + std::ptrdiff_t(from), m_found.end()};
}

void DiskWalk::found(const std::string &folder)
{
    // The test runs before taking the lock, because it needs none.
    if (holdsLineBreak(folder))
        return;
    std::lock_guard lock(m_mutex);
    m_found.push_back(folder);
}

void DiskWalk::run()
{
    m_buffer.resize(kEntryBuffer);
    for (const std::string &root : m_roots) {
        // A stop between roots skips the remaining roots entirely.
        if (m_stop.load())
            break;
        walkRoot(root);
    }
    // m_finished is set before onFinished runs, so the callback sees the walk as finished.
    m_finished.store(true);
    if (onFinished)
        onFinished();
}

// Reads the frame's folder: its subfolders (by type, or by lstat when the file system does not
// say; links are never subfolders) and whether any entry is named like a zip file.
bool DiskWalk::list(Frame &frame)
{
    for (;;) {
        // getdents64 returns the number of bytes filled with records, 0 once the folder is
        // exhausted, and a negative value on error.
        const ssize_t got = ::getdents64(frame.fd, m_buffer.data(), m_buffer.size());
        if (got < 0)
            return false;
        if (got == 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(m_buffer.data() + at);
            // Records vary in length; d_reclen is the step to the next one.
            at += entry->d_reclen;
            const char *name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            if (isZipName(name))
                frame.holdsZip = true;
            bool folder = entry->d_type == DT_DIR;
            // When the file system gives no type, fstatat without following links decides; a link
            // then counts as no folder.
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st = {};
                folder =
                    ::fstatat(frame.fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            if (folder)
                frame.subfolders.emplace_back(name);
        }
    }
    // std::string compares bytes, so subfolders are entered in byte order of their names.
    std::sort(frame.subfolders.begin(), frame.subfolders.end());
    return true;
}

void DiskWalk::walkRoot(const std::string &rootPath)
{
    std::string path = rootPath;
    // The path always ends with "/", so pathLength covers it: "/home" becomes "/home/", while "/"
    // stays as it is.
    if (path.empty() || path.back() != '/')
        path += '/';
    // The root is opened following links, unlike its subfolders; it is counted even when opening
    // fails.
    const int rootFd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    m_counter.fetch_add(1);
    if (rootFd < 0)
        return;
    struct stat st = {};
    if (::fstat(rootFd, &st) != 0) {
        ::close(rootFd);
        return;
    }
    // Subfolders on any other device are not entered.
    const dev_t device = st.st_dev;

    std::vector<Frame> stack;
    // path holds the folder's full path when enter runs; the frame remembers its length, so the
    // path can be cut back to it later.
    auto enter = [&](int fd, const struct stat &folderStat) {
        {
            std::lock_guard lock(m_mutex);
            m_current = path;
        }
        if (onEnter)
            onEnter(path);
        Frame frame;
        frame.fd = fd;
        frame.device = folderStat.st_dev;
        frame.inode = folderStat.st_ino;
        frame.pathLength = path.size();
        if (!list(frame)) {
            // Opened but not readable: nothing beneath it is walked.
            frame.subfolders.clear();
        }
        stack.push_back(std::move(frame));
        // Only the deepest levels stay open.
        if (stack.size() > kOpenLevels) {
            // With 65 frames, this is stack[0]; each push closes only the one frame that has just
            // fallen 65 levels from the top.
            Frame &far = stack[stack.size() - kOpenLevels - 1];
            if (far.fd >= 0) {
                ::close(far.fd);
                far.fd = -1;
            }
        }
    };
    enter(rootFd, st);

    while (!stack.empty()) {
        Frame &top = stack.back();
        if (!m_stop.load() && !top.lost && top.next < top.subfolders.size()) {
            const std::string &name = top.subfolders[top.next++];
            // Cut the path back first, because it may still hold the previous sibling's path.
            path.resize(top.pathLength);
            path += name;
            path += '/';
            // top.fd is open here: a closed level is reopened, or marked lost, before the walk
            // resumes in it.
            const int fd = ::openat(top.fd, name.c_str(), kFolderFlags);
            if (fd < 0) {
                // A subfolder that fails fstat, the folder test or the device test below is not
                // counted.
                m_counter.fetch_add(1); // unreadable, or no longer a folder: passed over
                continue;
            }
            struct stat childStat = {};
            if (::fstat(fd, &childStat) != 0 || !S_ISDIR(childStat.st_mode) ||
                childStat.st_dev != device) {
                ::close(fd); // another file system mounted here: not entered
                continue;
            }
            m_counter.fetch_add(1);
            // Stop is checked again after opening, so a stop during openat enters nothing more.
            if (m_stop.load()) {
                ::close(fd);
                continue;
            }
            // push_back in enter can invalidate top, so the loop goes back and takes stack.back()
            // anew.
            enter(fd, childStat);
            continue;
        }

        // Every subfolder done (or the walk stopped): the folder's own zip test.
        path.resize(top.pathLength);
        // Tested after all subfolders, so a folder is listed after everything beneath it.
        if (top.holdsZip)
            found(path);
        if (stack.size() >= 2) {
            Frame &parent = stack[stack.size() - 2];
            // A parent closed for depth is reopened from the child about to be popped, while that
            // child's descriptor is still open.
            if (parent.fd < 0 && !parent.lost && top.fd >= 0) {
                const int fd = ::openat(top.fd, "..", kFolderFlags);
                struct stat parentStat = {};
                if (fd >= 0 && ::fstat(fd, &parentStat) == 0 &&
                    parentStat.st_dev == parent.device && parentStat.st_ino == parent.inode) {
                    parent.fd = fd;
                } else {
                    // Moved while the walk was beneath it: its other subfolders are not entered.
                    if (fd >= 0)
                        ::close(fd);
                    parent.lost = true;
                }
            } else if (parent.fd < 0) {
                // The parent is closed and cannot be reached from this child, so nothing more is
                // entered from it.
                parent.lost = true;
            }
        }
        if (top.fd >= 0)
            ::close(top.fd);
        stack.pop_back();
        if (!stack.empty())
            path.resize(stack.back().pathLength);
    }
    std::lock_guard lock(m_mutex);
    // After a root's walk, the path shown is the root's own.
    m_current = path;
}

std::vector<std::string> fixedDriveRoots()
{
    const mounts::MountTable table =
        mounts::readMountTable(mounts::MountSources::fromEnvironment());
    std::vector<std::string> roots;
    for (const mounts::Mount &m : mounts::fixedDrives(table.mounts))
        roots.push_back(m.mountPoint);
    return roots;
}

} // namespace hb::studio
