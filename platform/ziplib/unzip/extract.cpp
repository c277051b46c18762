// SPDX-License-Identifier: GPL-3.0-or-later
// Extraction and testing: the run that ties the pieces together.
//
// The calling thread walks the selected entries in directory order and makes every decision that
// may ask the user (overwrite: decisions.h; password: passwords.h), then hands each file to a
// small pool of helper threads that read, decode, check and write it (worker.h, decoding.h,
// destination.h). Folders and links are made by the calling thread itself, in directory order, so
// every later entry meets them on disk. Callbacks and messages run only on the calling thread,
// which waits for the helpers' progress and results. Helpers pass the pause gate every 64 KiB.
//
// Files never leave the destination: names are checked before use (names.h), links before they
// are made (linkcheck.h), and the destination tree is written as destination.h says. A failed,
// cancelled or damaged entry leaves nothing behind.
//
// Memory: each helper holds at most two whole-entry buffers of 8 MiB (entries up to that size
// decode in one libdeflate call) or, for larger entries, the streaming buffers of its decoder
// (under 4 MiB: bzip2 is the largest). LZMA, xz and Zstandard dictionaries of larger entries, and
// the two buffers of a larger deflate entry decoded in one call (only while there is room), come
// out of one shared budget of 160 MiB. With H helpers (at most 8) the bound is
// H x 20 MiB + 160 MiB, plus the directory (about 150 bytes and twice the name per entry).
#include "platform/core/umask.h"
#include "platform/ziplib/unzip/extract.h"

#include "platform/ziplib/common/messenger.h"
#include "platform/ziplib/unzip/archive.h"
#include "platform/ziplib/unzip/decisions.h"
#include "platform/ziplib/unzip/destination.h"
#include "platform/ziplib/unzip/passwords.h"
#include "platform/ziplib/unzip/task.h"
#include "platform/ziplib/unzip/worker.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <new>
#include <set>
#include <unordered_map>
#include <vector>

namespace hb::ziplib {

namespace {

// Stored data from which an entry is handed to the helpers ahead of those queued.
constexpr uint64_t kLargeEntry = 1u << 20;
// The last selected entries among which large deflate entries are inflated ahead.
constexpr size_t kAheadWindow = 256;

std::unique_ptr<Task> asTask(std::unique_ptr<PoolJob> job)
{
    return std::unique_ptr<Task>(static_cast<Task *>(job.release()));
}

// Everything one run of operation 8 needs on the calling thread.
class Run
{
public:
    explicit Run(HbZipCommand *cmd)
        : m_cmd(cmd), m_msg(cmd), m_failures(m_msg), m_decisions(cmd, m_msg, m_failures, m_archive),
          m_passwords(cmd, m_msg, m_failures, m_archive)
    {
    }

    int exec()
    {
        if (!m_cmd->lpszZipFile || !*m_cmd->lpszZipFile) {
            m_msg.error(HB_ZE_PARMS, "no zip file given");
            return HB_ZE_PARMS;
        }
        m_test = m_cmd->Options & HB_OPT_TEST;
        if (ZipError e = m_archive.open(m_cmd->lpszZipFile, &m_msg)) {
            m_msg.error(e.code, e.text, e.sysErrno);
            return e.code;
        }
        m_msg.warnings(m_archive.directory().warnings, m_archive.path());
        if (!m_decisions.validSettings()) {
            m_msg.error(HB_ZE_PARMS, "unknown action or overwrite setting");
            return HB_ZE_PARMS;
        }
        EntryChoice choice;
        std::string why;
        if (!selectEntries(m_cmd, m_archive.directory(), &choice, &why)) {
            m_msg.error(HB_ZE_PARMS, why);
            return HB_ZE_PARMS;
        }
        // Items that take nothing are named, also when others take entries; nothing at all
        // taken is nothing to do (an empty zip asked for everything is no failure).
        for (const std::string &miss : choice.misses)
            m_msg.warning(HB_ZE_NONE, miss);
        m_selected = std::move(choice.selected);
        const auto &entries = m_archive.directory().entries;
        if (m_selected.empty())
            return entries.empty() && choice.misses.empty() ? HB_ZE_OK : HB_ZE_NONE;
        if (!m_test) {
            if (ZipError e = m_destination.open(m_cmd->lpszDestination && *m_cmd->lpszDestination
                                                    ? m_cmd->lpszDestination
                                                    : ".")) {
                m_failures.note(e);
                return m_failures.first();
            }
        }
        computeLimits();
        for (size_t i : m_selected)
            m_totalBytes += entries[i].size;

        startHelpers();
        loop();
        stopHelpers();
        if (!m_cancelled)
            m_destination.restoreFolderTimes();
        m_passwords.reportSkipped();

        if (m_test && !m_cancelled)
            m_msg.info(HB_MSG_INFO,
                       m_failures.count() == 0
                           ? "No errors detected in compressed data of " + m_archive.path() + "."
                           : std::to_string(m_failures.count()) + " error(s) detected in " +
                                 m_archive.path() + ".",
                       int64_t(m_selected.size()), int64_t(m_failures.count()));
        if (m_cancelled)
            return HB_ZE_ABORT;
        return m_failures.first();
    }

private:
    void computeLimits()
    {
        // Each entry's data must end before the next local header (or the central directory):
        // entries that overlap, or whose data runs past that point, are refused.
        const auto &dir = m_archive.directory();
        std::vector<std::pair<uint64_t, size_t>> order;
        order.reserve(dir.entries.size());
        for (size_t i = 0; i < dir.entries.size(); ++i)
            order.emplace_back(dir.entries[i].localOffset, i);
        std::sort(order.begin(), order.end());
        m_limits.assign(dir.entries.size(), 0);
        const uint64_t cdStart = dir.centralOffset - dir.prefix;
        for (size_t k = 0; k < order.size(); ++k)
            m_limits[order[k].second] = k + 1 < order.size() ? order[k + 1].first : cdStart;
    }

    // Prepares one selected entry on the calling thread; a task or nothing.
    std::unique_ptr<Task> prepare(size_t index)
    {
        const CentralEntry &e = m_archive.directory().entries[index];
        auto task = std::make_unique<Task>();
        task->index = index;
        task->limit = m_limits[index];
        if (auto it = m_ahead.find(index); it != m_ahead.end()) {
            task->ahead = std::move(it->second);
            m_ahead.erase(it);
        }
        task->mtime = e.mtime();
        task->displayName = e.name;
        if (m_test) {
            if (e.isFolder() || !passwordsFor(*task))
                return nullptr;
            task->kind = TaskKind::Test;
            return task;
        }

        EntryPlace place;
        if (!m_decisions.place(e, m_destination.shownPath(), &place))
            return nullptr;
        const std::vector<std::string> &parts = place.parts;
        const uint32_t mode = place.unixMode;
        task->displayName = place.shown;

        int err = 0;
        if (place.isFolder) {
            FolderRef made = m_destination.folderFor(parts, parts.size(), &err);
            if (!made)
                m_failures.note(HB_ZE_CREAT, "cannot create folder " + place.shown, err);
            else if (e.isUnix() && (mode & 0777))
                fchmod(made->fd, (mode & 0777) | 0700); // the owner keeps the right to fill it
            if (made)
                m_destination.keepFolderTime(parts, e.mtime());
            return nullptr;
        }
        FolderRef folder = m_destination.folderFor(parts, parts.size() - 1, &err);
        if (!folder) {
            m_failures.note(HB_ZE_CREAT, "cannot create " + place.shown, err);
            return nullptr;
        }
        std::string name = parts.back();
        // A second entry of the same name waits for the first to be written.
        while (m_inFlight.count(folder->key + name))
            waitAndCollect();
        bool replaces = false;
        if (!m_decisions.decide(e, folder, &name, place.shown, &replaces, m_inFlight))
            return nullptr;
        if (place.isLink) {
            makeLink(*task, *folder, name);
            return nullptr;
        }
        if (!passwordsFor(*task))
            return nullptr;
        task->replaces = replaces;
        task->folder = folder;
        task->finalName = name;
        task->kind = TaskKind::File;
        if (e.isUnix() && (mode & 0777))
            task->mode = mode & 0777; // never set-user-ID, set-group-ID or sticky
        else
            task->mode = (attributeByte(e) & HB_ATTR_READONLY) ? 0444 : 0666 & ~m_umask;
        m_inFlight.insert(folder->key + name);
        return task;
    }

    // What a helper needs to open an encrypted entry. With no password known yet the question
    // comes at once; else the helper tries the known ones (deriving AES keys is the costly part,
    // done there in parallel). False when the entry is not to be done.
    bool passwordsFor(Task &task)
    {
        if (!m_archive.directory().entries[task.index].encrypted())
            return true;
        if (m_passwords.skipping()) {
            m_passwords.skip();
            return false;
        }
        if (m_passwords.known().empty())
            return m_passwords.open(task.index, task.limit, {}, &task.decrypted);
        task.passwords = m_passwords.known();
        return true;
    }

    // A link is made at once, in archive order, so that every later entry meets it on disk (its
    // target is small: it is decoded here).
    void makeLink(const Task &task, const Folder &folder, const std::string &name)
    {
        const CentralEntry &e = m_archive.directory().entries[task.index];
        std::unique_ptr<Source> source;
        if (e.encrypted()) {
            if (m_passwords.skipping()) {
                m_passwords.skip();
                return;
            }
            if (!m_passwords.open(task.index, task.limit, {}, &source))
                return;
        } else {
            uint64_t dataStart = 0;
            if (ZipError le = locateEntryData(m_archive.fd(), m_archive.directory(), e, task.limit,
                                              &dataStart)) {
                m_failures.note(le.code, le.text + ": " + e.name, le.sysErrno);
                return;
            }
            source =
                std::make_unique<StoredBytes>(m_archive.fd(), dataStart, e.compressedSize, e.name);
        }
        if (!canDecode(e.realMethod)) {
            m_failures.note(HB_ZE_COMPERR,
                            "compression method " + std::to_string(e.realMethod) +
                                " not supported: " + e.name,
                            0);
            return;
        }
        std::string target;
        SizeAndCrcCheck check(std::make_unique<LinkTargetOutput>(nullptr, &target, e.name), e);
        if (ZipError de = m_linkDecoder.decode(e, *source, check, m_shared.dictionaries,
                                               m_pool->stopFlag())) {
            if (de.code == HB_ZE_ABORT)
                cancel();
            else
                m_failures.note(de);
            return;
        }
        m_shared.bytesDone += e.size;
        if (ZipError le = m_destination.makeLink(folder, name, target, task.displayName))
            m_failures.note(le, le.code == HB_ZE_FORM);
    }

    void complete(std::unique_ptr<Task> t)
    {
        if (t->kind == TaskKind::Inflate)
            return; // its entry's own task reports
        const CentralEntry &e = m_archive.directory().entries[t->index];
        if (t->wrongPassword) {
            // None of the run's passwords opened the entry: asked here, then handed over again.
            // Not opened, it is skipped or failed (reported by open()).
            t->wrongPassword = false;
            if (!m_cancelled && !m_finishing &&
                m_passwords.open(t->index, t->limit, t->passwords, &t->decrypted)) {
                t->passwords.clear();
                m_running.push_back(t.get());
                m_pool->submit(std::move(t));
                return;
            }
            if (t->folder)
                m_inFlight.erase(t->folder->key + t->finalName);
            return;
        }
        if (t->folder)
            m_inFlight.erase(t->folder->key + t->finalName);
        if (!t->passwordUsed.empty())
            m_passwords.worked(t->passwordUsed);
        if (t->code == HB_ZE_ABORT) {
            m_cancelled = true;
            return;
        }
        if (t->code != 0) {
            m_failures.note(t->code, t->error, t->sysErrno);
            return;
        }
        const std::string item = (m_test ? "Testing: " : "Extract: ") + e.name;
        if (m_msg.minor(item, 100))
            cancel();
        m_msg.info(HB_MSG_ITEM,
                   m_test ? "    testing: " + e.name + "   OK" : "  inflating: " + t->displayName,
                   int64_t(t->index));
    }

    void cancel()
    {
        m_cancelled = true;
        m_pool->stop();
    }

    void startHelpers()
    {
        const unsigned n = WorkerPool::helpersFor(m_cmd, m_selected.size());
        m_umask = core::currentUmask();
        m_pool = std::make_unique<WorkerPool>(m_cmd, n, [this] {
            return std::make_unique<EntryWorker>(m_archive, m_shared, m_umask);
        });
        m_maxInFlight = std::max<size_t>(64, n * 4);
    }

    void stopHelpers()
    {
        m_finishing = true;
        // Results that came in after the last wait.
        for (auto &job : m_pool->finish())
            complete(asTask(std::move(job)));
    }

    void reportProgress()
    {
        const uint64_t done = m_shared.bytesDone.load();
        const int percent =
            m_totalBytes ? int(std::min<uint64_t>(100, done * 100 / m_totalBytes)) : 100;
        if (m_msg.major(m_archive.path(), percent))
            cancel();
        if (!m_running.empty()) {
            const auto *t = static_cast<const Task *>(m_running.front());
            const CentralEntry &e = m_archive.directory().entries[t->index];
            // 100 is reported once, when the entry is done.
            const int itemPercent =
                e.size ? int(std::min<uint64_t>(99, t->done.load() * 100 / e.size)) : 0;
            if (m_msg.minor((m_test ? "Testing: " : "Extract: ") + e.name, itemPercent))
                cancel();
        }
    }

    // Waits for helper results or progress and handles them on this thread.
    void waitAndCollect()
    {
        std::vector<std::unique_ptr<PoolJob>> done = m_pool->collect(
            std::clamp<size_t>(m_running.size() / 4, 1, 16), std::chrono::milliseconds(100));
        reportProgress();
        // The calling thread is a thread of the operation too: it stops at the gate with the
        // helpers (which stop at their own next progress point).
        if (m_cmd->onGate && !m_cmd->onGate(m_cmd->pauseGate))
            cancel();
        for (auto &job : done) {
            forget(job.get());
            complete(asTask(std::move(job)));
        }
    }

    // A job back from the pool is no longer running (an Inflate task never was in the list).
    void forget(const PoolJob *job)
    {
        if (auto it = std::find(m_running.begin(), m_running.end(), job); it != m_running.end())
            m_running.erase(it);
    }

    // Large deflate entries among the last selected ones are inflated ahead of their turn, by
    // the helpers as they come free: the last of them would otherwise keep one helper busy alone
    // at the end while the others have nothing left. Their own tasks come in order (questions
    // and all) and find the data ready, or inflate it themselves if it was never started.
    void scheduleAhead()
    {
        const auto &entries = m_archive.directory().entries;
        // Data held ahead could keep a decoder that waits for its share of the budget waiting
        // for a task queued behind it, with every helper taken: such runs inflate nothing ahead.
        for (size_t index : m_selected)
            if (waitsForBudget(entries[index]))
                return;
        const size_t from = m_selected.size() > kAheadWindow ? m_selected.size() - kAheadWindow : 0;
        for (size_t k = from; k < m_selected.size(); ++k) {
            const size_t index = m_selected[k];
            const CentralEntry &e = entries[index];
            if (e.realMethod != 8 || e.encrypted() || e.isFolder() || e.size <= kWholeDecodeLimit)
                continue;
            auto job = std::make_unique<Task>();
            job->kind = TaskKind::Inflate;
            job->index = index;
            job->limit = m_limits[index];
            job->ahead = std::make_shared<InflatedAhead>();
            m_ahead.emplace(index, job->ahead);
            m_pool->submit(std::move(job), true);
        }
    }

    void loop()
    {
        size_t next = 0;
        scheduleAhead();
        reportProgress();
        while (!m_cancelled && (next < m_selected.size() || !m_running.empty())) {
            while (!m_cancelled && next < m_selected.size() && m_running.size() < m_maxInFlight) {
                std::unique_ptr<Task> task = prepare(m_selected[next++]);
                if (!task)
                    continue;
                const size_t index = task->index;
                // A large entry goes ahead of the smaller ones queued before it, so that one
                // near the end does not keep a helper busy while the others have nothing left.
                const bool large =
                    m_archive.directory().entries[index].compressedSize >= kLargeEntry &&
                    !task->ahead;
                m_running.push_back(task.get());
                m_pool->submit(std::move(task), large);
                if (m_msg.minor((m_test ? "Testing: " : "Extract: ") +
                                    m_archive.directory().entries[index].name,
                                0))
                    cancel();
            }
            if (!m_running.empty())
                waitAndCollect();
        }
        if (m_cancelled) {
            // Queued tasks are dropped; running ones stop at their next progress point.
            for (auto &job : m_pool->takeQueued([](const PoolJob &) { return true; }))
                forget(job.get());
        }
        while (!m_running.empty())
            waitAndCollect();
        if (!m_cancelled)
            m_msg.major(m_archive.path(), 100);
    }

    HbZipCommand *m_cmd;
    Messenger m_msg;
    FailureLog m_failures;
    Archive m_archive;
    Decisions m_decisions;
    Passwords m_passwords;
    Destination m_destination;
    bool m_test = false;
    std::vector<size_t> m_selected;
    std::vector<uint64_t> m_limits;
    uint64_t m_totalBytes = 0;
    std::set<std::string> m_inFlight;
    mode_t m_umask = 022;
    HelperShared m_shared;
    EntryDecoder m_linkDecoder; // links are decoded on this thread
    // Inflations ahead not yet handed to their entries' tasks (after m_shared: they give their
    // memory back to its budget).
    std::unordered_map<size_t, std::shared_ptr<InflatedAhead>> m_ahead;
    // The tasks in the pool, in the order they were handed over (observed, owned by the pool).
    std::vector<const PoolJob *> m_running;
    size_t m_maxInFlight = 2;
    bool m_cancelled = false;
    bool m_finishing = false;
    // Last: its helpers end before anything they use goes.
    std::unique_ptr<WorkerPool> m_pool;
};

} // namespace

int extractOrTest(HbZipCommand *command)
{
    Run run(command);
    return run.exec();
}

} // namespace hb::ziplib
