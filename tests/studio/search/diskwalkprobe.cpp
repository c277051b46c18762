// SPDX-License-Identifier: GPL-3.0-or-later
// Walks the folders named on its command line as the hard-disk search does and prints each folder
// found on a line of its own. The walk tests run it as an unprivileged user, which root is not.
#include "studio/search/favessearch/diskwalk.h"

#include <cstdio>

int main(int argc, char **argv)
{
    std::vector<std::string> roots(argv + 1, argv + argc);
    hb::studio::DiskWalk walk(roots);
    walk.run();
    for (const std::string &folder : walk.foundSince(0))
        std::printf("%s\n", folder.c_str());
    return 0;
}
