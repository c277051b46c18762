// SPDX-License-Identifier: GPL-3.0-or-later
// The setup kind: a private folder to unpack into (mkdtemp in the temporary folder, or in the
// user's cache folder when the temporary folder does not let programs run), the program the
// package names started there and waited for, and the folder removed afterwards.
#pragma once

#include <string>

namespace hb::sfx {

// A new private folder (mode 0700) where programs may run; empty with *why set when none can be
// made.
std::string makePrivateFolder(std::string *why);

// Whether a relative path stays inside its folder (no "..", not absolute, not empty).
bool staysInside(const std::string &relative);

// Makes the program and, when the folder holds a stub control file, the program it names
// executable by their owner, then runs the program in the folder with the argument (none when
// empty) and waits for it. False with *why set when it cannot start.
bool runSetupProgram(const std::string &folder, const std::string &program,
                     const std::string &argument, std::string *why);

} // namespace hb::sfx
