// SPDX-License-Identifier: GPL-3.0-or-later
// hbstubrun: the setup stub runner. A self-extracting setup package unpacks its files into one
// folder and starts the runner there. The runner reads "hbstubrun.txt" in its own folder, starts
// each program named there, waits for it (or for its window), and, when the first line is
// "DeleteMe", empties the folder afterwards. No arguments, no output, exit code 0 in every case.
//
// Plain C++ and POSIX only: the runner runs where nothing else of the system is installed.

#include "setup/hbstubrun/stubwindows.h"

#include "platform/core/commandline.h"
#include "platform/core/spawn.h"
#include "platform/core/treedelete.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using hb::stubrun::WindowFinder;

// The runner's own program file, links resolved.
std::string ownProgram()
{
    char path[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", path, PATH_MAX);
    return n > 0 ? std::string(path, std::size_t(n)) : std::string();
}

// The folder of the runner's own program file, with its trailing "/".
std::string ownFolder()
{
    const std::string exe = ownProgram();
    return exe.substr(0, exe.rfind('/') + 1);
}

// One line of the control file, its line end (LF or CR LF) removed; false at the end.
bool readLine(std::FILE *file, std::string *line)
{
    line->clear();
    if (!file)
        return false;
    int c;
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line->push_back(char(c));
    }
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return any;
}

bool atEnd(std::FILE *file)
{
    if (!file)
        return true;
    const int c = std::fgetc(file);
    if (c == EOF)
        return true;
    std::ungetc(c, file);
    return false;
}

void sleepOneSecond()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
}

// Reaps every child that has ended (the runner is a subreaper, so orphans of the started
// programs are its children too).
void reapEnded()
{
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// True while any process of the group the started program leads is still alive.
bool groupAlive(pid_t group)
{
    reapEnded();
    return group > 0 && (::kill(-group, 0) == 0 || errno == EPERM);
}

// Waits for a window of the class to appear and then to go. A setup may start the real engine
// from a first process that ends at once, so the wait for the window to appear goes on while any
// process the program started lives, and ends when they have all ended without the window
// having been seen.
void waitForWindow(WindowFinder &finder, const std::string &windowClass, pid_t started)
{
    bool seen = false;
    for (;;) {
        sleepOneSecond();
        if (finder.windowOfClassExists(windowClass)) {
            seen = true;
            break;
        }
        if (!groupAlive(started))
            break;
    }
    if (!seen)
        return;
    do {
        sleepOneSecond();
        reapEnded();
    } while (finder.windowOfClassExists(windowClass));
}

void run()
{
    const std::string folder = ownFolder();
    if (folder.empty())
        return;
    // Orphans of the started programs come back to the runner, which keeps the wait bounded and
    // reaps them.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    std::FILE *control = std::fopen((folder + "hbstubrun.txt").c_str(), "re");
    std::string line;
    readLine(control, &line);
    const bool deleteMe = line == "DeleteMe";

    WindowFinder finder;
    while (!atEnd(control)) {
        std::string windowClass, program, parameters;
        readLine(control, &windowClass);
        readLine(control, &program);
        readLine(control, &parameters);

        // The command line is the program, a blank and the parameters (the blank even when they
        // are empty); the program is found in the runner's folder and started there, leading a
        // process group of its own. A start that fails counts as a program that ended at once.
        const std::string commandLine = program + " " + parameters;
        std::string path;
        std::vector<std::string> arguments;
        pid_t pid = -1;
        if (hb::core::resolveCommandLine(commandLine, folder, &path, &arguments)) {
            hb::core::StartOptions options;
            options.workingFolder = folder;
            options.ownProcessGroup = true;
            pid = hb::core::startProcess(path, arguments, options).pid;
        }
        if (windowClass.empty()) {
            if (pid > 0)
                hb::core::waitForProcess(pid);
        } else {
            waitForWindow(finder, windowClass, pid);
        }
    }
    if (control)
        std::fclose(control);

    if (deleteMe) {
        // The runner's own program file stays; the folder itself is never removed.
        hb::core::emptyFolder(folder.substr(0, folder.size() - 1),
                              hb::core::fileIdOf(ownProgram()));
    }
}

} // namespace

int main()
{
    std::signal(SIGPIPE, SIG_IGN);
    try {
        run();
    } catch (...) {
    }
    return 0;
}
