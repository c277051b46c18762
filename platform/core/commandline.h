// SPDX-License-Identifier: GPL-3.0-or-later
// Command lines: one string, split by the Windows rules, and the program at its front. Texts are
// UTF-8 bytes; every character the rules look at is ASCII, so no other character can act as a
// separator or a quote.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hb::core {

// Splits by the Windows rules: blanks (space, tab) separate arguments unless inside double
// quotes; 2n backslashes before a quote give n backslashes and the quote toggles quoting, 2n+1
// give n backslashes and a literal quote; other backslashes are literal. "" gives an empty
// argument; a missing closing quote runs to the end of the line.
std::vector<std::string> splitCommandLine(std::string_view line);

// Quotes one argument so that splitCommandLine() gives it back unchanged.
std::string quoteArgument(std::string_view argument);
std::string joinCommandLine(const std::vector<std::string> &arguments);

// The program of a command line, resolved against folder (never through PATH). A line starting
// with a double quote names the program up to the closing quote. Otherwise the program path is
// not quoted and may hold blanks: the blank-separated prefixes of the line are tried from the
// longest, and the first that names an executable regular file wins, so a file planted at
// "<folder>/My" never runs in place of "<folder>/My Apps/setup". A relative path is taken
// relative to folder. On success *program is the path and *arguments the rest of the line,
// split as above. Returns false when no prefix names a program.
bool resolveCommandLine(std::string_view line, std::string_view folder, std::string *program,
                        std::vector<std::string> *arguments);

// path itself when absolute (or folder is empty), else folder + "/" + path.
std::string pathInFolder(std::string_view path, std::string_view folder);

} // namespace hb::core
