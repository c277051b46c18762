// SPDX-License-Identifier: GPL-3.0-or-later
// What the core's process start adds to the platform layer's tests (platform_process_test covers
// descriptors, stdin and the exit code): the process group the stub runner asks for, signal
// dispositions reset for the child, and failures reported by the start itself.
#include "platform/core/spawn.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

using namespace hb::core;

namespace {

std::string tempPath(const char *name)
{
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + std::to_string(::getpid());
}

// The mask of one "SigXxx:" line of a /proc status text.
unsigned long long maskOf(const std::string &status, const std::string &field)
{
    std::istringstream in(status);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stoull(line.substr(field.size() + 1), nullptr, 16);
    return ~0ull;
}

} // namespace

TEST(ProcessStart, OwnProcessGroupOnlyWhenAsked)
{
    for (const bool own : {false, true}) {
        StartOptions options;
        options.ownProcessGroup = own;
        const StartResult started = startProcess("/bin/sleep", {"30"}, options);
        ASSERT_TRUE(started.ok()) << started.error;
        // The group exists as soon as the start returns.
        EXPECT_EQ(::getpgid(started.pid), own ? started.pid : ::getpgrp()) << own;
        ::kill(started.pid, SIGKILL);
        const ExitStatus status = waitForProcess(started.pid);
        EXPECT_FALSE(status.exited);
        EXPECT_EQ(status.signal, SIGKILL);
    }
}

TEST(ProcessStart, IgnoredAndBlockedSignalsAreResetForTheChild)
{
    const std::string out = tempPath("sig");
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGCHLD);
    ASSERT_EQ(::sigprocmask(SIG_BLOCK, &block, &old), 0);

    StartOptions options;
    options.workingFolder = "/";
    const StartResult started =
        startProcess("bin/sh", {"-c", "grep ^Sig /proc/self/status > \"$0\"", out}, options);
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    ::sigaction(SIGPIPE, &previous, nullptr);
    ASSERT_TRUE(started.ok()) << started.error; // relative to the working folder
    const ExitStatus status = waitForProcess(started.pid);
    ASSERT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);

    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(out.c_str());
    EXPECT_EQ(maskOf(text.str(), "SigIgn") & (1ull << (SIGPIPE - 1)), 0u) << text.str();
    EXPECT_EQ(maskOf(text.str(), "SigBlk"), 0u) << text.str();
}

TEST(ProcessStart, FailuresAreReportedByTheStart)
{
    const std::string plain = tempPath("plain");
    std::ofstream(plain) << "not a program\n";
    const struct
    {
        std::string program;
        const char *folder;
        int error;
    } cases[] = {
        {"/nonexistent/program", "", ENOENT},
        {"/bin/true", "/nonexistent/folder", ENOENT},
        {plain, "", EACCES}, // no execute permission, not even for root
    };
    for (const auto &c : cases) {
        StartOptions options;
        options.workingFolder = c.folder;
        const StartResult started = startProcess(c.program, {}, options);
        EXPECT_FALSE(started.ok()) << c.program;
        EXPECT_EQ(started.error, c.error) << c.program << " in " << c.folder;
    }
    std::remove(plain.c_str());
}
