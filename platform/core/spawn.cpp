// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/spawn.h"

#include "platform/core/commandline.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// The calling process's environment, handed unchanged to the child.
extern char **environ;

namespace hb::core {

StartResult startProcess(const std::string &program, const std::vector<std::string> &arguments,
                         const StartOptions &options)
{
    // The resolved path is both the file executed and argv[0].
    const std::string path = pathInFolder(program, options.workingFolder);
    std::vector<char *> argv;
    // Room for argv[0], each argument and the terminating null pointer.
    argv.reserve(arguments.size() + 2);
    // posix_spawn takes char *const[]; path and the argument strings stay alive until the call
    // returns.
    argv.push_back(const_cast<char *>(path.c_str()));
    for (const std::string &a : arguments)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 0 is reopened on /dev/null in the child, so a program reading standard input sees
    // end of file at once.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // No descriptor is inherited but the standard ones.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Added after the open and close actions, so the child changes folder only after its
    // descriptors are set.
    if (!options.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    // SIGPIPE and SIGCHLD get their default action in the child, whatever handling the caller
    // installed.
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    // The child starts with no signal blocked, whatever the caller's mask.
    posix_spawnattr_setsigmask(&attr, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (options.ownProcessGroup) {
        // Set in the child before the program runs, so the group exists when the call returns.
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);

    StartResult result;
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    // The attribute and action objects are destroyed whether or not the start worked.
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number rather than setting errno; pid stays -1 in the result
    // then.
    if (rc != 0)
        result.error = rc;
    else
        result.pid = pid;
    return result;
}

ExitStatus exitStatusFrom(int raw)
{
    ExitStatus status;
    // Any other status keeps the defaults: exited false, code -1, signal 0.
    if (WIFEXITED(raw)) {
        status.exited = true;
        status.code = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        status.signal = WTERMSIG(raw);
    }
    return status;
}

ExitStatus waitForProcess(pid_t pid)
{
    int raw = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &raw, 0);
        if (r == pid)
            return exitStatusFrom(raw);
        if (r < 0 && errno == EINTR)
            continue;
        // Any other failure, such as ECHILD for a pid that is not a child or was already reaped,
        // yields the default status with exited false.
        return {};
    }
}

} // namespace hb::core
