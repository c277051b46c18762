// SPDX-License-Identifier: GPL-3.0-or-later
// Command lines of the setup stub runner. The runner links neither Qt nor a library of this
// project, so it carries its own small copy of the command-line rules: a line is split by the
// Windows rules, and a program path that is not quoted may hold blanks (the blank-separated
// prefixes are tried from the shortest, each relative to the runner's folder, never via PATH).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace hb::stubrun {

// Splits by the Windows rules: blanks (space, tab) separate arguments unless inside double quotes;
// 2n backslashes before a quote give n backslashes and the quote toggles quoting, 2n+1 give n
// backslashes and a literal quote; other backslashes are literal; "" gives an empty argument.
std::vector<std::string> splitCommandLine(const std::string &line);

// Resolves the program of a command line against folder (ending with "/"). A line starting with a
// double quote names the program up to the closing quote; otherwise the blank-separated prefixes
// are tried from the shortest and the first that is an executable regular file wins. On success
// *program is its path and *arguments the rest of the line, split as above.
bool resolveCommandLine(const std::string &line, const std::string &folder, std::string *program,
                        std::vector<std::string> *arguments);

// Starts program with arguments in folder: stdin from /dev/null, no descriptor but 0, 1 and 2
// inherited, the runner's environment, a process group of its own. Returns the process id, or -1.
pid_t startProgram(const std::string &program, const std::vector<std::string> &arguments,
                   const std::string &folder);

} // namespace hb::stubrun
