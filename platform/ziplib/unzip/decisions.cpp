// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ziplib/unzip/decisions.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace hb::ziplib {

std::vector<size_t> selectEntries(const HbZipCommand *cmd, const ArchiveDirectory &dir)
{
    std::vector<size_t> selected;
    // A null file spec counts as an empty one; the inner break adds each entry at most once,
    // however many items match it.
    const auto items = splitItemList(cmd->lpszFileSpec ? cmd->lpszFileSpec : "");
    const bool recurse = cmd->Options & HB_OPT_RECURSE;
    const auto &entries = dir.entries;
    for (size_t i = 0; i < entries.size(); ++i) {
        for (const auto &item : items) {
            if (itemSelects(item, entries[i].name, recurse)) {
                selected.push_back(i);
                break;
            }
        }
    }
    return selected;
}

Decisions::Decisions(HbZipCommand *cmd, Messenger &msg, FailureLog &failures,
                     const Archive &archive)
    : m_cmd(cmd), m_msg(msg), m_failures(failures), m_archive(archive)
{
    // A zero action or overwrite setting in the command means the defaults: extract all, never
    // overwrite.
    m_password = cmd->lpszEncryptCode ? cmd->lpszEncryptCode : "";
    m_action = cmd->action ? cmd->action : uint32_t(HB_ACTION_EXTRACT_ALL);
    m_overwrite = cmd->overwrite ? cmd->overwrite : uint32_t(HB_OVERWRITE_NEVER);
}

bool Decisions::place(const CentralEntry &e, const std::string &destinationShown, EntryPlace *out)
{
    bool isFolder = false;
    std::string reason;
    std::vector<std::string> parts = safeComponents(e.name, &isFolder, &reason);
    // safeComponents gives no parts for a name it refuses, with the reason in reason.
    if (parts.empty()) {
        m_failures.note(HB_ZE_FORM, "unsafe name refused (" + reason + "): " + e.name, 0, true);
        return false;
    }
    const uint32_t mode = e.unixMode();
    // The Unix file-type bits: 0040000 directory, 0100000 regular file, 0120000 symbolic link, and
    // 0 when no type is recorded; every other type is refused below.
    const uint32_t type = mode & 0170000;
    if (type == 0040000)
        isFolder = true;
    if (type != 0 && type != 0100000 && type != 0040000 && type != 0120000) {
        m_failures.note(HB_ZE_FORM, "special file not created: " + e.name, 0, true);
        return false;
    }
    // Without kept folders, folder entries are skipped without a message and only the last
    // component is kept, so a/b/c.txt is written as c.txt.
    if (!m_cmd->preserveFolders) {
        if (isFolder)
            return false;
        parts = {parts.back()};
    }
    if (m_cmd->dosifyNames) {
        std::string key;
        // key grows by each shortened component, so every name is shortened within its own parent
        // path.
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
    // A leading dot is not an extension: report.txt becomes report (2).txt, but .profile becomes
    // .profile (2).
    const std::string stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
    const std::string ext = (dot == std::string::npos || dot == 0) ? "" : name.substr(dot);
    for (int n = 2;; ++n) {
        std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
        struct stat st
        {
        };
        // A number is taken only when nothing of that name exists on disk and no write under way
        // uses it; a stat error other than ENOENT also skips the number.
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
        // A missing file is written for every action except update-existing.
        return m_action != HB_ACTION_UPDATE_EXISTING; // missing
    }
    if (S_ISDIR(st.st_mode)) {
        m_failures.note(HB_ZE_CREAT, "a folder of that name exists: " + shown, 0);
        return false;
    }
    *replaces = true;
    const int64_t fileTime = int64_t(st.st_mtim.tv_sec);
    // One second of slack: file time 100 and entry time 101 is not newer, 102 is.
    const bool entryNewer = e.mtime() > fileTime + 1; // DOS times have 2-second steps
    if (m_action != HB_ACTION_EXTRACT_ALL && !entryNewer)
        return false;
    // A link's own permission bits are not looked at.
    if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR) && !m_cmd->overwriteReadOnly) {
        m_msg.info(HB_MSG_ITEM, "read-only file kept: " + shown);
        return false;
    }
    if (m_overwrite == HB_OVERWRITE_ALWAYS || m_allAnswer == HB_ID_YESTOALL)
        return true;
    if (m_overwrite == HB_OVERWRITE_NEVER || m_allAnswer == HB_ID_NOTOALL)
        return false;
    // The entry's index comes from pointer difference, so e must be an element of this archive's
    // directory.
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
    // The renamed file is new, so it replaces nothing.
    case HB_ID_RENAME:
        *name = renamed(folder, *name, inFlight);
        *replaces = false;
        return true;
    // Any other answer skips only this entry; later entries are asked again.
    default:
        return false;
    }
}

bool Decisions::openEncrypted(size_t index, uint64_t limit, std::unique_ptr<Source> *decrypted)
{
    const CentralEntry &e = m_archive.directory().entries[index];
    uint64_t dataStart = 0;
    if (ZipError le =
            locateEntryData(m_archive.fd(), m_archive.directory(), e, limit, &dataStart)) {
        m_failures.note(le.code, le.text + ": " + e.name, le.sysErrno);
        return false;
    }
    // The last password that worked is tried first.
    std::string candidate = m_goodPassword.empty() ? m_password : m_goodPassword;
    // The first candidate and up to three typed passwords are tried: the loop gives up after the
    // fourth wrong one, at attempt 3.
    for (int attempt = 0;; ++attempt) {
        bool wrong = false;
        ZipError oe = openDecrypted(m_archive.fd(), e, dataStart, candidate, decrypted, &wrong);
        if (!oe) {
            m_goodPassword = candidate;
            return true;
        }
        // Failures other than a wrong password are not retried.
        if (!wrong) {
            m_failures.note(oe);
            return false;
        }
        if (m_noMorePrompts || attempt >= 3) {
            m_failures.note(HB_ZE_OPEN, "wrong password for " + e.name + "; not extracted", 0);
            return false;
        }
        std::string typed;
        const int answer = m_msg.send(HB_MSG_PASSWORD, HB_BOX_PASSWORD, int64_t(index), attempt,
                                      "Enter password for " + e.name, &typed);
        if (answer != HB_ID_OK) {
            // Declining stops all later prompts, so later entries with a wrong password fail
            // without asking.
            m_noMorePrompts = true;
            m_failures.note(HB_ZE_OPEN, "wrong password for " + e.name + "; not extracted", 0);
            return false;
        }
        candidate = typed;
    }
}

} // namespace hb::ziplib
