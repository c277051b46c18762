// SPDX-License-Identifier: GPL-3.0-or-later
// The destination tree of an extraction, written so that nothing lands outside it.
//
// Every folder below the destination is opened one component at a time without following
// symbolic links, so no entry is ever written through a link. A new file is created under its
// own name exclusively; a file that replaces an existing one is written under a temporary name
// beside it and renamed over it only when complete. A file that fails is removed again.
#pragma once

#include "platform/ziplib/common/zipformat.h"

#include <sys/types.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace hb::ziplib {

// A folder below the destination, open for *at() calls.
struct Folder
{
    int fd = -1;
    std::string key; // relative path ending in "/", "" for the destination itself
    ~Folder();
};
using FolderRef = std::shared_ptr<Folder>;

class Destination
{
public:
    // Makes the destination folder when missing (the caller's choice: its path is followed like
    // any path) and opens it.
    ZipError open(const std::string &path);
    // The destination as shown in messages, ending in "/".
    const std::string &shownPath() const { return m_shown; }

    // Opens (making it when missing) the folder of the first count components, never following
    // a symbolic link; null with *err set when that fails.
    FolderRef folderFor(const std::vector<std::string> &parts, size_t count, int *err);

    // Folder times are set last: every file written into a folder changes its time.
    void keepFolderTime(std::vector<std::string> parts, int64_t mtime);
    void restoreFolderTimes();

    // Makes a symbolic link named name in folder, replacing what has that name, when its target
    // stays inside the destination; a target that may leave it is refused with HB_ZE_FORM.
    ZipError makeLink(const Folder &folder, const std::string &name, const std::string &target,
                      const std::string &shown);

private:
    void remember(const std::string &key, const FolderRef &folder);

    std::string m_shown;
    FolderRef m_root;
    // Open folders are kept for the next entries, the most recently used 256 of them.
    std::unordered_map<std::string, std::pair<FolderRef, std::list<std::string>::iterator>>
        m_folders;
    std::list<std::string> m_folderUse;
    std::vector<std::pair<std::vector<std::string>, int64_t>> m_folderTimes;
};

// One file being written into the destination. Whatever ends its life before commit() (a
// failure, a cancel, an exception) leaves nothing behind.
class OutputFile
{
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // A new file is made under its final name exclusively with mode; a replacement under a
    // temporary name beside the existing file.
    ZipError create(FolderRef folder, const std::string &finalName, bool replaces, mode_t mode,
                    const std::string &shown);
    int fd() const { return m_fd; }
    // Gives the file its mode (when setMode) and time, closes it and, for a replacement, renames
    // it over the final name.
    ZipError commit(bool setMode, mode_t mode, int64_t mtime);
    // Closes and removes the file.
    void discard();

private:
    FolderRef m_folder;
    std::string m_name; // the name it is written under
    std::string m_finalName;
    std::string m_shown;
    bool m_replaces = false;
    int m_fd = -1;
};

// ".hbunzip-XXXXXXXXXX.tmp", random per call.
std::string temporaryName();

// The process's umask, read without changing it (other threads may be making files).
mode_t currentUmask();

} // namespace hb::ziplib
