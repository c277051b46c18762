// SPDX-License-Identifier: GPL-3.0-or-later
// DiskWalk: the walk of the hard-disk search. It walks each root folder (the fixed drives' mount
// points, in the order given) depth first on a worker thread and collects every folder that holds
// an entry named like "*.zip" (any type, letters without regard to case). A folder is listed
// after all the folders beneath it; the subfolders of a folder are walked in the byte order of
// their names.
//
// The walk never follows a symbolic link, stays on the file system of its root (a folder of
// another file system is not entered), passes over folders it cannot open or read, and never
// changes the process's current folder: it opens each folder relative to its parent (openat), so
// neither the depth nor the length of a path matters, and keeps its place on an explicit stack.
// Only the deepest levels keep their folders open; a level whose folder was closed is reopened
// through ".." of the level below and must be the same folder (device and inode) as before.
//
// Stop: folders not yet entered are skipped; those already entered are still listed when they
// hold a zip file, so what was found stays. Paths are bytes as the file system holds them; a
// folder whose path holds a line break is not listed (a favourite list holds one path a line).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hb::studio {

class DiskWalk
{
public:
    // Each root is an absolute folder path, with or without its trailing "/".
    explicit DiskWalk(std::vector<std::string> roots);
    ~DiskWalk(); // stops the walk and waits for its thread
    DiskWalk(const DiskWalk &) = delete;
    DiskWalk &operator=(const DiskWalk &) = delete;

    // Runs the walk on a thread of its own; onFinished runs on that thread at its end.
    void start();
    // Runs the walk on the calling thread.
    void run();
    // Folders not yet entered are skipped from now on.
    void stop() { m_stop.store(true); }
    bool stopRequested() const { return m_stop.load(); }
    // Waits until the walk's thread has ended.
    void wait();
    bool finished() const { return m_finished.load(); }

    // What a window shows while the walk runs.
    uint64_t foldersRead() const { return m_counter.load(); }
    std::string currentFolder() const;
    size_t foundCount() const;
    // The found folders (each ending with "/") from index from on, in the order found.
    std::vector<std::string> foundSince(size_t from) const;

    std::function<void()> onFinished;
    // Called on the walking thread as each folder is entered, before it is listed (tests hold the
    // walk there).
    std::function<void(const std::string &folder)> onEnter;

private:
    struct Frame;
    void walkRoot(const std::string &root);
    bool list(Frame &frame);
    void found(const std::string &folder);

    std::vector<std::string> m_roots;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::atomic<uint64_t> m_counter{0};
    mutable std::mutex m_mutex;
    std::string m_current;
    std::vector<std::string> m_found;
    std::vector<char> m_buffer; // directory entries as the kernel returns them
};

// The mount points of the fixed drives, in path order (the hard-disk search's roots).
std::vector<std::string> fixedDriveRoots();

} // namespace hb::studio
