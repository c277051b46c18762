// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ziplib/unzip/decisions.h"

#include "platform/ziplib/common/selection.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace hb::ziplib {

bool selectEntries(const HbZipCommand *cmd, const ArchiveDirectory &dir, EntryChoice *out,
                   std::string *why)
{
    std::vector<ExactItem> exact;
    if (!readExactItems(cmd->exactItems, &exact, why))
        return false;
    EntrySelection selection =
        cmd->exactItems
            ? EntrySelection(exact)
            : EntrySelection(cmd->lpszFileSpec ? cmd->lpszFileSpec : "",
                             EntrySelection::QuotedRules::Reading, cmd->Options & HB_OPT_RECURSE);
    out->selected = selection.select(dir.entries);
    out->misses = selection.misses(!dir.entries.empty());
    return true;
}

Decisions::Decisions(HbZipCommand *cmd, Messenger &msg, FailureLog &failures,
                     const Archive &archive)
    : m_cmd(cmd), m_msg(msg), m_failures(failures), m_archive(archive)
{
    m_action = cmd->action ? cmd->action : uint32_t(HB_ACTION_EXTRACT_ALL);
    m_overwrite = cmd->overwrite ? cmd->overwrite : uint32_t(HB_OVERWRITE_NEVER);
}

bool Decisions::place(const CentralEntry &e, const std::string &destinationShown, EntryPlace *out)
{
    bool isFolder = false;
    std::string reason;
    std::vector<std::string> parts = safeComponents(e.name, &isFolder, &reason);
    if (parts.empty()) {
        m_failures.note(HB_ZE_FORM, "unsafe name refused (" + reason + "): " + e.name, 0, true);
        return false;
    }
    const uint32_t mode = e.unixMode();
    const uint32_t type = mode & 0170000;
    if (type == 0040000)
        isFolder = true;
    if (type != 0 && type != 0100000 && type != 0040000 && type != 0120000) {
        m_failures.note(HB_ZE_FORM, "special file not created: " + e.name, 0, true);
        return false;
    }
    if (!m_cmd->preserveFolders) {
        if (isFolder)
            return false;
        parts = {parts.back()};
    }
    if (m_cmd->dosifyNames) {
        std::string key;
        for (auto &p : parts) {
            p = m_dos.shortName(key, p);
            key += p + "/";
        }
    }
    std::string shown = destinationShown;
    for (size_t i = 0; i < parts.size(); ++i)
        shown += parts[i] + (i + 1 < parts.size() || isFolder ? "/" : "");
    out->parts = std::move(parts);
    out->isFolder = isFolder;
    out->isLink = type == 0120000;
    out->unixMode = mode;
    out->shown = std::move(shown);
    return true;
}

std::string Decisions::renamed(const FolderRef &folder, const std::string &name,
                               const std::set<std::string> &inFlight)
{
    const size_t dot = name.rfind('.');
    const std::string stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
    const std::string ext = (dot == std::string::npos || dot == 0) ? "" : name.substr(dot);
    for (int n = 2;; ++n) {
        std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
        struct stat st
        {
        };
        if (fstatat(folder->fd, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
            errno == ENOENT && !inFlight.count(folder->key + candidate))
            return candidate;
    }
}

bool Decisions::decide(const CentralEntry &e, const FolderRef &folder, std::string *name,
                       const std::string &shown, bool *replaces,
                       const std::set<std::string> &inFlight)
{
    struct stat st
    {
    };
    if (fstatat(folder->fd, name->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            m_failures.note(HB_ZE_CREAT, "cannot create " + shown, errno);
            return false;
        }
        return m_action != HB_ACTION_UPDATE_EXISTING; // missing
    }
    if (S_ISDIR(st.st_mode)) {
        m_failures.note(HB_ZE_CREAT, "a folder of that name exists: " + shown, 0);
        return false;
    }
    *replaces = true;
    const int64_t fileTime = int64_t(st.st_mtim.tv_sec);
    const bool entryNewer = e.mtime() > fileTime + 1; // DOS times have 2-second steps
    if (m_action != HB_ACTION_EXTRACT_ALL && !entryNewer)
        return false;
    if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR) && !m_cmd->overwriteReadOnly) {
        m_msg.warning(0, "read-only file kept, not replaced: " + shown);
        return false;
    }
    if (m_overwrite == HB_OVERWRITE_ALWAYS || m_allAnswer == HB_ID_YESTOALL)
        return true;
    if (m_overwrite == HB_OVERWRITE_NEVER || m_allAnswer == HB_ID_NOTOALL)
        return false;
    const int answer = m_msg.send(HB_MSG_OVERWRITE, HB_BOX_OVERWRITE,
                                  int64_t(&e - m_archive.directory().entries.data()), 0,
                                  "Replace existing file " + shown + "?");
    switch (answer) {
    case HB_ID_YESTOALL:
        m_allAnswer = HB_ID_YESTOALL;
        return true;
    case HB_ID_YES:
        return true;
    case HB_ID_NOTOALL:
        m_allAnswer = HB_ID_NOTOALL;
        return false;
    case HB_ID_RENAME:
        *name = renamed(folder, *name, inFlight);
        *replaces = false;
        return true;
    default:
        return false;
    }
}

} // namespace hb::ziplib
