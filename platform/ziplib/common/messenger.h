// SPDX-License-Identifier: GPL-3.0-or-later
// How both libraries talk to their caller: messages with the "ZIPCORE: " brand, questions with
// their default answers, and the two progress callbacks. Used on the calling thread only.
#pragma once

#include "platform/ziplib/common/zipformat.h"
#include "platform/ziplib/include/hbziplib.h"

#include <exception>
#include <string>
#include <vector>

namespace hb::ziplib {

class Messenger
{
public:
    explicit Messenger(HbZipCommand *command) : m_cmd(command) {}

    // Sends a message and returns the answer (HB_ID_*). Without a handler, or when the handler
    // leaves the box to be shown and nobody shows it, the box type's default answer is taken.
    // For HB_MSG_PASSWORD, *typed receives the text the handler wrote.
    int send(int number, int boxType, int64_t param1, int64_t param2, const std::string &text,
             std::string *typed = nullptr);

    // Errors and warnings: "ZIPCORE: " + text; never suppressed.
    void error(int code, const std::string &text, int sysErrno = 0);
    void warning(int code, const std::string &text, int sysErrno = 0);
    // A warning (code 0) for each text, each followed by ": " and the zip's path.
    void warnings(const std::vector<std::string> &texts, const std::string &zipPath);
    // Informational messages (HB_MSG_INFO, HB_MSG_ITEM): suppressed by HB_OPT_QUIET.
    void info(int number, const std::string &text, int64_t param1 = 0, int64_t param2 = 0);

    // Progress; true when the caller asked to cancel (the minor answer counts only with
    // HB_USO_MINORCANCEL / HB_ZSO_MINORCANCEL).
    bool major(const std::string &text, int percent);
    bool minor(const std::string &itemText, int percent);

    bool quiet() const;

    // Texts and progress items name `shown` wherever they would name `hidden` (a working copy
    // the caller never sees, such as a volume set's copy in the temporary folder).
    void showAs(const std::string &hidden, const std::string &shown);

private:
    std::string shown(std::string text) const;

    HbZipCommand *m_cmd;
    std::string m_hidden, m_shown;
};

// Appends the system's reason for errno to a text ("...: No such file or directory").
std::string withReason(const std::string &text, int sysErrno);

// The failure an exception stands for: HB_ZE_MEM for std::bad_alloc, HB_ZE_LOGIC with its text
// for anything else.
ZipError failureOf(std::exception_ptr exception) noexcept;
// For the C entries, which let no exception out: reports the exception as an error message and
// returns its code.
int reportException(Messenger &msg, std::exception_ptr exception) noexcept;

} // namespace hb::ziplib
