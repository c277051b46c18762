// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mounts/paths.h"

#include <algorithm>

namespace hb::mounts {

// Splits at every '/' and drops empty pieces, so "/a//b/" gives {"a","b"} and "/" gives an empty
// list; the views point into path, which must outlive the result.
std::vector<std::string_view> pathComponents(std::string_view path)
{
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos)
            slash = path.size();
        if (slash > start)
            out.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return out;
}

bool pathHolds(std::string_view folder, std::string_view path)
{
    const std::vector<std::string_view> f = pathComponents(folder);
    const std::vector<std::string_view> p = pathComponents(path);
    // The folder's components must be a prefix of the path's: "/" holds every path, and "/mnt/a"
    // holds "/mnt/a/b" because {mnt,a} matches the first two of {mnt,a,b}.
    return f.size() <= p.size() && std::equal(f.begin(), f.end(), p.begin());
}

bool pathLess(std::string_view a, std::string_view b)
{
    const std::vector<std::string_view> x = pathComponents(a);
    const std::vector<std::string_view> y = pathComponents(b);
    // An equal shorter prefix sorts first, so "/srv" comes before "/srv/a".
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

} // namespace hb::mounts
