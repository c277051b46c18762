// SPDX-License-Identifier: GPL-3.0-or-later
// Unpacking the package's zip through the zip library's reading code (linked in): every safety
// rule of extraction holds (nothing outside the target, links checked, files made exclusively).
// The library's questions come here: an existing file (Yes, Yes to All, No, No to All) and the
// password, which is asked once; unattended, existing files are kept and encrypted entries
// skipped. What was kept, skipped or failed is collected for the report.
#pragma once

#include "platform/pkfactory/extractor/asker.h"

#include <string>
#include <vector>

namespace hb::sfx {

struct UnpackRequest
{
    std::string zipPath;   // the package itself
    std::string shownPath; // its name in texts
    std::string target;
    bool unattended = false;
    bool chosenOnly = false;         // extract only the entries named in chosen
    std::vector<std::string> chosen; // exact entry names
};

struct UnpackResult
{
    int code = 0; // the library's return code
    size_t extracted = 0;
    std::vector<std::string> kept;     // existing files left as they were
    std::vector<std::string> failures; // the library's errors, one text each
    std::vector<std::string> warnings;
};

UnpackResult unpack(const UnpackRequest &request, Asker &asker);

// The names of the package's entries, in directory order; false when they cannot be read.
bool entryNames(const std::string &zipPath, std::vector<std::string> *names);

} // namespace hb::sfx
