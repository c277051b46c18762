// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mounts/holding.h"

#include "platform/mounts/paths.h"

#include <filesystem>

namespace hb::mounts {

const Mount *mountHolding(const std::vector<Mount> &mounts, std::string_view path)
{
    const Mount *best = nullptr;
    size_t bestDepth = 0;
    for (const Mount &m : mounts) {
        // Hidden mounts are never chosen, even when their mount point holds the path.
        if (m.hidden || !pathHolds(m.mountPoint, path))
            continue;
        const size_t depth = pathComponents(m.mountPoint).size();
        // The deepest mount point wins. Using >= lets a later entry at the same depth replace an
        // earlier one, so the last mount listed at a point is the one chosen.
        if (!best || depth >= bestDepth) {
            best = &m;
            bestDepth = depth;
        }
    }
    return best;
}

std::string resolvePath(const std::string &absolutePath)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // weakly_canonical resolves the longest existing leading part and keeps the rest.
    const fs::path resolved = fs::weakly_canonical(fs::path(absolutePath), ec);
    // On any error the input is returned unchanged. lexically_normal tidies what weakly_canonical
    // appended, such as "." and ".." in the part that does not exist yet.
    return ec ? absolutePath : resolved.lexically_normal().string();
}

} // namespace hb::mounts
