// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pkfactory/extractor/unpacker.h"

#include "platform/ziplib/include/hbziplib.h"

#include <cstring>

namespace hb::sfx {

namespace {

// Holds the state of one unpack call. It reaches the library's callback through the user pointer,
// and its pointers refer to unpack's locals, so it is valid only while hbunzip runs.
struct Session
{
    const UnpackRequest *request;
    Asker *asker;
    UnpackResult *result;
    int overwriteAll = 0; // HB_ID_YES or HB_ID_NO once "to All" was answered
    bool passwordAsked = false;
    std::string password; // empty: none given
};

// Replaces every occurrence of the path given to the library with the name shown to the user, then
// drops a leading library prefix.
std::string shown(const Session &s, std::string text)
{
    // The library names the package by the path it was given.
    for (size_t at; (at = text.find(s.request->zipPath)) != std::string::npos;)
        text.replace(at, s.request->zipPath.size(), s.request->shownPath);
    static const char brand[] = "ZIPCORE: ";
    if (text.compare(0, sizeof brand - 1, brand) == 0)
        text.erase(0, sizeof brand - 1);
    return text;
}

// Strips the question's fixed wording to recover the path. The decision is then taken from an
// earlier "to All" answer, else from unattended mode (No), else from the user, with the default
// button at index 2, which is No. A box that was not shown counts as No. Every No is recorded in
// kept.
int overwriteAnswer(Session &s, const std::string &question)
{
    // "Replace existing file <path>?"
    static const char lead[] = "Replace existing file ";
    std::string path = question;
    if (path.compare(0, sizeof lead - 1, lead) == 0)
        path.erase(0, sizeof lead - 1);
    if (!path.empty() && path.back() == '?')
        path.pop_back();
    int answer = s.overwriteAll;
    if (!answer && s.request->unattended)
        answer = HB_ID_NO;
    if (!answer) {
        Box box;
        box.text = "The file " + path + " exists already.\n\nReplace it?";
        box.icon = Icon::Question;
        box.buttons = {Button::Yes, Button::YesToAll, Button::No, Button::NoToAll};
        box.defaultIndex = 2;
        const Answer a = s.asker->ask(box);
        // Dismissing or failing to show the box must not replace files, so it is treated as No.
        const Button b = a.asked ? a.button : Button::No;
        answer = b == Button::Yes || b == Button::YesToAll ? HB_ID_YES : HB_ID_NO;
        if (b == Button::YesToAll || b == Button::NoToAll)
            s.overwriteAll = answer;
    }
    if (answer == HB_ID_NO)
        s.result->kept.push_back(path);
    return answer;
}

// The user is asked at most once per session. After Cancel, or in unattended mode, the password
// stays empty and every later request is answered with Cancel. The password plus its terminating
// NUL must fit the library's buffer: with textSize 32, at most 31 characters are passed.
int passwordAnswer(Session &s, int64_t entry, char *text, size_t textSize)
{
    // Asked once; entries the password does not open are skipped and reported.
    if (!s.passwordAsked && !s.request->unattended) {
        s.passwordAsked = true;
        Box box;
        box.text = "Some files of this package are encrypted.\n\nPassword:";
        box.icon = Icon::Question;
        box.buttons = {Button::Ok, Button::Cancel};
        box.textField = true;
        box.password = true;
        const Answer a = s.asker->ask(box);
        if (a.asked && a.button == Button::Ok)
            s.password = a.text;
    }
    if (s.password.empty() || s.password.size() + 1 > textSize)
        return HB_ID_CANCEL;
    std::memcpy(text, s.password.c_str(), s.password.size() + 1);
    return HB_ID_OK;
}

// The overwrite and password messages set their own answer. Every other message is answered OK,
// with errors and warnings recorded in shown form and each item counted.
int onMessage(void *user, int number, int, int64_t param1, int64_t, char *text, size_t textSize,
              char *, size_t, int *result)
{
    auto &s = *static_cast<Session *>(user);
    switch (number) {
    case HB_MSG_OVERWRITE:
        *result = overwriteAnswer(s, text ? text : "");
        return 1;
    case HB_MSG_PASSWORD:
        *result = passwordAnswer(s, param1, text, textSize);
        return 1;
    case HB_MSG_ERROR:
        s.result->failures.push_back(shown(s, text ? text : ""));
        break;
    case HB_MSG_WARNING:
        s.result->warnings.push_back(shown(s, text ? text : ""));
        break;
    case HB_MSG_ITEM:
        ++s.result->extracted;
        break;
    default:
        break;
    }
    *result = HB_ID_OK;
    return 1;
}

// The struct is zeroed first so that every field not set here or by the caller starts at zero.
HbZipCommand command(const std::string &zipPath)
{
    HbZipCommand cmd;
    std::memset(&cmd, 0, sizeof cmd);
    cmd.structSize = sizeof cmd;
    cmd.version = HB_ZIP_COMMAND_VERSION;
    cmd.lpszZipFile = zipPath.c_str();
    return cmd;
}

} // namespace

UnpackResult unpack(const UnpackRequest &request, Asker &asker)
{
    UnpackResult result;
    Session session{&request, &asker, &result};
    HbZipCommand cmd = command(request.zipPath);
    std::string items;
    // The item list is a series of entries, each a type byte, a name and a NUL, ended by one more
    // NUL. Example: chosen {"a","b"} gives [NAME]a\0[NAME]b\0\0. chosenOnly with no names leaves
    // only the final NUL.
    if (request.chosenOnly) {
        for (const std::string &name : request.chosen) {
            items += char(HB_ITEM_NAME);
            items += name;
            items += '\0';
        }
    } else {
        items += char(HB_ITEM_TREE);
        items += '\0';
    }
    items += '\0';
    // items and session stay alive until hbunzip returns, which is as long as the library may use
    // them.
    cmd.exactItems = items.data();
    cmd.action = HB_ACTION_EXTRACT_ALL;
    cmd.overwrite = HB_OVERWRITE_ASK;
    cmd.preserveFolders = 1;
    cmd.lpszDestination = request.target.c_str();
    cmd.onMessage = onMessage;
    cmd.user = &session;
    result.code = hbunzip(&cmd, HB_OP_EXTRACT);
    return result;
}

// Counts the entries, then steps through that many members and stops at the first failure. Names
// collected before a failure remain in the list, and the release call runs in every case.
bool entryNames(const std::string &zipPath, std::vector<std::string> *names)
{
    names->clear();
    HbZipCommand cmd = command(zipPath);
    cmd.Options = HB_OPT_QUIET;
    bool ok = hbunzip(&cmd, HB_OP_COUNT) == HB_ZE_OK;
    for (int64_t i = 0; ok && i < cmd.count; ++i) {
        ok = hbunzip(&cmd, HB_OP_NEXT_MEMBER) == HB_ZE_OK;
        if (ok)
            names->push_back(cmd.memberName);
    }
    hbunzip(&cmd, HB_OP_RELEASE);
    return ok;
}

} // namespace hb::sfx
