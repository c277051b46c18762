// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/hbstubrun/stubcommand.h"

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace hb::stubrun {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// stat follows links, so a link to an executable regular file counts; access checks X_OK for the
// real user.
bool isExecutableFile(const std::string &path)
{
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// An absolute path stays as it is. Anything else, even an empty path, is prefixed with folder,
// which must end with "/".
std::string inFolder(const std::string &path, const std::string &folder)
{
    return !path.empty() && path[0] == '/' ? path : folder + path;
}

// Only 0, 1 and 2 stay open in the child. close_range from 3 upward does it in one call where
// available; otherwise each number up to the open-file limit (1024 when sysconf gives none) is
// closed.
void closeInheritedDescriptors()
{
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3u, ~0u, 0u) == 0)
        return;
#endif
    const long max = ::sysconf(_SC_OPEN_MAX);
    for (long fd = 3; fd < (max > 0 ? max : 1024); ++fd)
        ::close(int(fd));
}

} // namespace

// Example: `a\\\"b "c d" ""` gives a\"b, then c d, then an empty argument. A quote pair makes the
// inner loop run, so an empty argument is still pushed.
std::vector<std::string> splitCommandLine(const std::string &line)
{
    std::vector<std::string> args;
    std::size_t i = 0;
    const std::size_t n = line.size();
    for (;;) {
        while (i < n && isBlank(line[i]))
            ++i;
        if (i >= n)
            break;
        std::string arg;
        bool quoted = false;
        // A blank ends the argument only outside quotes, so an unclosed quote runs to the end of
        // the line.
        while (i < n && (quoted || !isBlank(line[i]))) {
            if (line[i] == '\\') {
                std::size_t slashes = 0;
                while (i < n && line[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && line[i] == '"') {
                    // Half the backslashes are kept: four before a quote give two and the quote
                    // toggles quoting; three give one and a literal quote.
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
        args.push_back(std::move(arg));
    }
    return args;
}

bool resolveCommandLine(const std::string &line, const std::string &folder, std::string *program,
                        std::vector<std::string> *arguments)
{
    std::size_t start = 0;
    while (start < line.size() && isBlank(line[start]))
        ++start;
    if (start >= line.size())
        return false;
    // Without a closing quote the rest of the line is the name and there are no arguments;
    // otherwise the arguments start right after the closing quote.
    if (line[start] == '"') {
        const std::size_t close = line.find('"', start + 1);
        const std::string name = line.substr(
            start + 1, close == std::string::npos ? std::string::npos : close - start - 1);
        const std::string path = inFolder(name, folder);
        if (name.empty() || !isExecutableFile(path))
            return false;
        *program = path;
        *arguments = close == std::string::npos ? std::vector<std::string>{}
                                                : splitCommandLine(line.substr(close + 1));
        return true;
    }
    // The prefixes end where a blank follows a non-blank, and finally at the end of the line.
    for (std::size_t end = start; end <= line.size(); ++end) {
        const bool cut = end == line.size() || (isBlank(line[end]) && !isBlank(line[end - 1]));
        if (!cut)
            continue;
        const std::string path = inFolder(line.substr(start, end - start), folder);
        if (isExecutableFile(path)) {
            *program = path;
            *arguments = splitCommandLine(line.substr(end));
            return true;
        }
    }
    return false;
}

pid_t startProgram(const std::string &program, const std::vector<std::string> &arguments,
                   const std::string &folder)
{
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : arguments)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    // Parent and child both call setpgid, so the group exists whichever runs first. A failed fork
    // returns -1 to the caller.
    const pid_t pid = ::fork();
    if (pid != 0) {
        if (pid > 0)
            ::setpgid(pid, pid); // set on both sides, so the group exists when fork returns
        return pid;
    }
    // The child: only async-signal-safe calls until exec.
    ::setpgid(0, 0);
    // If chdir or exec fails, the child ends with status 127 without running the program.
    if (::chdir(folder.c_str()) != 0)
        ::_exit(127);
    // When open itself returns 0 (stdin was closed), /dev/null is already stdin and stays.
    const int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0 && devnull != 0) {
        ::dup2(devnull, 0);
        ::close(devnull);
    }
    closeInheritedDescriptors();
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

} // namespace hb::stubrun
