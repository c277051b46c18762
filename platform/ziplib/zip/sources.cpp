// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ziplib/zip/sources.h"

#include "platform/ziplib/include/hbziplib.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>

namespace hb::ziplib {

namespace {

// Only "*" and "?" count as wildcards; collectSources tests just the last component with this, so
// a wildcard in an earlier folder name is taken literally.
bool hasWildcard(std::string_view s)
{
    return s.find_first_of("*?") != std::string_view::npos;
}

// Turns paths into SourceList items. m_names keeps one item per stored name, and m_taken counts
// every item offered to push, including those dropped as duplicates.
class Walker
{
public:
    Walker(const SourceOptions &options, SourceList &out) : m_opt(options), m_out(out) {}

    // base: the folder the item names relative to ("/a/b/", with its trailing "/").
    void addPath(const std::string &path, const std::string &base, bool explicitName)
    {
        (void)explicitName;
        // lstat is used rather than stat so that a link is looked at itself: a link to a folder is
        // stored as a link and never walked.
        struct stat st
        {
        };
        if (lstat(path.c_str(), &st) != 0) {
            m_out.warnings.push_back({HB_ZE_OPEN, errno, "name not matched: " + path});
            return;
        }
        if (S_ISDIR(st.st_mode))
            walk(path + "/", "*.*", base, m_opt.recurse);
        else
            addEntry(path, st, base, AT_FDCWD, path.c_str());
    }

    // folder ends with "/"; the files matching pattern, and with recursion every folder below.
    void walk(const std::string &folder, const std::string &pattern, const std::string &base,
              bool recurse)
    {
        // O_DIRECTORY makes the open fail on anything that is not a folder, so such a path gets
        // the "cannot read the folder" warning.
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            m_out.warnings.push_back({HB_ZE_OPEN, errno, "cannot read the folder " + folder});
            return;
        }
        walkAt(fd, folder, pattern, base, recurse);
    }

    // Takes fd (an open folder). Names are looked at relative to it, each once; it is closed
    // before the folders below are walked, so a deep tree holds one folder open at a time. A
    // folder below is entered without following a link in its last component.
    void walkAt(int fd, const std::string &folder, const std::string &pattern,
                const std::string &base, bool recurse)
    {
        // On success the DIR owns fd and closedir later closes it. On failure fd is still ours, so
        // it is closed here.
        DIR *d = fdopendir(fd);
        if (!d) {
            m_out.warnings.push_back({HB_ZE_OPEN, errno, "cannot read the folder " + folder});
            ::close(fd);
            return;
        }
        std::vector<std::string> names;
        while (dirent *e = readdir(d)) {
            const char *n = e->d_name;
            // Skips "." and ".." whatever includeHidden says; other dot names are skipped only
            // without includeHidden.
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                continue;
            if (!m_opt.includeHidden && n[0] == '.')
                continue;
            names.emplace_back(n);
        }
        // Sorting fixes the order of items within a folder, whatever order readdir returns the
        // names in.
        std::sort(names.begin(), names.end());
        std::vector<std::pair<std::string, struct stat>> subfolders;
        for (const std::string &n : names) {
            struct stat st
            {
            };
            // A name that is gone by now, or cannot be looked at, is skipped without a warning.
            if (fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(st.st_mode)) {
                if (recurse)
                    subfolders.emplace_back(n, st);
                continue;
            }
            // The pattern filters files and links only; folders are entered whatever their names.
            // Devices, pipes and sockets found by a walk are dropped silently.
            if (!(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) || !wildcardMatch(pattern, n))
                continue;
            // Passing fd lets readlinkat read the link relative to the open folder rather than by
            // its full path.
            addEntry(folder + n, st, base, fd, n.c_str());
        }
        closedir(d);
        for (const auto &[n, st] : subfolders) {
            const std::string sub = folder + n;
            // O_NOFOLLOW makes the open fail if the name has become a link since fstatat, and that
            // folder is then skipped.
            const int subFd = ::open(sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (subFd < 0)
                continue;
            // A Folder item is made only for folders below the item's own folder. Its name is
            // relative to base and ends in "/": base "/a/" and sub "/a/b/c" give "b/c/".
            if (!m_opt.noDirectoryNames) {
                SourceItem item{SourceItem::Kind::Folder,
                                sub,
                                sub.substr(base.size()) + "/",
                                0,
                                int64_t(st.st_mtim.tv_sec),
                                st.st_mode,
                                {}};
                push(std::move(item), base);
            }
            // Every entered folder is listed, whether or not a Folder item was added.
            m_out.folders.push_back(sub);
            // This line is reached only with recurse set, so deeper levels always recurse.
            walkAt(subFd, sub + "/", pattern, base, true);
        }
    }

    // Files, links and folders the items took so far (also those already taken by another item).
    size_t taken() const { return m_taken; }

private:
    // A file or link the walk found (st: its lstat); name: the path relative to dirFd.
    void addEntry(const std::string &path, const struct stat &st, const std::string &base,
                  int dirFd, const char *name)
    {
        // The stored name is path without base: base "/" and path "/home/u/f" give "home/u/f".
        const std::string stored = path.substr(base.size());
        if (S_ISLNK(st.st_mode)) {
            // readlinkat writes no terminating NUL, so the string is cut to the returned length. A
            // Link item's size is the length of its target.
            std::string target(4096, '\0');
            const ssize_t n = readlinkat(dirFd, name, target.data(), target.size());
            if (n < 0) {
                m_out.warnings.push_back({HB_ZE_OPEN, errno, "cannot read the link " + path});
                return;
            }
            target.resize(size_t(n));
            SourceItem item{SourceItem::Kind::Link,     path,       stored, target.size(),
                            int64_t(st.st_mtim.tv_sec), st.st_mode, target};
            push(std::move(item), base);
        } else if (S_ISREG(st.st_mode)) {
            SourceItem item{SourceItem::Kind::File,     path,       stored, uint64_t(st.st_size),
                            int64_t(st.st_mtim.tv_sec), st.st_mode, {}};
            push(std::move(item), base);
        } else {
            // Only addPath can get here, because walkAt filters out anything that is neither a
            // file nor a link before calling addEntry.
            m_out.warnings.push_back({HB_ZE_OPEN, 0, "not a file: " + path});
        }
    }

    void push(SourceItem item, const std::string &base)
    {
        (void)base;
        // Counting before the duplicate check means an item whose files were all taken by an
        // earlier item still counts as having taken something, so it gets no "name not matched"
        // warning.
        ++m_taken;
        if (m_opt.noDirectoryNames) {
            // Only the last component is kept: "a/b/f.txt" becomes "f.txt". Folder items never
            // arrive with this option set.
            const size_t slash = item.name.rfind('/');
            if (slash != std::string::npos)
                item.name = item.name.substr(slash + 1);
        }
        // Mangling happens after stripping, so the duplicate check compares final stored names.
        if (m_opt.mangleNames)
            item.name = mangle(item.name);
        // The first item under a name keeps its index; a later one with the same name is dropped.
        const auto [taken, added] = m_names.try_emplace(item.name, m_out.items.size());
        if (!added) {
            // The same file named twice by two items is no clash; two files under one name are.
            if (m_out.items[taken->second].path != item.path)
                m_out.warnings.push_back(
                    {HB_ZE_NONE, 0,
                     "name clash, not added: " + item.path + " (" + item.name + ")"});
            return;
        }
        m_out.items.push_back(std::move(item));
    }

    // The trailing "/" of a folder name is set aside and put back at the end. Each component is
    // passed to m_dos together with the short path built so far.
    std::string mangle(const std::string &name)
    {
        const bool folder = !name.empty() && name.back() == '/';
        std::string rest = folder ? name.substr(0, name.size() - 1) : name;
        std::string shortPath;
        size_t start = 0;
        // Using <= lets the text after the last slash (or a name with no slash) be handled too.
        // start = slash + 1 then goes past the end and ends the loop.
        while (start <= rest.size()) {
            size_t slash = rest.find('/', start);
            if (slash == std::string::npos)
                slash = rest.size();
            const std::string component = rest.substr(start, slash - start);
            shortPath += m_dos.shortName(shortPath, component);
            if (slash < rest.size())
                shortPath += '/';
            start = slash + 1;
        }
        return folder ? shortPath + "/" : shortPath;
    }

    const SourceOptions &m_opt;
    SourceList &m_out;
    std::unordered_map<std::string, size_t> m_names; // stored name: its item
    DosNamer m_dos;
    size_t m_taken = 0;
};

} // namespace

// Relative paths are joined to cwd first. Empty and "." components vanish, and ".." drops the
// previous one but never goes above the root. For example, cwd "/home/u" and "../x/./y" give
// "/home/x/y", and "/.." gives "/".
std::string absolutePath(const std::string &path, const std::string &cwd)
{
    const std::string joined = (!path.empty() && path[0] == '/') ? path : cwd + "/" + path;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= joined.size()) {
        size_t slash = joined.find('/', start);
        if (slash == std::string::npos)
            slash = joined.size();
        const std::string c = joined.substr(start, slash - start);
        if (c == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!c.empty() && c != ".") {
            parts.push_back(c);
        }
        start = slash + 1;
    }
    std::string out;
    for (const std::string &p : parts)
        out += "/" + p;
    // When every component is gone, the result is the root, "/".
    return out.empty() ? "/" : out;
}

namespace {

// A folder path with its ending "/".
std::string asFolder(const std::string &path)
{
    return path == "/" ? path : path + "/";
}

// Reports an item that took nothing, unless its walk already said why.
void noteMiss(SourceList &out, size_t warningsBefore, const std::string &text)
{
    // A warning is added only if the walk added none since warningsBefore, so each missed item
    // gets one warning.
    if (out.warnings.size() == warningsBefore)
        out.warnings.push_back({HB_ZE_NONE, 0, text});
}

} // namespace

SourceList collectSources(const std::string &itemList, const SourceOptions &options,
                          const std::string &cwd)
{
    SourceList out;
    Walker walker(options, out);
    for (const std::string &raw : splitItemList(itemList)) {
        const size_t takenBefore = walker.taken(), warningsBefore = out.warnings.size();
        // absolutePath drops a trailing slash, so it is put back. That leaves last empty and the
        // folder is walked: "docs/" becomes folder "<cwd>/docs/" with pattern "*.*".
        const bool trailingSlash = !raw.empty() && raw.back() == '/';
        std::string path = absolutePath(raw, cwd);
        if (trailingSlash && path != "/")
            path += '/';
        const size_t slash = path.rfind('/');
        const std::string folder = path.substr(0, slash + 1);
        const std::string last = path.substr(slash + 1);
        struct stat st
        {
        };
        if (hasWildcard(last) || last.empty()) { // "folder/*.txt", "folder/"
            // With relativePaths, names are relative to the folder holding the match; otherwise
            // base "/" stores full paths without their leading "/".
            const std::string base = options.relativePaths ? folder : std::string("/");
            walker.walk(folder, last.empty() ? "*.*" : last, base, options.recurse);
        } else if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            // A folder named without a wildcard is its own base, so "/a/b" stores "/a/b/f" as "f".
            const std::string base = options.relativePaths ? path + "/" : std::string("/");
            walker.walk(path + "/", "*.*", base, options.recurse);
        } else {
            const std::string base = options.relativePaths ? folder : std::string("/");
            walker.addPath(path, base, true);
        }
        // The taken counter, not the item count, decides whether the item matched anything, so
        // duplicates still count as matches.
        if (walker.taken() == takenBefore)
            noteMiss(out, warningsBefore, "name not matched: " + raw);
    }
    return out;
}

SourceList collectSources(const std::vector<ExactItem> &items, const SourceOptions &options,
                          const std::string &cwd)
{
    SourceList out;
    Walker walker(options, out);
    for (const ExactItem &item : items) {
        const size_t takenBefore = walker.taken(), warningsBefore = out.warnings.size();
        const std::string path = absolutePath(std::string(item.text), cwd);
        struct stat st
        {
        };
        // Files and tree items are treated as folders without checking. A name item counts as a
        // folder only if lstat says so, so a link to a folder stays a link.
        const bool isFolder =
            item.kind != HB_ITEM_NAME || (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
        if (isFolder) {
            const std::string folder = asFolder(path);
            // Only a tree item recurses; the recurse option is not consulted here.
            walker.walk(folder, "*.*", options.relativePaths ? folder : std::string("/"),
                        item.kind == HB_ITEM_TREE);
            if (walker.taken() == takenBefore)
                noteMiss(out, warningsBefore, "no files in the folder " + folder);
        } else {
            // path always contains "/", because absolutePath returns an absolute path.
            const std::string folder = path.substr(0, path.rfind('/') + 1);
            walker.addPath(path, options.relativePaths ? folder : std::string("/"), true);
        }
    }
    return out;
}

// Both the name and each suffix are lowercased byte by byte. Empty pieces between separators are
// skipped, so "a.Zip" matches ".ZIP;;.CAB".
bool hasStoreSuffix(const std::string &name, const std::string &suffixes)
{
    std::string lower;
    for (char c : name)
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    size_t start = 0;
    while (start < suffixes.size()) {
        size_t end = suffixes.find_first_of(";:, \t", start);
        if (end == std::string::npos)
            end = suffixes.size();
        std::string s;
        for (size_t i = start; i < end; ++i)
            s += char(std::tolower(static_cast<unsigned char>(suffixes[i])));
        // The length test comes before compare, so a suffix longer than the name never gets a
        // negative start position.
        if (!s.empty() && lower.size() >= s.size() &&
            lower.compare(lower.size() - s.size(), s.size(), s) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace hb::ziplib
