// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mounts/mountinfo.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace hb::mounts {

namespace {

bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}

// The whole text must be the number: "", "12a" and out-of-range values are rejected, and for
// unsigned types a leading "-" is rejected as well.
template <typename T> bool parseNumber(std::string_view text, T *out)
{
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
    return ec == std::errc() && end == text.data() + text.size();
}

// Splits at every single blank and keeps empty fields: "a  b" gives "a", "", "b". Because the loop
// runs while start <= size, a trailing blank adds a final empty field and an empty line gives one
// empty field.
std::vector<std::string_view> splitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (start <= line.size()) {
        size_t blank = line.find(' ', start);
        if (blank == std::string_view::npos)
            blank = line.size();
        fields.push_back(line.substr(start, blank - start));
        start = blank + 1;
    }
    return fields;
}

} // namespace

std::string decodeOctalEscapes(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // "\ooo" up to \377 is one byte (the kernel writes nothing higher).
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] <= '3' &&
            isOctal(field[i + 1]) && isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            out +=
                char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::optional<MountInfoEntry> parseMountInfoLine(std::string_view line)
{
    const std::vector<std::string_view> f = splitFields(line);
    // Six fixed fields, optional fields up to a lone "-", then type, source and super options.
    size_t dash = 6;
    while (dash < f.size() && f[dash] != "-")
        ++dash;
    // Requires a type and a source after the dash. Since the search starts at 6, passing this
    // check also means fields 0 to 5 exist, even for a line with fewer than six fields.
    if (dash + 2 >= f.size())
        return std::nullopt;
    MountInfoEntry e;
    const size_t colon = f[2].find(':');
    // The third field must be "major:minor" with both numbers whole, and the mount point must be
    // absolute.
    if (!parseNumber(f[0], &e.id) || !parseNumber(f[1], &e.parentId) ||
        colon == std::string_view::npos || !parseNumber(f[2].substr(0, colon), &e.major) ||
        !parseNumber(f[2].substr(colon + 1), &e.minor) || f[4].empty() || f[4][0] != '/')
        return std::nullopt;
    e.root = decodeOctalEscapes(f[3]);
    e.mountPoint = decodeOctalEscapes(f[4]);
    e.options = decodeOctalEscapes(f[5]);
    e.fsType = decodeOctalEscapes(f[dash + 1]);
    e.source = decodeOctalEscapes(f[dash + 2]);
    // The super options are the only field after the dash that may be missing.
    if (dash + 3 < f.size())
        e.superOptions = decodeOctalEscapes(f[dash + 3]);
    return e;
}

MountInfoFile readMountInfo(const std::string &path)
{
    MountInfoFile out;
    // "e" opens the file close-on-exec, a glibc extension to fopen's mode.
    std::FILE *file = std::fopen(path.c_str(), "re");
    if (!file) {
        out.error = {errno, "cannot open the mount table " + path + ": " + std::strerror(errno)};
        return out;
    }
    std::string text;
    char buf[65536];
    size_t n;
    // The whole table is read into memory before any line is parsed.
    while ((n = std::fread(buf, 1, sizeof buf, file)) > 0)
        text.append(buf, n);
    const bool failed = std::ferror(file);
    // errno is saved before fclose, which may change it.
    const int readErrno = errno;
    std::fclose(file);
    if (failed) {
        out.error = {readErrno,
                     "cannot read the mount table " + path + ": " + std::strerror(readErrno)};
        return out;
    }
    size_t start = 0;
    // A last line without a newline is still parsed, and lines that fail to parse are skipped
    // without an error.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (std::optional<MountInfoEntry> e =
                parseMountInfoLine(std::string_view(text).substr(start, end - start)))
            out.entries.push_back(std::move(*e));
        start = end + 1;
    }
    return out;
}

} // namespace hb::mounts
