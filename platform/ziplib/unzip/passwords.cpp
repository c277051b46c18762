// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ziplib/unzip/passwords.h"

#include <algorithm>

namespace hb::ziplib {

namespace {

// How many times open() asks for a password for one entry before giving up and reporting the
// password as wrong.
constexpr int kQuestions = 3;

} // namespace

ZipError openWithKnownPassword(int fd, const CentralEntry &e, uint64_t dataStart,
                               const std::vector<std::string> &passwords,
                               std::unique_ptr<Source> *decrypted, std::string *used,
                               bool *wrongPassword, std::string *suspect)
{
    *wrongPassword = true;
    // Passwords are tried in the given order. One that the header check rejects is passed over.
    // One that opens but fails decryptsToItsCrc has its source dropped and is passed over too. Any
    // other outcome, success or a different failure, ends the search with *wrongPassword cleared.
    for (const std::string &password : passwords) {
        bool wrong = false;
        ZipError oe = openDecrypted(fd, e, dataStart, password, decrypted, &wrong);
        if (wrong)
            continue;
        // The CRC check runs only after a successful open. A failure other than a wrong password
        // falls through and is returned unchanged.
        if (!oe && !decryptsToItsCrc(fd, e, dataStart, password)) {
            decrypted->reset();
            // Only the first suspect is kept, so a caller passing one typed password learns
            // whether that password was the suspect.
            if (suspect && suspect->empty())
                *suspect = password;
            continue;
        }
        *wrongPassword = false;
        if (!oe)
            *used = password;
        return oe;
    }
    // This is also reached with an empty list. *wrongPassword then stays true, so the caller asks
    // for a password.
    return {HB_ZE_OPEN, 0, "wrong password for " + e.name};
}

Passwords::Passwords(const HbZipCommand *cmd, Messenger &msg, FailureLog &failures,
                     const Archive &archive)
    : m_msg(msg), m_failures(failures), m_archive(archive)
{
    // An empty password is no password.
    if (cmd->lpszEncryptCode && *cmd->lpszEncryptCode)
        m_known.emplace_back(cmd->lpszEncryptCode);
}

void Passwords::worked(const std::string &password)
{
    auto it = std::find(m_known.begin(), m_known.end(), password);
    // A password already in front leaves the list unchanged. Otherwise it is removed from its old
    // place and put first, so m_known holds no duplicates and is ordered by last success. For
    // example, {A,B,C} after worked(C) is {C,A,B}.
    if (it == m_known.begin() && it != m_known.end())
        return;
    if (it != m_known.end())
        m_known.erase(it);
    m_known.insert(m_known.begin(), password);
}

bool Passwords::open(size_t index, uint64_t limit, const std::vector<std::string> &tried,
                     std::unique_ptr<Source> *decrypted)
{
    // After a cancel, each later encrypted entry is only counted, never asked about.
    if (m_skipping) {
        skip();
        return false;
    }
    const CentralEntry &e = m_archive.directory().entries[index];
    uint64_t dataStart = 0;
    if (ZipError le =
            locateEntryData(m_archive.fd(), m_archive.directory(), e, limit, &dataStart)) {
        m_failures.note(le.code, le.text + ": " + e.name, le.sysErrno);
        return false;
    }
    // Passwords the helper already tried on this entry are not tried again.
    std::vector<std::string> untried;
    for (const std::string &password : m_known)
        if (std::find(tried.begin(), tried.end(), password) == tried.end())
            untried.push_back(password);
    std::string used;
    bool wrong = false;
    ZipError oe =
        openWithKnownPassword(m_archive.fd(), e, dataStart, untried, decrypted, &used, &wrong);
    std::vector<std::string> suspects; // typed, passed the check, failed the CRC
    // The loop asks only while the result is still a wrong password, and the question number goes
    // to the messenger.
    for (int question = 0; wrong && question < kQuestions; ++question) {
        std::string typed;
        const int answer = m_msg.send(HB_MSG_PASSWORD, HB_BOX_PASSWORD, int64_t(index), question,
                                      "Enter password for " + e.name, &typed);
        if (answer != HB_ID_OK) {
            m_skipping = true;
            skip();
            return false;
        }
        // Only passwords that passed the header check but failed the CRC are in suspects. Typing
        // one again opens it with openDecrypted directly, bypassing the CRC test.
        if (std::find(suspects.begin(), suspects.end(), typed) != suspects.end()) {
            // The same password again: the data is damaged; its decode reports how.
            oe = openDecrypted(m_archive.fd(), e, dataStart, typed, decrypted, &wrong);
            used = typed;
            continue;
        }
        std::string suspect;
        oe = openWithKnownPassword(m_archive.fd(), e, dataStart, {typed}, decrypted, &used, &wrong,
                                   &suspect);
        // Recording the typed password as a suspect is what lets a second identical answer be
        // treated as damage.
        if (!suspect.empty())
            suspects.push_back(suspect);
    }
    // used is set only by a successful open, so only a password that worked moves to the front.
    if (!oe) {
        worked(used);
        return true;
    }
    if (wrong)
        m_failures.note(HB_ZE_OPEN, "wrong password for " + e.name + "; not extracted", 0);
    else
        m_failures.note(oe);
    return false;
}

void Passwords::reportSkipped()
{
    // Nothing skipped means no message. Otherwise noteEntries counts every skipped entry but sends
    // one message.
    if (m_skipped == 0)
        return;
    const std::string what =
        m_skipped == 1 ? "1 encrypted entry" : std::to_string(m_skipped) + " encrypted entries";
    m_failures.noteEntries(m_skipped, HB_ZE_OPEN,
                           what + " skipped: the password question was cancelled");
}

} // namespace hb::ziplib
