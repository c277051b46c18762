// SPDX-License-Identifier: GPL-3.0-or-later
// What an item list names on disk, and the names the entries get.
//
// Items of a quoted list are file-system paths in double quotes separated by blanks. "dir/*.*"
// (or any wildcard in the last component) takes the matching files directly in dir, and with
// recursion those of every folder beneath it; a folder named without a wildcard counts as
// "folder/*.*"; a file is taken as it is. Exact items are literal paths, never patterns: a name
// item takes the file or link as it is (a folder: the files directly in it), a files item the
// files directly in the folder, a tree item the files beneath it with its folders. Walks never
// follow a symbolic link: a link is stored as a link. Names starting with "." are skipped by walks
// unless system and hidden files are included. Every item that takes nothing gets a warning that
// names it.
#pragma once

#include "platform/ziplib/common/names.h"
#include "platform/ziplib/common/selection.h"

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hb::ziplib {

struct SourceItem
{
    enum class Kind { File, Folder, Link };
    Kind kind = Kind::File;
    std::string path;  // on disk
    std::string name;  // stored name, "/" separated; folders end with "/"
    uint64_t size = 0; // at the time of the walk
    int64_t mtime = 0;
    mode_t mode = 0;
    std::string linkTarget;
};

struct SourceOptions
{
    bool recurse = false; // quoted lists only: exact items say it per item
    bool noDirectoryNames = false;
    bool relativePaths = false;
    bool mangleNames = false;
    bool includeHidden = false;
};

struct SourceWarning
{
    int code = 0;
    int sysErrno = 0;
    std::string text;
};

struct SourceList
{
    std::vector<SourceItem> items;       // in the order of the items, each folder's names sorted
    std::vector<std::string> folders;    // folders entered below an item's folder (for deletion)
    std::vector<SourceWarning> warnings; // names not matched, duplicate names, unreadable folders
};

// Walks the items. cwd resolves relative items (full paths are stored without the leading "/").
SourceList collectSources(const std::string &itemList, const SourceOptions &options,
                          const std::string &cwd);
SourceList collectSources(const std::vector<ExactItem> &items, const SourceOptions &options,
                          const std::string &cwd);

// The path made absolute against cwd, with "." and ".." components resolved lexically.
std::string absolutePath(const std::string &path, const std::string &cwd);

// Whether a stored name ends with one of the suffixes (".ZIP;.CAB", also ":" "," or blanks
// between them), compared without regard to case.
bool hasStoreSuffix(const std::string &name, const std::string &suffixes);

} // namespace hb::ziplib
