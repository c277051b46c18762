// SPDX-License-Identifier: GPL-3.0-or-later
// Starting programs: directly, never through a shell, with stdin from /dev/null, no inherited
// descriptor but 0, 1 and 2, the caller's environment, and the signals the caller ignores or
// blocks (SIGPIPE, SIGCHLD) back at their defaults. Waiting for them without a time-out.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace hb::core {

struct StartOptions
{
    std::string workingFolder;    // empty: the caller's
    bool ownProcessGroup = false; // the child leads a new process group (its id is the pid)
};

struct StartResult
{
    pid_t pid = -1;
    int error = 0; // errno when the start failed
    bool ok() const { return pid > 0; }
};

// Starts program (an absolute path, or relative to the working folder) with the arguments; its
// argv[0] is that path. The start fails (error set, nothing left running) when the program
// cannot be executed or the working folder cannot be entered. The child must be waited for.
StartResult startProcess(const std::string &program, const std::vector<std::string> &arguments,
                         const StartOptions &options = {});

struct ExitStatus
{
    bool exited = false; // false: ended by a signal, or the wait failed
    int code = -1;       // exit code, when exited
    int signal = 0;
};

// The status waitpid() reported.
ExitStatus exitStatusFrom(int rawStatus);

// Waits for the child without a time-out (an interrupted wait goes on).
ExitStatus waitForProcess(pid_t pid);

} // namespace hb::core
