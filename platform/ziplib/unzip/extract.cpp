// SPDX-License-Identifier: GPL-3.0-or-later
// Extraction and testing: the run that ties the pieces together.
//
// The calling thread walks the selected entries in directory order and makes every decision that
// may ask the user (password, overwrite: decisions.h), then hands each entry to a small pool of
// helper threads that read, decode, check and write it (worker.h, decoding.h, destination.h).
// Callbacks and messages run only on the calling thread, which waits for the helpers' progress
// and results. Helpers pass the pause gate every 64 KiB.
//
// Files never leave the destination: names are checked before use (names.h) and the destination
// tree is written as destination.h says. A failed, cancelled or damaged entry leaves nothing
// behind.
//
// Memory: each helper holds at most two whole-entry buffers of 8 MiB (entries up to that size
// decode in one libdeflate call) or, for larger entries, the streaming buffers of its decoder
// (under 4 MiB: bzip2 is the largest). LZMA, xz and Zstandard dictionaries of larger entries come
// out of one shared budget of 160 MiB. With H helpers (at most kMaxHelpers) the bound is
// H x 20 MiB + 160 MiB, plus the directory (about 150 bytes and twice the name per entry; the
// same again per helper that decrypts, for its own libzip handle).
#include "platform/ziplib/unzip/extract.h"

#include "platform/ziplib/common/messenger.h"
#include "platform/ziplib/unzip/archive.h"
#include "platform/ziplib/unzip/decisions.h"
#include "platform/ziplib/unzip/destination.h"
#include "platform/ziplib/unzip/task.h"
#include "platform/ziplib/unzip/worker.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <new>
#include <set>
#include <thread>
#include <vector>

namespace hb::ziplib {

namespace {

constexpr unsigned kMaxHelpers = 8;

class Helper
{
public:
    Helper(const Archive &archive, HelperShared &shared, HbZipCommand *cmd, mode_t umask)
        : m_shared(shared), m_worker(archive, shared, cmd, umask)
    {
    }

    void run(int nice, bool idle)
    {
        // Threads that help the caller take its priority.
        setpriority(PRIO_PROCESS, 0, nice);
        if (idle) {
            sched_param p{};
            sched_setscheduler(0, SCHED_IDLE, &p);
        }
        for (;;) {
            Task *task = nullptr;
            {
                std::unique_lock lock(m_shared.mutex);
                ++m_shared.idleHelpers;
                m_shared.workAvailable.wait(
                    lock, [&] { return !m_shared.queue.empty() || m_shared.noMoreWork; });
                --m_shared.idleHelpers;
                if (m_shared.queue.empty())
                    return;
                task = m_shared.queue.front();
                m_shared.queue.pop_front();
            }
            try {
                m_worker.process(*task);
            } catch (const std::bad_alloc &) {
                task->fail(HB_ZE_MEM, "out of memory");
            } catch (const std::exception &e) {
                task->fail(HB_ZE_LOGIC, e.what());
            }
            bool wake = false;
            {
                std::lock_guard lock(m_shared.mutex);
                m_shared.finished.push_back(task);
                wake = m_shared.mainWaiting && m_shared.finished.size() >= m_shared.wakeAt;
            }
            if (wake)
                m_shared.eventsAvailable.notify_one();
        }
    }

private:
    HelperShared &m_shared;
    EntryWorker m_worker;
};

// Everything one run of operation 8 needs on the calling thread.
class Run
{
public:
    explicit Run(HbZipCommand *cmd)
        : m_cmd(cmd), m_msg(cmd), m_failures(m_msg), m_decisions(cmd, m_msg, m_failures, m_archive)
    {
    }

    int exec()
    {
        if (!m_cmd->lpszZipFile || !*m_cmd->lpszZipFile) {
            m_msg.error(HB_ZE_PARMS, "no zip file given");
            return HB_ZE_PARMS;
        }
        m_test = m_cmd->Options & HB_OPT_TEST;
        if (ZipError e = m_archive.open(m_cmd->lpszZipFile)) {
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
        task->mtime = e.mtime();
        task->displayName = e.name;
        if (e.encrypted() && !m_decisions.passwordFor(index, &task->password))
            return nullptr;
        if (m_test) {
            if (e.isFolder())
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
        task->replaces = replaces;
        task->folder = folder;
        task->finalName = name;
        if (place.isLink) {
            task->kind = TaskKind::Link;
        } else {
            task->kind = TaskKind::File;
            if (e.isUnix() && (mode & 0777))
                task->mode = mode & 0777; // never set-user-ID, set-group-ID or sticky
            else
                task->mode = (attributeByte(e) & HB_ATTR_READONLY) ? 0444 : 0666 & ~m_umask;
        }
        m_inFlight.insert(folder->key + name);
        return task;
    }

    void complete(std::unique_ptr<Task> t)
    {
        const CentralEntry &e = m_archive.directory().entries[t->index];
        if (t->folder)
            m_inFlight.erase(t->folder->key + t->finalName);
        if (t->code == HB_ZE_ABORT) {
            m_cancelled = true;
            return;
        }
        if (t->code != 0) {
            m_failures.note(t->code, t->error, t->sysErrno);
            return;
        }
        if (t->kind == TaskKind::Link) {
            // A link is written as a link in its own name, and folders are never opened through
            // links, so no later entry can write through it.
            if (ZipError le =
                    m_destination.makeLink(*t->folder, t->finalName, t->linkTarget, t->displayName))
                m_failures.note(le, le.code == HB_ZE_FORM);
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
        m_shared.stop = true;
    }

    void startHelpers()
    {
        unsigned n = m_cmd->maxThreads ? m_cmd->maxThreads : std::thread::hardware_concurrency();
        n = std::clamp(n, 1u, kMaxHelpers);
        n = unsigned(std::min<size_t>(n, m_selected.size()));
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, 0);
        const bool idle = sched_getscheduler(0) == SCHED_IDLE;
        m_umask = currentUmask();
        for (unsigned i = 0; i < n; ++i) {
            m_helpers.push_back(std::make_unique<Helper>(m_archive, m_shared, m_cmd, m_umask));
            Helper *h = m_helpers.back().get();
            m_threads.emplace_back([h, nice, idle] { h->run(nice, idle); });
        }
        m_maxInFlight = std::max<size_t>(64, n * 4);
    }

    void stopHelpers()
    {
        {
            std::lock_guard lock(m_shared.mutex);
            m_shared.noMoreWork = true;
        }
        m_shared.workAvailable.notify_all();
        for (auto &t : m_threads)
            t.join();
        m_threads.clear();
        // Results that came in after the last wait.
        for (Task *t : m_shared.finished)
            complete(std::unique_ptr<Task>(t));
        m_shared.finished.clear();
    }

    void reportProgress()
    {
        const uint64_t done = m_shared.bytesDone.load();
        const int percent =
            m_totalBytes ? int(std::min<uint64_t>(100, done * 100 / m_totalBytes)) : 100;
        if (m_msg.major(m_archive.path(), percent))
            cancel();
        if (!m_running.empty()) {
            Task *t = m_running.front();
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
        std::vector<Task *> done;
        {
            std::unique_lock lock(m_shared.mutex);
            m_shared.wakeAt = std::clamp<size_t>(m_running.size() / 4, 1, 16);
            m_shared.mainWaiting = true;
            m_shared.eventsAvailable.wait_for(lock, std::chrono::milliseconds(100), [&] {
                return m_shared.finished.size() >= m_shared.wakeAt || m_shared.progressed ||
                       m_shared.finished.size() == m_running.size();
            });
            m_shared.mainWaiting = false;
            done.swap(m_shared.finished);
            m_shared.progressed = false;
        }
        reportProgress();
        // The calling thread is a thread of the operation too: it stops at the gate with the
        // helpers (which stop at their own next progress point).
        if (m_cmd->onGate && !m_cmd->onGate(m_cmd->pauseGate))
            cancel();
        for (Task *t : done) {
            m_running.erase(std::find(m_running.begin(), m_running.end(), t));
            complete(std::unique_ptr<Task>(t));
        }
    }

    void loop()
    {
        size_t next = 0;
        reportProgress();
        while (!m_cancelled && (next < m_selected.size() || !m_running.empty())) {
            while (!m_cancelled && next < m_selected.size() && m_running.size() < m_maxInFlight) {
                std::unique_ptr<Task> task = prepare(m_selected[next++]);
                if (!task)
                    continue;
                Task *raw = task.release();
                m_running.push_back(raw);
                bool wake = false;
                {
                    std::lock_guard lock(m_shared.mutex);
                    m_shared.queue.push_back(raw);
                    wake = m_shared.idleHelpers > 0;
                }
                if (wake)
                    m_shared.workAvailable.notify_one();
                if (m_msg.minor((m_test ? "Testing: " : "Extract: ") +
                                    m_archive.directory().entries[raw->index].name,
                                0))
                    cancel();
            }
            if (!m_running.empty())
                waitAndCollect();
        }
        if (m_cancelled) {
            // Queued tasks are dropped; running ones stop at their next progress point.
            std::lock_guard lock(m_shared.mutex);
            for (Task *t : m_shared.queue) {
                m_running.erase(std::find(m_running.begin(), m_running.end(), t));
                delete t;
            }
            m_shared.queue.clear();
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
    Destination m_destination;
    bool m_test = false;
    std::vector<size_t> m_selected;
    std::vector<uint64_t> m_limits;
    uint64_t m_totalBytes = 0;
    std::set<std::string> m_inFlight;
    mode_t m_umask = 022;
    HelperShared m_shared;
    std::vector<std::unique_ptr<Helper>> m_helpers;
    std::vector<std::thread> m_threads;
    std::vector<Task *> m_running;
    size_t m_maxInFlight = 2;
    bool m_cancelled = false;
};

} // namespace

int extractOrTest(HbZipCommand *command)
{
    Run run(command);
    return run.exec();
}

} // namespace hb::ziplib
