// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ziplib/common/messenger.h"

#include <cstring>
#include <new>
#include <vector>

namespace hb::ziplib {

namespace {

// The default answers are No for overwrite and yes/no boxes, Cancel for password and medium
// questions, and OK for every other box type.
int defaultAnswer(int boxType)
{
    switch (boxType) {
    case HB_BOX_OVERWRITE:
        return HB_ID_NO;
    case HB_BOX_PASSWORD:
    case HB_BOX_MEDIUM:
        return HB_ID_CANCEL;
    case HB_BOX_YESNO:
        return HB_ID_NO;
    default:
        return HB_ID_OK;
    }
}

} // namespace

std::string withReason(const std::string &text, int sysErrno)
{
    // An errno of 0 means there is no system reason, so the text is returned unchanged.
    if (sysErrno == 0)
        return text;
    return text + ": " + std::strerror(sysErrno);
}

// The inner handlers build texts, which allocate. If that allocation throws, the outer catch still
// returns HB_ZE_MEM, with an empty text.
ZipError failureOf(std::exception_ptr exception) noexcept
{
    try {
        try {
            std::rethrow_exception(exception);
        } catch (const std::bad_alloc &) {
            return {HB_ZE_MEM, 0, "out of memory"};
        } catch (const std::exception &e) {
            return {HB_ZE_LOGIC, 0, std::string("internal failure: ") + e.what()};
        } catch (...) {
            return {HB_ZE_LOGIC, 0, "internal failure"};
        }
    } catch (...) {
        // Even the text did not fit in memory.
        return {HB_ZE_MEM, 0, {}};
    }
}

int reportException(Messenger &msg, std::exception_ptr exception) noexcept
{
    const ZipError e = failureOf(exception);
    // The handler, or building the message, may throw. Swallowing that keeps the function
    // noexcept, and the code is still returned.
    try {
        msg.error(e.code, e.text);
    } catch (...) {
        // The code still reaches the caller.
    }
    return e.code;
}

void Messenger::showAs(const std::string &hidden, const std::string &shown)
{
    m_hidden = hidden;
    m_shown = shown;
}

// An empty hidden text means no replacement, because searching for "" would never advance. The
// search resumes after the inserted text, so a shown text that contains the hidden one is not
// replaced again. For example, hidden "/t/x" and shown "/t/x2" stop after one replacement.
std::string Messenger::shown(std::string text) const
{
    if (m_hidden.empty())
        return text;
    for (size_t at = text.find(m_hidden); at != std::string::npos;
         at = text.find(m_hidden, at + m_shown.size())) {
        text.replace(at, m_hidden.size(), m_shown);
    }
    return text;
}

bool Messenger::quiet() const
{
    // Either the option bit or the format bit makes the messenger quiet.
    return (m_cmd->Options & HB_OPT_QUIET) || (m_cmd->ZipFormats & HB_FMT_QUIET);
}

int Messenger::send(int number, int boxType, int64_t param1, int64_t param2,
                    const std::string &original, std::string *typed)
{
    const std::string text = shown(original);
    if (!m_cmd->onMessage)
        return defaultAnswer(boxType);
    // The buffer has at least 8192 bytes, so the handler can write a typed answer, such as a
    // password or a folder, that is longer than the message. The text is NUL-terminated.
    std::vector<char> textBuffer(std::max<size_t>(text.size() + 1, 8192));
    std::memcpy(textBuffer.data(), text.data(), text.size());
    textBuffer[text.size()] = 0;
    char title[256] = {};
    // The result is preset to the default, so a handler that reports the message handled without
    // setting result yields the default answer.
    int result = defaultAnswer(boxType);
    const int handled =
        m_cmd->onMessage(m_cmd->user, number, boxType, param1, param2, textBuffer.data(),
                         textBuffer.size(), title, sizeof title, &result);
    // When the handler returns 0, whatever it wrote to result is ignored.
    if (!handled)
        return defaultAnswer(boxType);
    if (typed) {
        // The last byte is forced to NUL in case the handler filled the buffer without a
        // terminator. *typed takes the text up to the first NUL.
        textBuffer.back() = 0;
        *typed = textBuffer.data();
    }
    return result;
}

void Messenger::error(int code, const std::string &text, int sysErrno)
{
    // param1 carries the error code and param2 the errno. Errors ignore quiet().
    send(HB_MSG_ERROR, HB_BOX_ERROR, code, sysErrno, "ZIPCORE: " + withReason(text, sysErrno));
}

void Messenger::warning(int code, const std::string &text, int sysErrno)
{
    send(HB_MSG_WARNING, HB_BOX_WARNING, code, sysErrno, "ZIPCORE: " + withReason(text, sysErrno));
}

void Messenger::warnings(const std::vector<std::string> &texts, const std::string &zipPath)
{
    // Each warning is sent with code HB_ZE_OK.
    for (const std::string &text : texts)
        warning(HB_ZE_OK, text + ": " + zipPath);
}

void Messenger::info(int number, const std::string &text, int64_t param1, int64_t param2)
{
    if (!quiet())
        send(number, HB_BOX_INFO, param1, param2, text);
}

bool Messenger::major(const std::string &text, int percent)
{
    if (!m_cmd->onMajor)
        return false;
    // Without a handler, progress never asks for a cancel. A nonzero answer from onMajor always
    // cancels.
    return m_cmd->onMajor(m_cmd->user, shown(text).c_str(), percent) != 0;
}

bool Messenger::minor(const std::string &itemText, int percent)
{
    if (!m_cmd->onMinor)
        return false;
    const int answer = m_cmd->onMinor(m_cmd->user, shown(itemText).c_str(), percent);
    // The minor handler is always called, but its nonzero answer counts only with one of the two
    // minor-cancel suboptions.
    const bool honoured = (m_cmd->wUnzipSubOptions & HB_USO_MINORCANCEL) ||
                          (m_cmd->wZipSubOptions & HB_ZSO_MINORCANCEL);
    return answer != 0 && honoured;
}

} // namespace hb::ziplib
