// SPDX-License-Identifier: GPL-3.0-or-later
// What the package factory tests share: the factory loaded from a private copy of the
// installation folder (it finds its extractor beside itself), zips, certificates and keys made
// with the peer tools, and the extractor run as a process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hb::pktest {

struct Factory
{
    int (*setInt)(const char *, int32_t, int32_t) = nullptr;
    int (*setString)(const char *, int32_t, const char *) = nullptr;
    int (*removeKey)(const char *, int32_t) = nullptr;
    int (*create)(const char *, int32_t) = nullptr;
};

// The installation copy of this test program (made once), ending with "/".
const std::string &installation();
// The factory of that copy.
const Factory &factory();

// A script from a template of the copy, with zip and output set.
std::string scriptFor(const std::string &folder, const std::string &templateName,
                      const std::string &zip, const std::string &output);

// A certificate and key made by openssl into folder: kind "rsa", "ec", "ed25519"; with a
// passphrase when asked. Returns false when openssl is missing.
bool makeCertificate(const std::string &folder, const std::string &kind, bool passphrase,
                     const std::string &subject, std::string *certPath, std::string *keyPath);

struct ProgramRun
{
    int exitCode = -1;
    std::string out, err;
};
// Runs a program with extra environment items ("NAME=value") and the given standard input (or
// /dev/null), waiting for it.
ProgramRun runProgram(const std::vector<std::string> &argv,
                      const std::vector<std::string> &env = {}, bool cleanEnvironment = false);

// The lines of a message-box log.
std::vector<std::string> logLines(const std::string &path);

} // namespace hb::pktest
