// SPDX-License-Identifier: GPL-3.0-or-later
// The hard-disk search's walk over a generated tree of 100,000 folders against
// `find -xdev -type d` on the same tree, both with a warm cache, best of three runs each.
//
//   build/bench/studio_diskwalk_bench [work folder]   (default: $TMPDIR or /tmp)
#include "studio/search/favessearch/diskwalk.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>
#include <spawn.h>

extern char **environ;

using namespace hb::studio;

namespace {

// Steady clock, so a change of the system time during a run does not bend the measured span.
double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// 50 x 40 x 50 leaf folders below 50 x 40 inner ones: 102,050 folders; every leaf holds a file,
// every 97th a zip file.
size_t makeTree(const std::string &root)
{
    // The count starts at 1 for the root itself: 1 + 50 + 50 x 40 + 50 x 40 x 50 gives 102,051
    // returned.
    size_t folders = 1, leaves = 0;
    ::mkdir(root.c_str(), 0755);
    for (int a = 0; a < 50; ++a) {
        const std::string pa = root + "/dept" + std::to_string(a);
        ::mkdir(pa.c_str(), 0755);
        ++folders;
        for (int b = 0; b < 40; ++b) {
            const std::string pb = pa + "/project" + std::to_string(b);
            ::mkdir(pb.c_str(), 0755);
            ++folders;
            for (int c = 0; c < 50; ++c) {
                const std::string pc = pb + "/build" + std::to_string(c);
                ::mkdir(pc.c_str(), 0755);
                ++folders;
                // The counter is raised before the test, so the 97th, 194th, ... leaf gets the zip
                // name: 1,030 of the 100,000 leaves.
                const std::string file = pc + (++leaves % 97 == 0 ? "/archive.zip" : "/notes.txt");
                ::close(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            }
        }
    }
    return folders;
}

// The time covers spawning find, its whole walk and its exit.
double timeFind(const std::string &root)
{
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Find's standard output goes to /dev/null, so writing its lines to a terminal is not part of
    // the time.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const char *argv[] = {"find", root.c_str(), "-xdev", "-type", "d", nullptr};
    // Searched on PATH and given this process's environment.
    if (posix_spawnp(&pid, "find", &actions, nullptr, const_cast<char **>(argv), environ) != 0)
        return -1;
    posix_spawn_file_actions_destroy(&actions);
    // Waiting for the child is what closes the timed span; its exit status is not looked at.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return seconds(start);
}

} // namespace

int main(int argc, char **argv)
{
    const char *tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string work = argc > 1 ? argv[1] : std::string(tmp && *tmp ? tmp : "/tmp");
    std::string root = work + "/diskwalk-bench-XXXXXX";
    // mkdtemp replaces the six X's in the string's own buffer, so root then names the folder it
    // made.
    if (!::mkdtemp(root.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    std::printf("making the tree in %s ...\n", root.c_str());
    const size_t folders = makeTree(root + "/tree");
    const std::string tree = root + "/tree";

    // An untimed first find reads the new tree into the cache, so both sides are timed against a
    // warm cache.
    timeFind(tree); // the warm cache
    double find = 1e9, walk = 1e9;
    size_t found = 0;
    uint64_t read = 0;
    // Find and the walk take turns in each run, and each keeps its own best time.
    for (int run = 0; run < 3; ++run) {
        find = std::min(find, timeFind(tree));
        const auto start = std::chrono::steady_clock::now();
        DiskWalk w({tree});
        w.run();
        walk = std::min(walk, seconds(start));
        found = w.foundCount();
        // The counts come from the last run's walk, printed beside the best time.
        read = w.foldersRead();
    }
    std::printf("tree of %zu folders: find -xdev -type d %.3f s, walk %.3f s (%llu folders read, "
                "%zu found), ratio %.2f (target at most 1.5)\n",
                folders, find, walk, static_cast<unsigned long long>(read), found, walk / find);

    // The single quotes keep the shell from splitting a path that holds spaces.
    const std::string remove = "rm -rf '" + root + "'";
    if (std::system(remove.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", root.c_str());
    // Exit 0 when the walk took at most 1.5 times find's best, 1 otherwise, 2 when no folder could
    // be made.
    return walk / find <= 1.5 ? 0 : 1;
}
