// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/commandline.h"

#include <sys/stat.h>
#include <unistd.h>

namespace hb::core {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// stat follows symbolic links, so a link to an executable regular file counts. A folder or any
// other non-regular file never counts, even with execute permission.
bool isExecutableFile(const std::string &path)
{
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

} // namespace

// Example: a "b c" d gives a, b c and d. Blanks before the first argument and after the last give
// nothing.
std::vector<std::string> splitCommandLine(std::string_view line)
{
    std::vector<std::string> args;
    const std::size_t n = line.size();
    std::size_t i = 0;
    for (;;) {
        while (i < n && isBlank(line[i]))
            ++i;
        if (i >= n)
            break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || !isBlank(line[i]))) {
            if (line[i] == '\\') {
                std::size_t slashes = 0;
                while (i < n && line[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && line[i] == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2) {
                        arg.push_back('"');
                        ++i;
                    }
                    // An even count leaves the quote to toggle quoting below.
                } else {
                    arg.append(slashes, '\\');
                }
                continue;
            }
            if (line[i] == '"') {
                quoted = !quoted;
                ++i;
                continue;
            }
            arg.push_back(line[i++]);
        }
        // Each pass that reaches here has consumed at least one non-blank character, so an
        // argument that ends up empty, such as "", is still pushed.
        args.push_back(std::move(arg));
    }
    return args;
}

std::string quoteArgument(std::string_view argument)
{
    // An argument without blanks or quotes comes back as it is. An empty one must be quoted, which
    // gives "", so that splitting does not lose it.
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string_view::npos)
        return std::string(argument);
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote gets one of its own.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        out += c;
        backslashes = 0;
    }
    out.append(backslashes * 2, '\\'); // before the closing quote
    out += '"';
    return out;
}

std::string joinCommandLine(const std::vector<std::string> &arguments)
{
    std::string line;
    for (const std::string &a : arguments) {
        if (!line.empty())
            line += ' ';
        line += quoteArgument(a);
    }
    return line;
}

// Example: "setup" in "/opt/app" gives "/opt/app/setup", while "/bin/sh" stays as it is.
// out.back() is reached only with a non-empty folder.
std::string pathInFolder(std::string_view path, std::string_view folder)
{
    if (folder.empty() || (!path.empty() && path.front() == '/'))
        return std::string(path);
    std::string out(folder);
    if (out.back() != '/')
        out += '/';
    out += path;
    return out;
}

bool resolveCommandLine(std::string_view line, std::string_view folder, std::string *program,
                        std::vector<std::string> *arguments)
{
    std::size_t start = 0;
    while (start < line.size() && isBlank(line[start]))
        ++start;
    if (start >= line.size())
        return false;
    // When the closing quote is missing, the name runs to the end of the line and there are no
    // arguments. An empty name "" answers false.
    if (line[start] == '"') {
        const std::size_t close = line.find('"', start + 1);
        const std::string_view name =
            line.substr(start + 1, close == std::string_view::npos ? std::string_view::npos
                                                                   : close - start - 1);
        const std::string path = pathInFolder(name, folder);
        if (name.empty() || !isExecutableFile(path))
            return false;
        *program = path;
        *arguments = close == std::string_view::npos ? std::vector<std::string>{}
                                                     : splitCommandLine(line.substr(close + 1));
        return true;
    }
    // A prefix ends where a blank follows a non-blank, or at the end of a line that does not end
    // in a blank; the longest is tried first.
    for (std::size_t end = line.size(); end > start; --end) {
        if (isBlank(line[end - 1]) || (end < line.size() && !isBlank(line[end])))
            continue;
        const std::string path = pathInFolder(line.substr(start, end - start), folder);
        if (isExecutableFile(path)) {
            *program = path;
            *arguments = splitCommandLine(line.substr(end));
            return true;
        }
    }
    return false;
}

} // namespace hb::core
