// SPDX-License-Identifier: GPL-3.0-or-later
// The entry of libhbzip32.so: add (4), add to an existing zip (3; repair, comment), bring up to
// date (1), delete (2).
//
// Every operation holds the zip's exclusive lock from its first read to its last write (a zip that
// does not exist yet has nothing to lock: it is published only where no file appeared meanwhile,
// and otherwise the new entries go into the zip that appeared, under its lock). A zip without the
// owner's write bit is read-only and refused by every operation.
//
// Every operation but growth writes a new file in the zip's folder (newzipfile.h) and puts it in
// the zip's place only when it is complete, so a failure or a cancel leaves the zip as it was.
// Growth (the GrowExistingFlag) writes new entries where the old central directory began and a new
// directory after them; the old directory and end records are kept in memory and written back
// (and the file cut to its old size) when the operation fails or is cancelled, and in a journal
// (growjournal.h) that the next operation on the zip applies when the writer died half way.
// A change of the comment alone is written the same way: only the directory and its end records
// are written again, in place, so it costs the directory's size whatever the entries weigh.
#include "platform/core/umask.h"
#include "platform/ziplib/include/hbziplib.h"

#include "platform/core/uniquefd.h"
#include "platform/ziplib/common/growjournal.h"
#include "platform/ziplib/common/messenger.h"
#include "platform/ziplib/common/names.h"
#include "platform/ziplib/common/selection.h"
#include "platform/ziplib/common/ziplock.h"
#include "platform/ziplib/common/zipformat.h"
#include "platform/ziplib/zip/newzipfile.h"
#include "platform/ziplib/zip/pipeline.h"
#include "platform/ziplib/zip/repair.h"
#include "platform/ziplib/zip/sources.h"
#include "platform/ziplib/zip/spanwriter.h"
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
#include <memory>
#include <new>
#include <set>
#include <unordered_map>

namespace hb::ziplib {

namespace {

std::string currentFolder()
{
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf))
        return buf;
    return "/";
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

// What one run changes: the existing entries it keeps, the files it adds, the comment.
struct Plan
{
    std::vector<size_t> keep; // indices into the existing directory, in order
    std::vector<SourceItem> add;
    std::string comment;
    std::vector<std::string> folders; // for DeleteOriginalFlag
    // Entries already written to another file (carriedFd), copied as they are after the kept ones.
    struct Carried
    {
        OutEntry entry;
        uint64_t start = 0, length = 0;
    };
    std::vector<Carried> carried;
    int carriedFd = -1;
};

// What commitGrow() answers when growth cannot be made safe here (its journal cannot be kept).
constexpr int kGrowthUnavailable = -1;

// How often a new zip is tried again when a zip keeps appearing at its path and vanishing again.
constexpr int kPublishAttempts = 16;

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
        if (op == HB_OP_DELETE &&
            (m_cmd->exactItems ? !*m_cmd->exactItems : blankText(m_cmd->lpszItemList)))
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
        m_growAllowed = op != HB_OP_DELETE;
        std::vector<bool> written;
        rc = m_exists ? commitExisting(plan, &written) : commitNew(plan, &written);
        if (rc)
            return rc;
        m_lock.release();
        if (m_cmd->Options & HB_OPT_DELETE_ORIGINAL)
            deleteOriginals(plan, written);
        m_plan = std::move(plan);
        m_written = std::move(written);
        return HB_ZE_OK;
    }

    // Deletes the originals of the last run (for a volume set, once it is complete).
    void deleteOriginals() { deleteOriginals(m_plan, m_written); }

private:
    // Locks the zip and reads its directory; a missing zip is an error only when required.
    int openExisting(bool required)
    {
        m_exists = false;
        m_dir = ArchiveDirectory();
        m_extras.clear();
        int openErrno = 0;
        const int rc = m_lock.acquire(m_cmd, m_msg, m_zipPath, true, &openErrno);
        if (rc == HB_ZE_OPEN) {
            if (openErrno == ENOENT && !required)
                return HB_ZE_OK;
            const int code = openErrno == ENOENT ? HB_ZE_NAME : HB_ZE_OPEN;
            m_msg.error(code, "cannot open the zip file " + m_zipPath, openErrno);
            return code;
        }
        if (rc)
            return rc;
        const int fd = m_lock.fd();
        struct stat st
        {
        };
        if (fstat(fd, &st) != 0) {
            const int err = errno;
            m_msg.error(HB_ZE_OPEN, "cannot open the zip file " + m_zipPath, err);
            return HB_ZE_OPEN;
        }
        m_mode = st.st_mode & 07777;
        // The read-only attribute is the missing owner write bit: refused for root as well.
        if (!(st.st_mode & S_IWUSR)) {
            m_msg.error(HB_ZE_CREAT, "the zip file " + m_zipPath + " is read-only");
            return HB_ZE_CREAT;
        }
        removeLeftovers(m_zipPath);
        if (ZipError e = readArchiveDirectory(fd, &m_dir)) {
            m_msg.error(e.code, e.text + ": " + m_zipPath, e.sysErrno);
            return e.code;
        }
        m_msg.warnings(m_dir.warnings, m_zipPath);
        if (ZipError e = readCentralExtras(fd, m_dir, &m_extras)) {
            m_msg.error(e.code, e.text + ": " + m_zipPath, e.sysErrno);
            return e.code;
        }
        m_exists = true;
        return HB_ZE_OK;
    }

    void warn(int code, const std::string &text, int err = 0) { m_msg.warning(code, text, err); }

    // The exact items of the record, read once; false (with the error sent) when they are not
    // readable.
    bool readItems()
    {
        std::string why;
        if (!readExactItems(m_cmd->exactItems, &m_exact, &why)) {
            m_msg.error(HB_ZE_PARMS, why);
            return false;
        }
        return true;
    }

    int planDelete(Plan &plan)
    {
        if (!readItems())
            return HB_ZE_PARMS;
        EntrySelection selection =
            m_cmd->exactItems ? EntrySelection(m_exact)
                              : EntrySelection(m_cmd->lpszItemList ? m_cmd->lpszItemList : "",
                                               EntrySelection::QuotedRules::Deleting, false);
        const std::vector<size_t> removed = selection.select(m_dir.entries);
        size_t next = 0;
        for (size_t i = 0; i < m_dir.entries.size(); ++i) {
            if (next == removed.size() || removed[next] != i) {
                plan.keep.push_back(i);
                continue;
            }
            ++next;
            const CentralEntry &entry = m_dir.entries[i];
            if (m_msg.minor("Deleting:" + entry.name, 100))
                return HB_ZE_ABORT;
            m_msg.info(HB_MSG_ITEM, "deleting: " + entry.name, int64_t(i));
        }
        for (const std::string &miss : selection.misses(true))
            warn(HB_ZE_NONE, miss);
        return removed.empty() ? HB_ZE_NONE : HB_ZE_OK;
    }

    int planAdd(int op, Plan &plan)
    {
        if (!readItems())
            return HB_ZE_PARMS;
        const bool commentOnly =
            m_cmd->exactItems ? m_exact.empty() : blankText(m_cmd->lpszItemList);
        if (commentOnly && !m_commentChanged) {
            m_msg.error(HB_ZE_NONE, "nothing to do: no items given");
            return HB_ZE_NONE;
        }
        m_commentOnly = commentOnly;
        if ((m_cmd->ZipFormats & HB_FMT_ENCRYPT) &&
            (!m_cmd->lpszEncryptCode || !*m_cmd->lpszEncryptCode)) {
            m_msg.error(HB_ZE_PARMS, "encryption asked for without a password");
            return HB_ZE_PARMS;
        }
        // An existing entry is found by the name it is shown under and, when that is not its
        // stored name (bytes that are not UTF-8, shown in CP437), by its stored bytes, which are
        // what a file of that name gets.
        std::unordered_map<std::string, size_t> byName;
        for (size_t i = 0; i < m_dir.entries.size(); ++i)
            byName.emplace(m_dir.entries[i].name, i);
        for (size_t i = 0; i < m_dir.entries.size(); ++i)
            if (m_dir.entries[i].rawName != m_dir.entries[i].name)
                byName.emplace(m_dir.entries[i].rawName, i);
        std::set<size_t> replaced;
        if (!commentOnly) {
            SourceOptions o;
            o.recurse = m_cmd->Options & HB_OPT_RECURSE;
            o.noDirectoryNames = m_cmd->Options & HB_OPT_NO_DIRECTORY_NAMES;
            o.relativePaths = m_cmd->wZipSubOptions & HB_ZSO_RELATIVEPATH;
            o.mangleNames = m_cmd->wZipSubOptions & HB_ZSO_MANGLELONGNAMES;
            o.includeHidden = m_cmd->Options & HB_OPT_INCLUDE_SYS_HIDDEN;
            SourceList sources = m_cmd->exactItems ? collectSources(m_exact, o, m_cwd)
                                                   : collectSources(m_cmd->lpszItemList, o, m_cwd);
            for (const SourceWarning &w : sources.warnings) {
                warn(w.code, w.text, w.sysErrno);
            }
            plan.folders = std::move(sources.folders);
            plan.add.reserve(sources.items.size());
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
            if (ZipError e = entrySpan(m_lock.fd(), m_dir, ce, &start, &length)) {
                m_msg.error(e.code, e.text + ": " + ce.name, e.sysErrno);
                return e.code;
            }
            entries.push_back(outEntryFor(ce, m_extras[i], out.position()));
            if (ZipError e = out.copyFrom(m_lock.fd(), start, length)) {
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
        for (const Plan::Carried &c : plan.carried) {
            entries.push_back(c.entry);
            entries.back().localOffset = out.position();
            if (ZipError e = out.copyFrom(plan.carriedFd, c.start, c.length)) {
                m_msg.error(e.code, e.text, e.sysErrno);
                return e.code;
            }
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

    // The zip exists and is locked: grown in place when asked for and possible, else rewritten.
    int commitExisting(const Plan &plan, std::vector<bool> *written)
    {
        // A new comment alone changes nothing before the directory: written in place, with the
        // journal that growth keeps, whatever GrowExistingFlag says.
        const bool inPlace =
            m_commentOnly || (m_growAllowed && (m_cmd->Options & HB_OPT_GROW_EXISTING));
        if (inPlace && m_dir.fileSize > 0) {
            const int rc = commitGrow(plan, written);
            if (rc != kGrowthUnavailable)
                return rc;
        }
        NewZipFile file;
        if (int rc = build(plan, file, written))
            return rc;
        if (plan.add.empty() && m_msg.major(m_zipPath, 100))
            return HB_ZE_ABORT;
        if (ZipError e = file.replace(m_mode)) {
            m_msg.error(e.code, e.text, e.sysErrno);
            return e.code;
        }
        return HB_ZE_OK;
    }

    // No zip was there: the new one is published unless a zip appeared at the path meanwhile, and
    // then its entries go into that zip, under that zip's lock.
    int commitNew(const Plan &plan, std::vector<bool> *written)
    {
        NewZipFile file;
        if (int rc = build(plan, file, written))
            return rc;
        if (plan.add.empty() && m_msg.major(m_zipPath, 100))
            return HB_ZE_ABORT;
        const mode_t mode = mode_t(0666 & ~core::currentUmask());
        for (int attempt = 0; attempt < kPublishAttempts; ++attempt) {
            bool appeared = false;
            if (ZipError e = file.publishNew(mode, &appeared)) {
                m_msg.error(e.code, e.text, e.sysErrno);
                return e.code;
            }
            if (!appeared)
                return HB_ZE_OK;
            if (int rc = openExisting(false))
                return rc;
            if (!m_exists)
                continue; // gone again: publish once more
            Plan merged;
            if (int rc = carryInto(file.fd(), &merged))
                return rc;
            std::vector<bool> unused;
            return commitExisting(merged, &unused);
        }
        m_msg.error(HB_ZE_CREAT, "cannot create " + m_zipPath +
                                     ": a file keeps appearing there and vanishing again");
        return HB_ZE_CREAT;
    }

    // Writes the whole new zip into a new file: what stands in front of the existing archive (a
    // self-extractor's program, whether its offsets were adjusted or not), the kept entries, the
    // new ones and the directory.
    int build(const Plan &plan, NewZipFile &file, std::vector<bool> *written)
    {
        if (ZipError e = file.create(m_zipPath)) {
            m_msg.error(e.code, e.text, e.sysErrno);
            return e.code;
        }
        ZipOutput out(file.fd(), 0);
        uint64_t front = m_exists ? m_dir.centralOffset : 0;
        for (const CentralEntry &ce : m_dir.entries)
            front = std::min(front, m_dir.prefix + ce.localOffset);
        if (front > 0) {
            if (ZipError e = out.copyFrom(m_lock.fd(), 0, front)) {
                m_msg.error(e.code, e.text, e.sysErrno);
                return e.code;
            }
        }
        std::vector<OutEntry> entries;
        return writeBody(plan, out, entries, true, written);
    }

    // The plan that puts the entries of the zip built in builtFd into the existing zip: they
    // replace the existing entries of their names; the existing comment stays.
    int carryInto(int builtFd, Plan *merged)
    {
        ArchiveDirectory built;
        std::vector<CentralExtras> extras;
        ZipError e = readArchiveDirectory(builtFd, &built);
        if (!e)
            e = readCentralExtras(builtFd, built, &extras);
        std::set<std::string> names;
        for (size_t i = 0; !e && i < built.entries.size(); ++i) {
            Plan::Carried c;
            e = entrySpan(builtFd, built, built.entries[i], &c.start, &c.length);
            c.entry = outEntryFor(built.entries[i], extras[i], 0);
            merged->carried.push_back(std::move(c));
            names.insert(built.entries[i].name);
        }
        if (e) {
            m_msg.error(e.code, e.text, e.sysErrno);
            return e.code;
        }
        merged->carriedFd = builtFd;
        merged->comment = m_dir.comment;
        for (size_t i = 0; i < m_dir.entries.size(); ++i)
            if (!names.count(m_dir.entries[i].name))
                merged->keep.push_back(i);
        return HB_ZE_OK;
    }

    // Growth in place; kGrowthUnavailable when its journal cannot be kept (the caller rewrites).
    int commitGrow(const Plan &plan, std::vector<bool> *written)
    {
        core::UniqueFd fd(::open(m_zipPath.c_str(), O_RDWR | O_CLOEXEC));
        struct stat st
        {
        };
        if (!fd || fstat(fd.get(), &st) != 0) {
            const int err = errno;
            m_msg.error(HB_ZE_OPEN, "cannot open the zip file for writing " + m_zipPath, err);
            return HB_ZE_OPEN;
        }
        if (st.st_dev != m_lock.file().st_dev || st.st_ino != m_lock.file().st_ino) {
            m_msg.error(HB_ZE_OPEN, "the zip file " + m_zipPath + " was replaced while locked");
            return HB_ZE_OPEN;
        }
        // The old directory and end records, to be written back on failure.
        const uint64_t tailStart = m_dir.centralOffset;
        std::string tail(m_dir.fileSize - tailStart, '\0');
        if (!tail.empty() && !readFully(fd.get(), tailStart, tail.data(), tail.size())) {
            const int err = errno;
            m_msg.error(HB_ZE_READ, "cannot read the zip file", err);
            return HB_ZE_READ;
        }
        GrowthJournal journal;
        if (journal.write(fd.get(), m_zipPath, tailStart, tail))
            return kGrowthUnavailable;
        ZipOutput out(fd.get(), tailStart);
        std::vector<OutEntry> entries;
        int rc = writeBody(plan, out, entries, false, written);
        // A comment-only run reports once, with its new end written and not yet committed.
        if (rc == HB_ZE_OK && plan.add.empty() && m_msg.major(m_zipPath, 100))
            rc = HB_ZE_ABORT;
        if (rc == HB_ZE_OK) {
            if (ftruncate(fd.get(), off_t(out.position())) != 0 || fsync(fd.get()) != 0) {
                const int err = errno;
                m_msg.error(HB_ZE_WRITE, "cannot write the zip file", err);
                rc = HB_ZE_WRITE;
            } else if (ZipError e = journal.remove()) {
                m_msg.error(e.code, e.text, e.sysErrno);
                rc = e.code;
            }
        }
        if (rc != HB_ZE_OK) {
            // Restore the old end of the file; the journal goes only when that is on disk.
            ZipOutput restore(fd.get(), tailStart);
            ZipError e = restore.write(tail.data(), tail.size());
            if (!e)
                e = restore.flush();
            if (!e && ftruncate(fd.get(), off_t(m_dir.fileSize)) != 0)
                e = {HB_ZE_WRITE, errno, "cannot cut the zip file"};
            if (!e && fsync(fd.get()) != 0)
                e = {HB_ZE_WRITE, errno, "cannot write the zip file"};
            if (e)
                m_msg.error(e.code, "the zip file could not be restored: " + e.text, e.sysErrno);
            else
                journal.remove();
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
    ZipLock m_lock;
    bool m_exists = false;
    bool m_growAllowed = false;
    mode_t m_mode = 0644;
    ArchiveDirectory m_dir;
    std::vector<CentralExtras> m_extras;
    bool m_commentChanged = false;
    bool m_commentOnly = false; // nothing but the comment changes
    std::vector<ExactItem> m_exact;
    Plan m_plan; // of the last run that succeeded
    std::vector<bool> m_written;
};

// The operation on a volume set's working copy.
class SetOperation : public SetContent
{
public:
    explicit SetOperation(int operation) : m_operation(operation) {}
    int build(HbZipCommand *copy, Messenger &msg) override
    {
        m_op = std::make_unique<Operation>(copy, msg);
        return m_op->run(m_operation);
    }
    void deleteOriginals() override { m_op->deleteOriginals(); }

private:
    int m_operation;
    std::unique_ptr<Operation> m_op;
};

// A repair or a change of a zip that is a part of a volume set: refused, a set is never changed.
bool refuseSetPart(HbZipCommand *cmd, Messenger &msg)
{
    core::UniqueFd fd(::open(cmd->lpszZipFile, O_RDONLY | O_CLOEXEC));
    ArchiveDirectory dir;
    if (!fd || readArchiveDirectory(fd.get(), &dir).code != HB_ZE_MVUSE)
        return false;
    msg.error(HB_ZE_MVUSE, std::string("the zip file ") + cmd->lpszZipFile +
                               " is a part of a volume set, and a volume set is never changed");
    return true;
}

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
        const bool repair =
            operation == HB_OP_ADD_EXISTING && (cmd->Options & (HB_OPT_FIX | HB_OPT_FIX_HARDER));
        if (repair && cmd->lpszZipFile && refuseSetPart(cmd, msg))
            return HB_ZE_MVUSE;
        // A spanning request writes one ordinary zip unless the target is on a removable medium
        // (targetmedia.h); a repair is never spanned.
        const SpanningTarget target = spanningTarget(*cmd);
        if (target.error) {
            msg.error(target.error.code, target.error.text, target.error.sysErrno);
            return target.error.code;
        }
        if (target.volumes && !repair) {
            SetOperation content(operation);
            return writeVolumeSet(cmd, msg, target.zipPath, target.medium, content);
        }
        if (repair)
            return repairArchive(cmd, msg);
        Operation op(cmd, msg);
        return op.run(operation);
    } catch (...) {
        return reportException(msg, std::current_exception());
    }
}
