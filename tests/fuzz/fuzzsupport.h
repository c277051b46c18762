// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzzing harnesses share: a private folder for each input, removed afterwards without
// following links, and command records for the zip libraries' C entries.
//
// A harness stops the process (abort) when a property it checks fails, so libFuzzer keeps the
// input as a crasher exactly as it does for a sanitizer report.
#pragma once

#include "platform/ziplib/include/hbziplib.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hb::fuzz {

// The password the seed corpora encrypt with; the harnesses give it to the library.
inline constexpr const char *kPassword = "fuzz";

// Reports a failed property of a harness and aborts.
[[noreturn]] void fail(const std::string &what);

// A fresh folder inside $TMPDIR (else /tmp), removed with everything beneath it when the object
// goes: links are removed, never followed, and folders an input made unwritable are opened first.
class PrivateFolder
{
public:
    PrivateFolder();
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;

    const std::string &path() const { return m_path; }
    // Writes a file of the folder and returns its path.
    std::string write(const std::string &name, const uint8_t *data, size_t size) const;

private:
    std::string m_path;
};

// Removes a tree without following links. Returns false when something is left.
bool removeTree(const std::string &path);

// The names directly inside a folder, sorted.
std::vector<std::string> folderNames(const std::string &path);

// A command record for the zip file: quiet, one worker thread, the corpus password, and a message
// handler that answers every question without a person (see answerQuestion in the .cpp).
HbZipCommand zipCommand(const char *zipPath);

} // namespace hb::fuzz
