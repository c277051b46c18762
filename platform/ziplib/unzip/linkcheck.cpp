// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ziplib/unzip/linkcheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hb::ziplib {

namespace {

constexpr int kMaxLinks = 40;
constexpr size_t kMaxTarget = 4096;

class Resolver
{
public:
    explicit Resolver(std::vector<FolderRef> chain) : m_stack(std::move(chain)) {}

    // Walks target from the folder on top of the stack; the stack ends as the folder it
    // resolves to (as far as it exists). Empty, or why the target is refused.
    std::string resolve(const std::string &target)
    {
        if (target.empty())
            return "empty target";
        if (target.front() == '/')
            return "absolute target";
        bool linkSeen = false;
        size_t start = 0;
        while (start <= target.size()) {
            size_t end = target.find('/', start);
            if (end == std::string::npos)
                end = target.size();
            const std::string part = target.substr(start, end - start);
            start = end + 1;
            if (part.empty() || part == ".")
                continue;
            if (part == "..") {
                if (m_namesOnly)
                    return ".. after a missing component";
                if (linkSeen)
                    return ".. after a link";
                if (m_stack.size() <= 1)
                    return "leaves the destination";
                m_stack.pop_back();
                continue;
            }
            if (m_namesOnly)
                continue;
            const int here = m_stack.back()->fd;
            struct stat st
            {
            };
            if (fstatat(here, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT)
                    return std::string("cannot be resolved: ") + std::strerror(errno);
                m_namesOnly = true;
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                auto next = std::make_shared<Folder>();
                next->fd =
                    openat(here, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (next->fd < 0)
                    return std::string("cannot be resolved: ") + std::strerror(errno);
                m_stack.push_back(std::move(next));
            } else if (S_ISLNK(st.st_mode)) {
                if (++m_links > kMaxLinks)
                    return "too many links";
                std::string inner(kMaxTarget, '\0');
                const ssize_t n = readlinkat(here, part.c_str(), inner.data(), inner.size());
                if (n < 0 || size_t(n) >= inner.size())
                    return "a link on its way cannot be read";
                inner.resize(size_t(n));
                // The link's target starts from the folder the link is in: the top of the stack.
                if (std::string why = resolve(inner); !why.empty())
                    return "through a link: " + why;
                linkSeen = true;
            } else {
                // A file on the way: the kernel stops here; so does the walk, names only.
                m_namesOnly = true;
            }
        }
        return {};
    }

private:
    std::vector<FolderRef> m_stack;
    bool m_namesOnly = false;
    int m_links = 0;
};

} // namespace

std::string linkTargetProblem(const std::vector<FolderRef> &chain, const std::string &target)
{
    if (target.find('\0') != std::string::npos)
        return "target holds a zero byte";
    Resolver r(chain);
    return r.resolve(target);
}

} // namespace hb::ziplib
