// SPDX-License-Identifier: GPL-3.0-or-later
// What the extractor leaves out of the C and C++ runtime it links statically, to stay small (it
// travels in every package):
//  - the user database: the only caller, the zip library's search for the journal of a killed
//    growth, finds no home folder then, as it does without $HOME (the extractor runs under
//    "env -i"); getpwuid_r is replaced through --wrap, so the name-service modules stay out;
//  - the demangling terminate handler: an exception nobody catches ends the program with a short
//    text on standard error and abort(), as the default handler does, without the demangler.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern "C" int __wrap_getpwuid_r(uid_t, struct passwd *, char *, size_t, struct passwd **result)
{
    *result = nullptr;
    return ENOENT;
}

namespace __gnu_cxx {

void __verbose_terminate_handler()
{
    static const char text[] = "hbsfx: terminated by an unexpected failure\n";
    const ssize_t written = ::write(2, text, sizeof text - 1);
    (void)written;
    std::abort();
}

} // namespace __gnu_cxx
