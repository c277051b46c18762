// SPDX-License-Identifier: GPL-3.0-or-later
// The entry of libhbzip32.so: add (4), add to an existing zip (3; repair, comment), bring up to
// date (1), delete (2).
//
// Every operation but growth writes a new file beside the zip and renames it over the zip only
// when it is complete, so a failure or a cancel leaves the zip as it was. Growth (the
// GrowExistingFlag) writes new entries where the old central directory began and a new
// directory after them; the old directory and end records are kept in memory and written back
// (and the file cut to its old size) when the operation fails or is cancelled.
#include "platform/ziplib/include/hbziplib.h"

#include "platform/ziplib/common/messenger.h"
#include "platform/ziplib/common/names.h"
#include "platform/ziplib/common/zipformat.h"
#include "platform/ziplib/zip/pipeline.h"
#include "platform/ziplib/zip/repair.h"
#include "platform/ziplib/zip/sources.h"
#include "platform/ziplib/zip/targetmedia.h"
#include "platform/ziplib/zip/zipwriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <new>
#include <set>

namespace hb::ziplib {

namespace {

std::string currentFolder()
{
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf))
        return buf;
    return "/";
}

mode_t currentUmask()
{
    if (FILE *f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned mask = 0;
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                std::fclose(f);
                return mode_t(mask);
            }
        }
        std::fclose(f);
    }
    return 022;
}

bool blankText(const char *s)
{
    if (!s)
        return true;
    for (; *s; ++s)
        if (*s != ' ' && *s != '\t' && *s != '\r' && *s != '\n' && *s != '"')
            return false;
    return true;
}

class FdCloser
{
public:
    explicit FdCloser(int fd = -1) : m_fd(fd) {}
    ~FdCloser()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// What one run changes: the existing entries it keeps, the files it adds, the comment.
struct Plan
{
    std::vector<size_t> keep; // indices into the existing directory, in order
    std::vector<SourceItem> add;
    std::string comment;
    std::vector<std::string> folders; // for DeleteOriginalFlag
};

class Operation
{
public:
    Operation(HbZipCommand *cmd, Messenger &msg) : m_cmd(cmd), m_msg(msg) {}

    int run(int op)
    {
        if (!m_cmd->lpszZipFile || !*m_cmd->lpszZipFile) {
            m_msg.error(HB_ZE_PARMS, "no zip file given");
            return HB_ZE_PARMS;
        }
        m_cwd = currentFolder();
        m_zipPath = absolutePath(m_cmd->lpszZipFile, m_cwd);
        if (op == HB_OP_DELETE && blankText(m_cmd->lpszItemList))
            return HB_ZE_NONE; // an empty item list: nothing to do, and no box
        if (int rc = openExisting(op != HB_OP_ADD))
            return rc;
        Plan plan;
        plan.comment = m_dir.comment;
        if (op == HB_OP_ADD_EXISTING && (m_cmd->Options & HB_OPT_ADD_COMMENT)) {
            const std::string comment = m_cmd->lpszComment ? m_cmd->lpszComment : "";
            if (comment.size() > 0xFFFF) {
                m_msg.error(HB_ZE_NOTE, "the comment is longer than 65,535 bytes");
                return HB_ZE_NOTE;
            }
            plan.comment = comment;
            m_commentChanged = true;
        }
        int rc = op == HB_OP_DELETE ? planDelete(plan) : planAdd(op, plan);
        if (rc)
            return rc;
        const bool grow = (m_cmd->Options & HB_OPT_GROW_EXISTING) && m_exists &&
                          op != HB_OP_DELETE && m_dir.fileSize > 0;
        std::vector<bool> written;
        rc = grow ? commitGrow(plan, &written) : commitRewrite(plan, &written);
        if (rc)
            return rc;
        if (m_cmd->Options & HB_OPT_DELETE_ORIGINAL)
            deleteOriginals(plan, written);
        return HB_ZE_OK;
    }

private:
    int openExisting(bool required)
    {
        const int fd = ::open(m_zipPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT && !required)
                return HB_ZE_OK;
            const int err = errno;
            const int code = err == ENOENT ? HB_ZE_NAME : HB_ZE_OPEN;
            m_msg.error(code, "cannot open the zip file " + m_zipPath, err);
            return code;
        }
        m_fd.reset(fd);
        struct stat st
        {
        };
        fstat(fd, &st);
        m_mode = st.st_mode & 07777;
        if (ZipError e = readArchiveDirectory(fd, &m_dir)) {
            m_msg.error(e.code, e.text + ": " + m_zipPath, e.sysErrno);
            return e.code;
        }
        if (ZipError e = readCentralExtras(fd, m_dir, &m_extras)) {
            m_msg.error(e.code, e.text + ": " + m_zipPath, e.sysErrno);
            return e.code;
        }
        m_exists = true;
        return HB_ZE_OK;
    }

    void warn(int code, const std::string &text, int err = 0) { m_msg.warning(code, text, err); }

    int planDelete(Plan &plan)
    {
        const std::vector<std::string> items = splitItemList(m_cmd->lpszItemList);
        size_t removed = 0;
        for (size_t i = 0; i < m_dir.entries.size(); ++i) {
            const std::string &name = m_dir.entries[i].name;
            const bool hit = std::any_of(items.begin(), items.end(), [&](const std::string &item) {
                return deleteItemMatches(item, name);
            });
            if (!hit) {
                plan.keep.push_back(i);
                continue;
            }
            ++removed;
            if (m_msg.minor("Deleting:" + name, 100))
                return HB_ZE_ABORT;
            m_msg.info(HB_MSG_ITEM, "deleting: " + name, int64_t(i));
        }
        if (removed == 0) {
            warn(HB_ZE_NONE, "no entry matches " + std::string(m_cmd->lpszItemList));
            return HB_ZE_NONE;
        }
        return HB_ZE_OK;
    }

    int planAdd(int op, Plan &plan)
    {
        const bool commentOnly = blankText(m_cmd->lpszItemList);
        if (commentOnly && !m_commentChanged) {
            m_msg.error(HB_ZE_NONE, "nothing to do: no items given");
            return HB_ZE_NONE;
        }
        if ((m_cmd->ZipFormats & HB_FMT_ENCRYPT) &&
            (!m_cmd->lpszEncryptCode || !*m_cmd->lpszEncryptCode)) {
            m_msg.error(HB_ZE_PARMS, "encryption asked for without a password");
            return HB_ZE_PARMS;
        }
        std::map<std::string, size_t> byName;
        for (size_t i = 0; i < m_dir.entries.size(); ++i)
            byName.emplace(m_dir.entries[i].name, i);
        std::set<size_t> replaced;
        if (!commentOnly) {
            SourceOptions o;
            o.recurse = m_cmd->Options & HB_OPT_RECURSE;
            o.noDirectoryNames = m_cmd->Options & HB_OPT_NO_DIRECTORY_NAMES;
            o.relativePaths = m_cmd->wZipSubOptions & HB_ZSO_RELATIVEPATH;
            o.mangleNames = m_cmd->wZipSubOptions & HB_ZSO_MANGLELONGNAMES;
            o.includeHidden = m_cmd->Options & HB_OPT_INCLUDE_SYS_HIDDEN;
            SourceList sources = collectSources(m_cmd->lpszItemList, o, m_cwd);
            for (const SourceWarning &w : sources.warnings) {
                warn(w.code, w.text, w.sysErrno);
            }
            plan.folders = std::move(sources.folders);
            for (SourceItem &item : sources.items) {
                if (item.path == m_zipPath)
                    continue; // the zip never goes into itself
                const auto hit = byName.find(item.name);
                if (op == HB_OP_UPDATE) {
                    // Only entries that exist and whose file is more than 2 seconds newer.
                    if (hit == byName.end() || item.kind == SourceItem::Kind::Folder)
                        continue;
                    if (item.mtime <= m_dir.entries[hit->second].mtime() + 2)
                        continue;
                }
                if (hit != byName.end())
                    replaced.insert(hit->second);
                plan.add.push_back(std::move(item));
            }
            if (plan.add.empty() && !m_commentChanged) {
                if (op == HB_OP_UPDATE) {
                    m_msg.info(HB_MSG_INFO, "nothing to bring up to date");
                    return HB_ZE_NONE;
                }
                m_msg.error(HB_ZE_NONE, "nothing to do: no files found");
                return HB_ZE_NONE;
            }
        }
        for (size_t i = 0; i < m_dir.entries.size(); ++i)
            if (!replaced.count(i))
                plan.keep.push_back(i);
        return HB_ZE_OK;
    }

    PipelineSettings settings() const
    {
        PipelineSettings s;
        s.compFactor = int(std::min<uint32_t>(m_cmd->CompFactor, 9));
        if ((m_cmd->ZipFormats & HB_FMT_DONT_COMPRESS_SUFFIXES) && m_cmd->lpszStoreSuffixes)
            s.storeSuffixes = m_cmd->lpszStoreSuffixes;
        s.skipUnreadable = m_cmd->wZipSubOptions & HB_ZSO_SKIPLOCKEDFILES;
        s.zipPath = m_zipPath;
        return s;
    }

    // Writes the entries of the plan after the kept ones; fills entries.
    int writeBody(const Plan &plan, ZipOutput &out, std::vector<OutEntry> &entries, bool copyKept,
                  std::vector<bool> *written)
    {
        // Copying the kept entries is the progress of a run with nothing to compress (a delete,
        // a comment); compression reports its own.
        uint64_t toCopy = 0, copied = 0;
        if (copyKept)
            for (size_t i : plan.keep)
                toCopy += m_dir.entries[i].compressedSize;
        for (size_t i : plan.keep) {
            const CentralEntry &ce = m_dir.entries[i];
            if (!copyKept) {
                entries.push_back(outEntryFor(ce, m_extras[i], m_dir.prefix + ce.localOffset));
                continue;
            }
            uint64_t start = 0, length = 0;
            if (ZipError e = entrySpan(m_fd.get(), m_dir, ce, &start, &length)) {
                m_msg.error(e.code, e.text + ": " + ce.name, e.sysErrno);
                return e.code;
            }
            entries.push_back(outEntryFor(ce, m_extras[i], out.position()));
            if (ZipError e = out.copyFrom(m_fd.get(), start, length)) {
                m_msg.error(e.code, e.text, e.sysErrno);
                return e.code;
            }
            copied += ce.compressedSize;
            if (plan.add.empty() && toCopy &&
                m_msg.major(m_zipPath, int(std::min<uint64_t>(99, copied * 100 / toCopy))))
                return HB_ZE_ABORT;
            if (m_cmd->onGate && !m_cmd->onGate(m_cmd->pauseGate))
                return HB_ZE_ABORT;
        }
        const PipelineSettings s = settings();
        std::string password;
        PipelineSettings sp = s;
        if (m_cmd->ZipFormats & HB_FMT_ENCRYPT) {
            password = m_cmd->lpszEncryptCode;
            sp.password = &password;
        }
        PipelineResult r = writeEntries(m_cmd, m_msg, sp, plan.add, out, entries);
        *written = std::move(r.written);
        if (r.error) {
            if (r.error.code != HB_ZE_ABORT)
                m_msg.error(r.error.code, r.error.text, r.error.sysErrno);
            return r.error.code;
        }
        if (ZipError e = writeCentralDirectory(out, entries, plan.comment)) {
            m_msg.error(e.code, e.text, e.sysErrno);
            return e.code;
        }
        return HB_ZE_OK;
    }

    int commitRewrite(const Plan &plan, std::vector<bool> *written)
    {
        const size_t slash = m_zipPath.rfind('/');
        const std::string folder = m_zipPath.substr(0, slash + 1);
        std::string temp = folder + ".hbzip-XXXXXX";
        const int tfd = mkostemp(temp.data(), O_CLOEXEC);
        if (tfd < 0) {
            const int err = errno;
            m_msg.error(HB_ZE_CREAT, "cannot create a file beside " + m_zipPath, err);
            return HB_ZE_CREAT;
        }
        FdCloser closer(tfd);
        auto discard = [&] { ::unlink(temp.c_str()); };
        ZipOutput out(tfd, 0);
        // A self-extractor keeps its program in front: everything before the first entry (or the
        // directory), whether its offsets were adjusted or not.
        uint64_t front = m_exists ? m_dir.centralOffset : 0;
        for (const CentralEntry &ce : m_dir.entries)
            front = std::min(front, m_dir.prefix + ce.localOffset);
        if (front > 0) {
            if (ZipError e = out.copyFrom(m_fd.get(), 0, front)) {
                discard();
                m_msg.error(e.code, e.text, e.sysErrno);
                return e.code;
            }
        }
        std::vector<OutEntry> entries;
        if (int rc = writeBody(plan, out, entries, true, written)) {
            discard();
            return rc;
        }
        if (plan.add.empty() && m_msg.major(m_zipPath, 100)) {
            discard();
            return HB_ZE_ABORT;
        }
        const mode_t mode = m_exists ? m_mode : mode_t(0666 & ~currentUmask());
        if (fchmod(tfd, mode) != 0 || fsync(tfd) != 0) {
            const int err = errno;
            discard();
            m_msg.error(HB_ZE_WRITE, "cannot write " + temp, err);
            return HB_ZE_WRITE;
        }
        if (::rename(temp.c_str(), m_zipPath.c_str()) != 0) {
            const int err = errno;
            discard();
            m_msg.error(HB_ZE_CREAT, "cannot replace " + m_zipPath, err);
            return HB_ZE_CREAT;
        }
        return HB_ZE_OK;
    }

    int commitGrow(const Plan &plan, std::vector<bool> *written)
    {
        const int fd = ::open(m_zipPath.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            m_msg.error(HB_ZE_OPEN, "cannot open the zip file for writing " + m_zipPath, err);
            return HB_ZE_OPEN;
        }
        FdCloser closer(fd);
        // The old directory and end records, to be written back on failure.
        const uint64_t tailStart = m_dir.centralOffset;
        std::string tail(m_dir.fileSize - tailStart, '\0');
        if (!tail.empty() && !readFully(fd, tailStart, tail.data(), tail.size())) {
            const int err = errno;
            m_msg.error(HB_ZE_READ, "cannot read the zip file", err);
            return HB_ZE_READ;
        }
        ZipOutput out(fd, tailStart);
        std::vector<OutEntry> entries;
        int rc = writeBody(plan, out, entries, false, written);
        if (rc == HB_ZE_OK) {
            if (ftruncate(fd, off_t(out.position())) != 0 || fsync(fd) != 0) {
                const int err = errno;
                m_msg.error(HB_ZE_WRITE, "cannot write the zip file", err);
                rc = HB_ZE_WRITE;
            }
        }
        if (rc != HB_ZE_OK) {
            // Restore the old end of the file.
            ZipOutput restore(fd, tailStart);
            ZipError e = restore.write(tail.data(), tail.size());
            if (!e)
                e = restore.flush();
            if (!e && ftruncate(fd, off_t(m_dir.fileSize)) != 0)
                e = {HB_ZE_WRITE, errno, "cannot cut the zip file"};
            if (e)
                m_msg.error(e.code, "the zip file could not be restored: " + e.text, e.sysErrno);
            fsync(fd);
        }
        return rc;
    }

    void deleteOriginals(const Plan &plan, const std::vector<bool> &written)
    {
        for (size_t i = 0; i < plan.add.size() && i < written.size(); ++i) {
            const SourceItem &item = plan.add[i];
            if (!written[i] || item.kind == SourceItem::Kind::Folder)
                continue;
            if (::unlink(item.path.c_str()) != 0)
                warn(HB_ZE_OPEN, "cannot delete " + item.path, errno);
        }
        // Folders the walk entered, deepest first; only those now empty go.
        for (auto it = plan.folders.rbegin(); it != plan.folders.rend(); ++it)
            ::rmdir(it->c_str());
    }

    HbZipCommand *m_cmd;
    Messenger &m_msg;
    std::string m_cwd;
    std::string m_zipPath;
    FdCloser m_fd;
    bool m_exists = false;
    mode_t m_mode = 0644;
    ArchiveDirectory m_dir;
    std::vector<CentralExtras> m_extras;
    bool m_commentChanged = false;
};

} // namespace

} // namespace hb::ziplib

extern "C" __attribute__((visibility("default"))) int hbzip(HbZipCommand *cmd, int operation)
{
    using namespace hb::ziplib;
    if (!cmd || cmd->structSize != sizeof(HbZipCommand) || cmd->version != HB_ZIP_COMMAND_VERSION)
        return HB_ZE_PARMS;
    Messenger msg(cmd);
    try {
        if (operation != HB_OP_ADD && operation != HB_OP_ADD_EXISTING &&
            operation != HB_OP_UPDATE && operation != HB_OP_DELETE)
            return HB_ZE_PARMS;
        // A spanning request writes one ordinary zip unless the target is on a removable medium
        // (targetmedia.h).
        if (const ZipError e = checkSpanningTarget(*cmd)) {
            msg.error(e.code, e.text, e.sysErrno);
            return e.code;
        }
        if (operation == HB_OP_ADD_EXISTING && (cmd->Options & (HB_OPT_FIX | HB_OPT_FIX_HARDER)))
            return repairArchive(cmd, msg);
        Operation op(cmd, msg);
        return op.run(operation);
    } catch (...) {
        return reportException(msg, std::current_exception());
    }
}
