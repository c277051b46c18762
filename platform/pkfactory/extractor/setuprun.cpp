// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pkfactory/extractor/setuprun.h"

#include "platform/core/spawn.h"
#include "platform/core/uniquefd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace hb::sfx {

namespace {

// True only when statvfs succeeds and the filesystem is not mounted noexec. A folder that cannot
// be queried therefore counts as one where programs cannot run, which sends makePrivateFolder to
// the cache folder.
bool allowsPrograms(const std::string &folder)
{
    struct statvfs vfs
    {
    };
    return ::statvfs(folder.c_str(), &vfs) == 0 && !(vfs.f_flag & ST_NOEXEC);
}

// $TMPDIR is used only when it is an absolute path. An unset, empty or relative value falls back
// to /tmp.
std::string tempFolder()
{
    const char *tmp = std::getenv("TMPDIR");
    return tmp && *tmp == '/' ? tmp : "/tmp";
}

// Tries $XDG_CACHE_HOME first, then $HOME plus "/.cache", each only when absolute. The empty
// result when neither applies is how makePrivateFolder learns that there is no cache folder.
std::string cacheFolder()
{
    if (const char *cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/')
        return cache;
    if (const char *home = std::getenv("HOME"); home && *home == '/')
        return std::string(home) + "/.cache";
    return {};
}

// Gives a file unpacked into the folder its owner's execute bit, never through a link.
void makeExecutable(const std::string &folder, const std::string &relative)
{
    // The relative name is checked before it is joined to the folder. This also turns an empty
    // name (no stub control file) into a no-op.
    if (!staysInside(relative))
        return;
    core::UniqueFd fd(::open((folder + "/" + relative).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st
    {
    };
    // Only a regular file is changed. The permission bits are kept without the setuid, setgid and
    // sticky bits, and the owner's execute bit is added: 0644 becomes 0744, and 04755 becomes
    // 0755. A failing open, fstat or fchmod is ignored.
    if (fd && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode))
        ::fchmod(fd.get(), (st.st_mode & 0777) | S_IXUSR);
}

// The third line of the stub control file: the program it starts.
std::string controlledProgram(const std::string &folder)
{
    core::UniqueFd fd(
        ::open((folder + "/hbstubrun.txt").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return {};
    // The file is read with one read call of at most 8192 bytes. A file that is missing,
    // unreadable or empty yields an empty name.
    char buffer[8192];
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n <= 0)
        return {};
    std::string text(buffer, size_t(n));
    size_t pos = 0;
    // Skips past two newlines so that pos lands at the start of the third line. Text with fewer
    // than two newlines has no third line and gives an empty name.
    for (int line = 1; line < 3; ++line) {
        pos = text.find('\n', pos);
        if (pos == std::string::npos)
            return {};
        ++pos;
    }
    // When the third line has no newline after it, find returns npos, so substr takes the rest of
    // the text. Example: "a\nb\nsetup.sh\r\n" gives "setup.sh\r", and the step below strips the
    // '\r' to leave "setup.sh".
    std::string program = text.substr(pos, text.find('\n', pos) - pos);
    if (!program.empty() && program.back() == '\r')
        program.pop_back();
    return program;
}

} // namespace

// Splits the path at each '/' and rejects any component that is exactly "..". Names such as "...",
// "a..b" and empty components from "a//b" pass. Example: "bin/../x" is rejected, and "bin/..x" is
// accepted.
bool staysInside(const std::string &relative)
{
    if (relative.empty() || relative[0] == '/')
        return false;
    size_t start = 0;
    // Using <= lets a trailing slash yield one last empty component, and then start moves past the
    // end and the loop stops.
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        // compare alone would also match a longer component that begins with "..", so the length
        // check confines the rejection to exactly two characters.
        if (relative.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    return true;
}

std::string makePrivateFolder(std::string *why)
{
    std::string base = tempFolder();
    if (!allowsPrograms(base)) {
        base = cacheFolder();
        if (base.empty()) {
            *why = "the temporary folder does not let programs run, and there is no cache folder";
            return {};
        }
        ::mkdir(base.c_str(), 0700);
    }
    // mkdtemp replaces the six X characters in place and creates the folder with mode 0700. The
    // returned pattern is therefore the new folder's path.
    std::string pattern = base + "/hbsfx-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        *why = "cannot make a folder in " + base + ": " + std::strerror(errno);
        return {};
    }
    return pattern;
}

// The order is: check the name, set execute bits, start the program in the folder, then wait. A
// true result means the program started and has been waited for; its exit status is not examined.
bool runSetupProgram(const std::string &folder, const std::string &program,
                     const std::string &argument, std::string *why)
{
    if (!staysInside(program)) {
        *why = "the package names a program outside its files: " + program;
        return false;
    }
    makeExecutable(folder, program);
    // When the folder has no stub control file, controlledProgram returns an empty name and
    // staysInside makes this call do nothing.
    makeExecutable(folder, controlledProgram(folder));
    std::vector<std::string> arguments;
    if (!argument.empty())
        arguments.push_back(argument);
    core::StartOptions options;
    options.workingFolder = folder;
    const core::StartResult started =
        core::startProcess(folder + "/" + program, arguments, options);
    if (!started.ok()) {
        *why = "cannot start " + program + ": " + std::strerror(started.error);
        return false;
    }
    core::waitForProcess(started.pid);
    return true;
}

} // namespace hb::sfx
