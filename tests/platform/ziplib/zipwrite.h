// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the writer's tests: calling libhbzip32.so through its record with recording
// callbacks, counting what peers accept in an archive.
#pragma once

#include "tests/platform/ziplib/ziptest.h"

#include <functional>
#include <string>
#include <vector>

namespace hb::ziptest {

class Zip
{
public:
    Zip();
    HbZipCommand c{};
    std::vector<Message> messages;
    std::vector<std::pair<std::string, int>> major, minor;
    // Answers to the media questions (HB_BOX_MEDIUM, HB_BOX_YESNO) in order, then each box's
    // default: a button, and for the medium question a path ("" keeps the prefilled one).
    std::vector<std::pair<int, std::string>> answers;
    std::function<bool(int percent)> cancelMajor;
    std::function<bool(const std::string &item, int percent)> cancelMinor;
    bool callbacksOnOtherThread = false;

    int run(int operation);
    void setZip(const std::string &path);
    void setItems(const std::string &items);
    void setPassword(const std::string &password);
    void setComment(const std::string &comment);
    void setSuffixes(const std::string &suffixes);
    std::vector<Message> errors() const; // messages 1 and 2
    std::string allText() const;

private:
    std::string m_zip, m_items, m_password, m_comment, m_suffixes;
    uint64_t m_thread = 0;
    size_t m_nextAnswer = 0;
};

// The entry names of an archive as Python's zipfile lists them (empty on failure).
std::vector<std::string> zipNames(const std::string &zip);
// The same from unzip -Z1, sorted: quicker where a test lists many archives.
std::vector<std::string> unzipNames(const std::string &zip);
// Entries unzip -t reports "OK" (with the password when given).
int entriesTestingOk(const std::string &zip, const std::string &password = {});
// The path of the peer tool check script's result: 0 when unzip -t, 7zz t, Python's testzip()
// and bsdtar -tf all accept the archive; otherwise the first complaint.
std::string peersAccept(const std::string &zip, const std::string &password = {});
std::string quote(const std::string &s);
// Where the library keeps its growth journals (tests run with a home of their own).
std::string growthJournalFolder();
// n bytes that do not compress, the same for the same seed.
std::string randomBytes(size_t n, unsigned seed);

} // namespace hb::ziptest
