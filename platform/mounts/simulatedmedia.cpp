// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mounts/simulatedmedia.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace hb::mounts {

namespace fs = std::filesystem;

namespace {

MountsError failure(const std::string &text, const std::error_code &ec)
{
    // A code of 0 becomes EIO, so the returned error never carries 0 as its number.
    return {ec.value() ? ec.value() : EIO, text + ": " + ec.message()};
}

// Moves every entry of from into to (made when missing); both on the same file system.
MountsError moveContent(const fs::path &from, const fs::path &to)
{
    std::error_code ec;
    fs::create_directories(to, ec);
    if (ec)
        return failure("cannot make " + to.string(), ec);
    // An error from opening or advancing the iterator ends the loop and is reported below as a
    // read failure; a failed rename returns at once.
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        fs::rename(it->path(), to / it->path().filename(), ec);
        if (ec)
            return failure("cannot move " + it->path().string(), ec);
    }
    if (ec)
        return failure("cannot read " + from.string(), ec);
    return {};
}

// The lowest number n >= 1 for which folder/<n> exists (want existing) or does not.
unsigned long numbered(const fs::path &folder, bool wantExisting)
{
    std::error_code ec;
    // The first free number: with out/1 and out/2 present this gives 3.
    if (!wantExisting) {
        unsigned long n = 1;
        while (fs::exists(folder / std::to_string(n), ec))
            ++n;
        return n;
    }
    unsigned long best = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Only all-digit directory names of at most nine digits count, so stoul cannot overflow or
        // throw; "007" counts as 7, and "0" is skipped by the check below.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos ||
            name.size() > 9 || !it->is_directory(ec))
            continue;
        const unsigned long n = std::stoul(name);
        if (n >= 1 && (best == 0 || n < best))
            best = n;
    }
    // 0 means no numbered folder exists, which changeSimulatedMedium reads as a blank medium.
    return best;
}

} // namespace

std::optional<SimulatedMedium> simulatedMedium()
{
    const char *v = std::getenv("HB_SIMULATED_MEDIA");
    if (!v || !*v)
        return std::nullopt;
    const std::string_view value(v);
    // The last colon splits the value, so the folder may itself hold colons: "/tmp/a:b:1000" gives
    // folder "/tmp/a:b" and capacity 1000.
    const size_t colon = value.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || value[0] != '/')
        return std::nullopt;
    const std::string_view digits = value.substr(colon + 1);
    // At most 18 digits keeps the number below 10^18, inside uint64_t, so stoull cannot throw.
    if (digits.empty() || digits.size() > 18 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::error_code ec;
    // canonical resolves links and fails when the folder does not exist.
    const fs::path folder = fs::canonical(fs::path(std::string(value.substr(0, colon))), ec);
    if (ec || !fs::is_directory(folder, ec))
        return std::nullopt;
    return SimulatedMedium{folder.string(), std::stoull(std::string(digits))};
}

Mount simulatedMount(const SimulatedMedium &medium)
{
    Mount m;
    // Id and parent id are equal, and the mount table's parent lookup treats a parent id equal to
    // the mount's own id as no parent.
    m.id = -1;
    m.parentId = -1;
    m.root = "/";
    m.mountPoint = medium.folder;
    m.fsType = "simulated";
    m.source = medium.folder;
    m.kind = MountKind::Removable;
    return m;
}

uint64_t bytesBelow(const std::string &folder)
{
    uint64_t total = 0;
    std::error_code ec;
    struct stat top
    {
    };
    // The top folder's device is the reference for spotting other mounts; a folder that cannot be
    // examined counts as 0 bytes.
    if (::lstat(folder.c_str(), &top) != 0)
        return 0;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st
        {
        };
        if (::lstat(it->path().c_str(), &st) != 0)
            continue;
        // lstat does not follow links, so a directory on another device is listed but not entered,
        // and links and other non-regular entries add nothing.
        if (S_ISDIR(st.st_mode) && st.st_dev != top.st_dev)
            it.disable_recursion_pending();
        else if (S_ISREG(st.st_mode))
            total += uint64_t(st.st_size);
    }
    return total;
}

MountsError changeSimulatedMedium(const SimulatedMedium &medium)
{
    const fs::path folder(medium.folder);
    const fs::path out = folder.string() + ".out";
    const fs::path in = folder.string() + ".in";
    // The current content goes first into the first free numbered folder, e.g. <folder>.out/3 when
    // 1 and 2 exist.
    if (MountsError e = moveContent(folder, out / std::to_string(numbered(out, false))))
        return e;
    const unsigned long next = numbered(in, true);
    if (next == 0)
        return {}; // a blank medium
    const fs::path prepared = in / std::to_string(next);
    if (MountsError e = moveContent(prepared, folder))
        return e;
    std::error_code ec;
    // The prepared folder is empty by now; removing it lets the next change take the following
    // number.
    fs::remove(prepared, ec);
    if (ec)
        return failure("cannot remove " + prepared.string(), ec);
    return {};
}

} // namespace hb::mounts
