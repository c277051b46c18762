// SPDX-License-Identifier: GPL-3.0-or-later
// The passwords of one extraction or test run.
//
// Every password that opened an entry is kept, the last one first (the record's password before
// any). A helper tries them on each encrypted entry; only an entry none of them opens comes back
// to the calling thread, which asks for a password, three times at most. A typed password that
// passes the header's check but does not decode a small entry to its CRC counts as wrong, unless
// it is typed again: then the entry is damaged and decoded with it, and reported as damaged. Cancel on that question
// skips the entry and every later encrypted entry of the zip; they are reported together, in one
// message that gives their count.
#pragma once

#include "platform/ziplib/common/messenger.h"
#include "platform/ziplib/unzip/archive.h"
#include "platform/ziplib/unzip/decoding.h"
#include "platform/ziplib/unzip/task.h"

#include <memory>
#include <string>
#include <vector>

namespace hb::ziplib {

// Opens an encrypted entry with the first of passwords that fits (*used). *wrongPassword when
// none does; any other failure is returned. A password that passes the header's check but does
// not decode the entry to its CRC (decryptsToItsCrc) does not fit; the first such one is kept in
// *suspect when given.
ZipError openWithKnownPassword(int fd, const CentralEntry &entry, uint64_t dataStart,
                               const std::vector<std::string> &passwords,
                               std::unique_ptr<Source> *decrypted, std::string *used,
                               bool *wrongPassword, std::string *suspect = nullptr);

class Passwords
{
public:
    Passwords(const HbZipCommand *cmd, Messenger &msg, FailureLog &failures,
              const Archive &archive);

    // The passwords to try, the last one that worked first.
    const std::vector<std::string> &known() const { return m_known; }
    // A password opened an entry: it is tried first from now on.
    void worked(const std::string &password);

    // After a cancelled question every encrypted entry is skipped: skip() counts one.
    bool skipping() const { return m_skipping; }
    void skip() { ++m_skipped; }

    // Opens an encrypted entry on the calling thread (its data must end before limit): with a
    // known password not in tried, else with one asked for. False when the entry is skipped or
    // failed (reported).
    bool open(size_t index, uint64_t limit, const std::vector<std::string> &tried,
              std::unique_ptr<Source> *decrypted);

    // The one message for the entries skipped after a cancelled question, if any.
    void reportSkipped();

private:
    Messenger &m_msg;
    FailureLog &m_failures;
    const Archive &m_archive;
    std::vector<std::string> m_known;
    bool m_skipping = false;
    size_t m_skipped = 0;
};

} // namespace hb::ziplib
