// SPDX-License-Identifier: GPL-3.0-or-later
// Extraction and testing.
//
// The calling thread walks the selected entries in directory order and makes every decision that
// may ask the user (password, overwrite), then hands each entry to a small pool of helper threads
// that read, decode, check and write it. Callbacks and messages run only on the calling thread,
// which waits for the helpers' progress and results. Helpers pass the pause gate every 64 KiB.
//
// Files never leave the destination: every folder below it is opened one component at a time
// without following symbolic links, names are checked before use (names.h), and an entry is
// written to a temporary file in its folder that is renamed over the final name only after its
// size and CRC were checked. A failed, cancelled or damaged entry leaves nothing behind.
//
// Memory: each helper holds at most two whole-entry buffers of kWholeLimit bytes (entries up to
// that size decode in one libdeflate call) or, for larger entries, the streaming buffers of its
// decoder (under 4 MiB: bzip2 is the largest). LZMA, xz and Zstandard dictionaries of larger
// entries come out of one shared budget of kDictionaryBudget. With H helpers (at most
// kMaxHelpers) the bound is H x 20 MiB + 160 MiB, plus the directory (about 150 bytes and twice
// the name per entry; the same again per helper that decrypts, for its own libzip handle).
#include "platform/ziplib/unzip/extract.h"

#include "platform/ziplib/codecs/decoders.h"
#include "platform/ziplib/common/aesauth.h"
#include "platform/ziplib/common/messenger.h"
#include "platform/ziplib/common/names.h"
#include "platform/ziplib/unzip/archive.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <new>
#include <random>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

namespace hb::ziplib {

namespace {

constexpr size_t kWholeLimit = 8u << 20;
constexpr unsigned kMaxHelpers = 8;
constexpr uint64_t kProgressStep = 64 * 1024;
constexpr size_t kLinkTargetLimit = 4096;
// LZMA, xz and Zstandard decoders may keep up to 80 MiB each (their dictionary, at most the
// entry's size); together they never hold more than this.
constexpr uint64_t kDictionaryBudget = 160ull << 20;
constexpr uint64_t kDictionaryShareMax = 80ull << 20;

// A folder below the destination, open for *at() calls.
struct Folder
{
    int fd = -1;
    std::string key; // relative path, "" for the destination itself
    ~Folder()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
using FolderRef = std::shared_ptr<Folder>;

enum class TaskKind { Test, File, Link };

struct Task
{
    size_t index = 0;
    TaskKind kind = TaskKind::Test;
    uint64_t limit = 0; // where the next entry or the directory starts
    std::string password;
    FolderRef folder;
    std::string finalName;
    bool replaces = false; // an existing file is replaced: write beside it, then rename
    std::string displayName;
    mode_t mode = 0644;
    int64_t mtime = 0;
    std::atomic<uint64_t> done{0};
    // results
    int code = 0;
    int sysErrno = 0;
    std::string error;
    std::string linkTarget;
};

struct Shared
{
    std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable eventsAvailable;
    std::deque<Task *> queue;
    std::vector<Task *> finished;
    bool noMoreWork = false;
    bool progressed = false;
    // Wake-ups are the cost of many small entries: helpers wake the calling thread only while it
    // waits and once wakeAt results are in (or progress was made); it wakes helpers only when
    // one is idle.
    bool mainWaiting = false;
    size_t wakeAt = 1;
    unsigned idleHelpers = 0;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> bytesDone{0};
    // Memory for large LZMA, xz and Zstandard dictionaries, shared by all helpers.
    std::mutex budgetMutex;
    std::condition_variable budgetFreed;
    uint64_t dictionaryBudget = kDictionaryBudget;
};

// Takes a share of the dictionary budget for the life of one decoder.
class DictionaryShare
{
public:
    DictionaryShare(Shared &shared, uint64_t amount) : m_shared(shared), m_amount(amount)
    {
        std::unique_lock lock(m_shared.budgetMutex);
        m_shared.budgetFreed.wait(
            lock, [&] { return m_shared.dictionaryBudget >= m_amount || m_shared.stop.load(); });
        if (m_shared.dictionaryBudget >= m_amount)
            m_shared.dictionaryBudget -= m_amount;
        else
            m_amount = 0; // stopping anyway
    }
    ~DictionaryShare()
    {
        {
            std::lock_guard lock(m_shared.budgetMutex);
            m_shared.dictionaryBudget += m_amount;
        }
        m_shared.budgetFreed.notify_all();
    }

private:
    Shared &m_shared;
    uint64_t m_amount;
};

pid_t currentTid()
{
    return pid_t(syscall(SYS_gettid));
}

std::string tempName()
{
    static thread_local std::mt19937_64 rng{std::random_device{}() ^ uint64_t(currentTid())};
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string name = ".hbunzip-";
    uint64_t v = rng();
    for (int i = 0; i < 10; ++i, v /= 36)
        name += digits[v % 36];
    return name + ".tmp";
}

// The process's umask, read without changing it (other threads may be making files).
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

class Helper
{
public:
    Helper(const Archive &archive, Shared &shared, HbZipCommand *cmd, mode_t umask)
        : m_archive(archive), m_shared(shared), m_cmd(cmd), m_umask(umask)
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
                process(*task);
            } catch (const std::bad_alloc &) {
                fail(*task, HB_ZE_MEM, "out of memory");
            } catch (const std::exception &e) {
                fail(*task, HB_ZE_LOGIC, e.what());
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
    bool passGate()
    {
        if (m_shared.stop.load(std::memory_order_relaxed))
            return false;
        if (m_cmd->onGate && !m_cmd->onGate(m_cmd->pauseGate)) {
            m_shared.stop = true;
            return false;
        }
        return !m_shared.stop.load(std::memory_order_relaxed);
    }

    void fail(Task &t, int code, std::string text, int err = 0)
    {
        if (t.code == 0) {
            t.code = code;
            t.error = std::move(text);
            t.sysErrno = err;
        }
    }

    void process(Task &t)
    {
        if (!passGate()) {
            t.code = HB_ZE_ABORT;
            return;
        }
        const CentralEntry &e = m_archive.directory().entries[t.index];
        const int method = e.realMethod;
        if (!canDecode(method)) {
            fail(t, HB_ZE_COMPERR,
                 "compression method " + std::to_string(method) + " not supported: " + e.name);
            return;
        }
        uint64_t dataStart = 0;
        if (ZipError le =
                locateEntryData(m_archive.fd(), m_archive.directory(), e, t.limit, &dataStart)) {
            fail(t, le.code, le.text + ": " + e.name, le.sysErrno);
            return;
        }
        ZipFileHandle zf;
        if (e.encrypted()) {
            if (!m_zip) {
                ZipError ze;
                m_zip = m_archive.openLibzip(&ze);
                if (!m_zip) {
                    fail(t, ze.code, ze.text, ze.sysErrno);
                    return;
                }
            }
            bool wrong = false;
            std::string reason;
            zf = openEncryptedRaw(m_zip.get(), t.index, t.password, &wrong, &reason);
            if (!zf) {
                fail(t, wrong ? HB_ZE_OPEN : HB_ZE_FORM,
                     (wrong ? "wrong password for " : reason + ": ") + e.name);
                return;
            }
        }

        int fd = -1;
        std::string tmp;
        // Whatever ends this function early (an exception from a decoder) leaves no file.
        struct Cleanup
        {
            int &fd;
            const std::string &name;
            int folder;
            ~Cleanup()
            {
                if (fd >= 0) {
                    ::close(fd);
                    unlinkat(folder, name.c_str(), 0);
                }
            }
        } cleanup{fd, tmp, t.folder ? t.folder->fd : -1};
        if (t.kind == TaskKind::File && !t.replaces) {
            // A new file is made under its own name, exclusively; it is removed again if the
            // entry fails.
            tmp = t.finalName;
            fd = openat(t.folder->fd, tmp.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, t.mode);
            if (fd < 0) {
                fail(t, HB_ZE_CREAT, "cannot create " + t.displayName, errno);
                return;
            }
        } else if (t.kind == TaskKind::File) {
            // An existing file stays untouched until its replacement is complete.
            for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
                tmp = tempName();
                fd = openat(t.folder->fd, tmp.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
                if (fd < 0 && errno != EEXIST)
                    break;
            }
            if (fd < 0) {
                fail(t, HB_ZE_CREAT, "cannot create " + t.displayName, errno);
                return;
            }
        }

        uint32_t crc = 0;
        uint64_t produced = 0, sinceGate = 0;
        bool tooLong = false, writeFailed = false;
        const PlainOutput out = [&](const unsigned char *data, size_t n) {
            if (n > e.size - produced) {
                tooLong = true;
                return false;
            }
            crc = crc32Update(crc, data, n);
            produced += n;
            if (fd >= 0) {
                size_t off = 0;
                while (off < n) {
                    const ssize_t w = ::write(fd, data + off, n - off);
                    if (w < 0 && errno == EINTR)
                        continue;
                    if (w <= 0) {
                        t.sysErrno = errno;
                        writeFailed = true;
                        return false;
                    }
                    off += size_t(w);
                }
            } else if (t.kind == TaskKind::Link) {
                if (t.linkTarget.size() + n > kLinkTargetLimit) {
                    tooLong = true;
                    return false;
                }
                t.linkTarget.append(reinterpret_cast<const char *>(data), n);
            }
            t.done.fetch_add(n, std::memory_order_relaxed);
            const uint64_t before = m_shared.bytesDone.fetch_add(n, std::memory_order_relaxed);
            sinceGate += n;
            if (sinceGate >= kProgressStep) {
                sinceGate = 0;
                if ((before + n) / kProgressStep != before / kProgressStep) {
                    bool wake = false;
                    {
                        std::lock_guard lock(m_shared.mutex);
                        m_shared.progressed = true;
                        wake = m_shared.mainWaiting;
                    }
                    if (wake)
                        m_shared.eventsAvailable.notify_one();
                }
                if (!passGate())
                    return false;
            }
            return true;
        };

        std::string detail;
        DecodeStatus status;
        const bool whole = !e.encrypted() && (method == 8) && e.size <= kWholeLimit &&
                           e.compressedSize <= kWholeLimit;
        if (whole) {
            m_in.resize(size_t(e.compressedSize));
            m_out.resize(size_t(e.size));
            if (!readFully(m_archive.fd(), dataStart, m_in.data(), m_in.size())) {
                status = DecodeStatus::InputError;
            } else if (m_inflater.inflate(m_in.data(), m_in.size(), m_out.data(), m_out.size()) !=
                       DecodeStatus::Ok) {
                status = DecodeStatus::DataError;
                detail = "invalid deflate data, or data longer or shorter than its header says";
            } else {
                status = DecodeStatus::Ok;
                for (size_t off = 0; off < m_out.size() && status == DecodeStatus::Ok;) {
                    const size_t n = std::min(kDecodePiece, m_out.size() - off);
                    if (!out(m_out.data() + off, n))
                        status = DecodeStatus::Stopped;
                    off += n;
                }
            }
            if (m_in.capacity() > kWholeLimit / 2 || m_out.capacity() > kWholeLimit / 2) {
                m_in = {};
                m_out = {};
            }
        } else {
            uint64_t left = e.compressedSize, pos = dataStart;
            // libzip checks the CRC of stored entries even in raw reads, and AE-2 entries carry
            // none: such an entry is read to its size and no further. libzip reports a wrong
            // authentication code of such an entry exactly as that spurious CRC error, so the
            // code is checked after decoding by checkAesAuthentication().
            uint64_t storedAesLeft = e.size;
            const bool storedAes2 = zf && method == 0 && e.aesVersion == 2;
            const RawInput in = [&](unsigned char *buf, size_t size) -> long {
                if (storedAes2) {
                    size = size_t(std::min<uint64_t>(size, storedAesLeft));
                    if (size == 0)
                        return 0;
                    const long n = readRaw(zf.get(), buf, size);
                    if (n > 0)
                        storedAesLeft -= uint64_t(n);
                    return n;
                }
                if (zf)
                    return readRaw(zf.get(), buf, size);
                const size_t n = size_t(std::min<uint64_t>(left, size));
                if (n == 0)
                    return 0;
                if (!readFully(m_archive.fd(), pos, buf, n))
                    return -1;
                pos += n;
                left -= n;
                return long(n);
            };
            const bool bigDictionary =
                (method == 14 || method == 93 || method == 95) && e.size > kWholeLimit;
            std::optional<DictionaryShare> share;
            if (bigDictionary)
                share.emplace(m_shared, std::min<uint64_t>(e.size, kDictionaryShareMax));
            status = decodeStream(method, in, out, e.size, &detail);
        }

        // Stored AE-2 entries carry neither a CRC nor an answer from libzip about their
        // authentication code (see above): the code is checked here.
        if (status == DecodeStatus::Ok && zf && method == 0 && e.aesVersion == 2) {
            const AesCheck check = checkAesAuthentication(
                m_archive.fd(), dataStart, e.compressedSize, e.aesStrength, t.password);
            if (check == AesCheck::ReadError)
                fail(t, HB_ZE_READ, "cannot read " + e.name, errno);
            else if (check != AesCheck::Match)
                fail(t, HB_ZE_TEST, "authentication code mismatch (data damaged): " + e.name);
        }
        switch (status) {
        case DecodeStatus::Ok:
            if (produced != e.size)
                fail(t, HB_ZE_TEST, "size mismatch (data shorter than its header says): " + e.name);
            else if (crc != e.crc && e.aesVersion != 2)
                fail(t, HB_ZE_TEST, "CRC error: " + e.name);
            break;
        case DecodeStatus::DataError:
            fail(t, HB_ZE_TEST,
                 (detail.empty() ? "invalid compressed data" : detail) + ": " + e.name);
            break;
        case DecodeStatus::InputError:
            if (zf)
                fail(t, HB_ZE_TEST, "data damaged or wrong password: " + e.name);
            else
                fail(t, HB_ZE_READ, "cannot read " + e.name, errno);
            break;
        case DecodeStatus::Unsupported:
            fail(t, HB_ZE_COMPERR, detail + ": " + e.name);
            break;
        case DecodeStatus::Stopped:
            if (tooLong)
                fail(t, HB_ZE_TEST, "data longer than its header says: " + e.name);
            else if (writeFailed)
                fail(t, HB_ZE_WRITE, "cannot write " + t.displayName, t.sysErrno);
            else
                t.code = HB_ZE_ABORT;
            break;
        }

        if (fd >= 0) {
            bool ok = t.code == 0;
            if (ok) {
                if (t.replaces || (t.mode & ~m_umask) != t.mode)
                    fchmod(fd, t.mode);
                const timespec times[2] = {{time_t(t.mtime), 0}, {time_t(t.mtime), 0}};
                futimens(fd, times);
            }
            const int closed = ::close(fd);
            fd = -1;
            if (closed != 0 && ok) {
                fail(t, HB_ZE_WRITE, "cannot write " + t.displayName, errno);
                ok = false;
            }
            if (ok && t.replaces &&
                renameat(t.folder->fd, tmp.c_str(), t.folder->fd, t.finalName.c_str()) != 0) {
                fail(t, HB_ZE_CREAT, "cannot create " + t.displayName, errno);
                ok = false;
            }
            if (!ok)
                unlinkat(t.folder->fd, tmp.c_str(), 0);
        }
    }

    const Archive &m_archive;
    Shared &m_shared;
    HbZipCommand *m_cmd;
    mode_t m_umask;
    ZipHandle m_zip;
    WholeInflater m_inflater;
    std::vector<unsigned char> m_in, m_out;
};

// Everything one run of operation 8 needs on the calling thread.
class Run
{
public:
    explicit Run(HbZipCommand *cmd) : m_cmd(cmd), m_msg(cmd) {}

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
        m_password = m_cmd->lpszEncryptCode ? m_cmd->lpszEncryptCode : "";
        m_action = m_cmd->action ? m_cmd->action : uint32_t(HB_ACTION_EXTRACT_ALL);
        m_overwrite = m_cmd->overwrite ? m_cmd->overwrite : uint32_t(HB_OVERWRITE_NEVER);
        if (m_action > 3 || m_overwrite > 3) {
            m_msg.error(HB_ZE_PARMS, "unknown action or overwrite setting");
            return HB_ZE_PARMS;
        }
        select();
        const auto &entries = m_archive.directory().entries;
        if (m_selected.empty()) {
            if (entries.empty())
                return HB_ZE_OK;
            m_msg.warning(HB_ZE_NONE, std::string("no entry matches ") +
                                          (m_cmd->lpszFileSpec ? m_cmd->lpszFileSpec : "*.*"));
            return HB_ZE_NONE;
        }
        if (!m_test && !openDestination())
            return m_firstError;
        computeLimits();
        for (size_t i : m_selected)
            m_totalBytes += entries[i].size;

        startHelpers();
        loop();
        stopHelpers();
        if (!m_cancelled)
            restoreFolderTimes();

        if (m_test && !m_cancelled)
            m_msg.info(HB_MSG_INFO,
                       m_failures == 0
                           ? "No errors detected in compressed data of " + m_archive.path() + "."
                           : std::to_string(m_failures) + " error(s) detected in " +
                                 m_archive.path() + ".",
                       int64_t(m_selected.size()), int64_t(m_failures));
        if (m_cancelled)
            return HB_ZE_ABORT;
        return m_firstError;
    }

private:
    void noteFailure(int code, const std::string &text, int err, bool asWarning = false)
    {
        ++m_failures;
        if (m_firstError == 0)
            m_firstError = code;
        if (asWarning)
            m_msg.warning(code, text, err);
        else
            m_msg.error(code, text, err);
    }

    void select()
    {
        const auto items = splitItemList(m_cmd->lpszFileSpec ? m_cmd->lpszFileSpec : "");
        const bool recurse = m_cmd->Options & HB_OPT_RECURSE;
        const auto &entries = m_archive.directory().entries;
        for (size_t i = 0; i < entries.size(); ++i) {
            for (const auto &item : items) {
                if (itemSelects(item, entries[i].name, recurse)) {
                    m_selected.push_back(i);
                    break;
                }
            }
        }
    }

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

    bool openDestination()
    {
        std::string dest =
            m_cmd->lpszDestination && *m_cmd->lpszDestination ? m_cmd->lpszDestination : ".";
        // The destination itself is the caller's choice: make it, following links like any path.
        for (size_t p = 1; p <= dest.size(); ++p) {
            if (p == dest.size() || dest[p] == '/')
                ::mkdir(dest.substr(0, p).c_str(), 0777);
        }
        auto root = std::make_shared<Folder>();
        root->fd = ::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (root->fd < 0) {
            noteFailure(HB_ZE_CREAT, "cannot open the destination folder " + dest, errno);
            return false;
        }
        m_destination = dest;
        if (!m_destination.empty() && m_destination.back() != '/')
            m_destination += '/';
        m_root = root;
        return true;
    }

    // Opens (making it when missing) the folder of the given components below the destination,
    // never following a symbolic link.
    FolderRef folderFor(const std::vector<std::string> &parts, size_t count, int *err)
    {
        std::string key;
        for (size_t i = 0; i < count; ++i)
            key += parts[i] + "/";
        if (auto it = m_folders.find(key); it != m_folders.end()) {
            m_folderUse.splice(m_folderUse.begin(), m_folderUse, it->second.second);
            return it->second.first;
        }
        FolderRef current = m_root;
        std::string soFar;
        size_t start = 0;
        // Start from the deepest folder already open.
        for (size_t i = count; i > 0; --i) {
            std::string k;
            for (size_t j = 0; j < i; ++j)
                k += parts[j] + "/";
            if (auto it = m_folders.find(k); it != m_folders.end()) {
                current = it->second.first;
                soFar = k;
                start = i;
                break;
            }
        }
        for (size_t i = start; i < count; ++i) {
            const char *name = parts[i].c_str();
            int fd = openat(current->fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT) {
                if (mkdirat(current->fd, name, 0777) != 0 && errno != EEXIST) {
                    *err = errno;
                    return nullptr;
                }
                fd = openat(current->fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
            if (fd < 0) {
                *err = errno == ELOOP ? ENOTDIR : errno;
                return nullptr;
            }
            auto next = std::make_shared<Folder>();
            next->fd = fd;
            soFar += parts[i] + "/";
            next->key = soFar;
            current = next;
            remember(soFar, current);
        }
        return current;
    }

    // Open folders are kept for the next entries, the most recently used 256 of them.
    void remember(const std::string &key, const FolderRef &folder)
    {
        if (m_folders.count(key))
            return;
        m_folderUse.push_front(key);
        m_folders.emplace(key, std::make_pair(folder, m_folderUse.begin()));
        while (m_folderUse.size() > 256) {
            m_folders.erase(m_folderUse.back());
            m_folderUse.pop_back();
        }
    }

    std::string renamed(const FolderRef &folder, const std::string &name)
    {
        const size_t dot = name.rfind('.');
        const std::string stem =
            (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
        const std::string ext = (dot == std::string::npos || dot == 0) ? "" : name.substr(dot);
        for (int n = 2;; ++n) {
            std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
            struct stat st
            {
            };
            if (fstatat(folder->fd, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
                errno == ENOENT && !m_inFlight.count(folder->key + candidate))
                return candidate;
        }
    }

    // Whether the entry is to be written at all, and under which name (action x overwrite x the
    // state of the existing file).
    bool decide(const CentralEntry &e, const FolderRef &folder, std::string *name,
                const std::string &shown, bool *replaces)
    {
        struct stat st
        {
        };
        if (fstatat(folder->fd, name->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                noteFailure(HB_ZE_CREAT, "cannot create " + shown, errno);
                return false;
            }
            return m_action != HB_ACTION_UPDATE_EXISTING; // missing
        }
        if (S_ISDIR(st.st_mode)) {
            noteFailure(HB_ZE_CREAT, "a folder of that name exists: " + shown, 0);
            return false;
        }
        *replaces = true;
        const int64_t fileTime = int64_t(st.st_mtim.tv_sec);
        const bool entryNewer = e.mtime() > fileTime + 1; // DOS times have 2-second steps
        if (m_action != HB_ACTION_EXTRACT_ALL && !entryNewer)
            return false;
        if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR) && !m_cmd->overwriteReadOnly) {
            m_msg.info(HB_MSG_ITEM, "read-only file kept: " + shown);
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
            *name = renamed(folder, *name);
            *replaces = false;
            return true;
        default:
            return false;
        }
    }

    // The password for an encrypted entry: the given one, the last one that worked, or asked.
    bool passwordFor(size_t index, std::string *password)
    {
        const CentralEntry &e = m_archive.directory().entries[index];
        if (!m_mainZip) {
            ZipError ze;
            m_mainZip = m_archive.openLibzip(&ze);
            if (!m_mainZip) {
                noteFailure(ze.code, ze.text, ze.sysErrno);
                return false;
            }
        }
        std::string candidate = m_goodPassword.empty() ? m_password : m_goodPassword;
        for (int attempt = 0;; ++attempt) {
            bool wrong = false;
            std::string reason;
            ZipFileHandle zf = openEncryptedRaw(m_mainZip.get(), index, candidate, &wrong, &reason);
            if (zf) {
                m_goodPassword = candidate;
                *password = candidate;
                return true;
            }
            if (!wrong) {
                noteFailure(HB_ZE_FORM, reason + ": " + e.name, 0);
                return false;
            }
            if (m_noMorePrompts || attempt >= 3) {
                noteFailure(HB_ZE_OPEN, "wrong password for " + e.name + "; not extracted", 0);
                return false;
            }
            std::string typed;
            const int answer = m_msg.send(HB_MSG_PASSWORD, HB_BOX_PASSWORD, int64_t(index), attempt,
                                          "Enter password for " + e.name, &typed);
            if (answer != HB_ID_OK) {
                m_noMorePrompts = true;
                noteFailure(HB_ZE_OPEN, "wrong password for " + e.name + "; not extracted", 0);
                return false;
            }
            candidate = typed;
        }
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
        if (e.encrypted() && !passwordFor(index, &task->password))
            return nullptr;
        if (m_test) {
            if (e.isFolder())
                return nullptr;
            task->kind = TaskKind::Test;
            return task;
        }

        bool isFolder = false;
        std::string reason;
        std::vector<std::string> parts = safeComponents(e.name, &isFolder, &reason);
        if (parts.empty()) {
            noteFailure(HB_ZE_FORM, "unsafe name refused (" + reason + "): " + e.name, 0, true);
            return nullptr;
        }
        const uint32_t mode = e.unixMode();
        const uint32_t type = mode & 0170000;
        if (type == 0040000)
            isFolder = true;
        if (type != 0 && type != 0100000 && type != 0040000 && type != 0120000) {
            noteFailure(HB_ZE_FORM, "special file not created: " + e.name, 0, true);
            return nullptr;
        }
        if (!m_cmd->preserveFolders) {
            if (isFolder)
                return nullptr;
            parts = {parts.back()};
        }
        if (m_cmd->dosifyNames) {
            std::string key;
            for (auto &p : parts) {
                p = m_dos.shortName(key, p);
                key += p + "/";
            }
        }
        std::string shown = m_destination;
        for (size_t i = 0; i < parts.size(); ++i)
            shown += parts[i] + (i + 1 < parts.size() || isFolder ? "/" : "");
        task->displayName = shown;

        int err = 0;
        if (isFolder) {
            FolderRef made = folderFor(parts, parts.size(), &err);
            if (!made)
                noteFailure(HB_ZE_CREAT, "cannot create folder " + shown, err);
            else if (e.isUnix() && (mode & 0777))
                fchmod(made->fd, (mode & 0777) | 0700); // the owner keeps the right to fill it
            if (made)
                m_folderTimes.emplace_back(parts, e.mtime());
            return nullptr;
        }
        FolderRef folder = folderFor(parts, parts.size() - 1, &err);
        if (!folder) {
            noteFailure(HB_ZE_CREAT, "cannot create " + shown, err);
            return nullptr;
        }
        std::string name = parts.back();
        // A second entry of the same name waits for the first to be written.
        while (m_inFlight.count(folder->key + name))
            waitAndCollect();
        bool replaces = false;
        if (!decide(e, folder, &name, shown, &replaces))
            return nullptr;
        task->replaces = replaces;
        task->folder = folder;
        task->finalName = name;
        if (type == 0120000) {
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

    // A link is made only when its target stays inside the destination; it is written as a
    // link in its own name, and folders are never opened through links, so no later entry can
    // write through it.
    void finishLink(Task &t)
    {
        const std::string &target = t.linkTarget;
        bool safe =
            !target.empty() && target.front() != '/' && target.find('\0') == std::string::npos;
        long depth = 0;
        for (char c : t.folder->key)
            depth += c == '/';
        size_t start = 0;
        while (safe && start <= target.size()) {
            size_t end = target.find('/', start);
            if (end == std::string::npos)
                end = target.size();
            const std::string part = target.substr(start, end - start);
            if (part == "..")
                safe = --depth >= 0;
            else if (!part.empty() && part != ".")
                ++depth;
            start = end + 1;
        }
        if (!safe) {
            noteFailure(HB_ZE_FORM,
                        "symbolic link pointing outside the destination refused: " + t.displayName,
                        0, true);
            return;
        }
        const std::string tmp = tempName();
        if (symlinkat(target.c_str(), t.folder->fd, tmp.c_str()) != 0 ||
            renameat(t.folder->fd, tmp.c_str(), t.folder->fd, t.finalName.c_str()) != 0) {
            const int err = errno;
            unlinkat(t.folder->fd, tmp.c_str(), 0);
            noteFailure(HB_ZE_CREAT, "cannot create " + t.displayName, err);
        }
    }

    void complete(std::unique_ptr<Task> t)
    {
        const CentralEntry &e = m_archive.directory().entries[t->index];
        if (t->folder)
            m_inFlight.erase(t->folder->key + t->finalName);
        m_reportedBytes += e.size;
        if (t->code == HB_ZE_ABORT) {
            m_cancelled = true;
            return;
        }
        if (t->code != 0) {
            noteFailure(t->code, t->error, t->sysErrno);
            return;
        }
        if (t->kind == TaskKind::Link) {
            finishLink(*t);
            return;
        }
        const std::string item = (m_test ? "Testing: " : "Extract: ") + e.name;
        if (m_msg.minor(item, 100))
            cancel();
        m_msg.info(HB_MSG_ITEM,
                   m_test ? "    testing: " + e.name + "   OK" : "  inflating: " + t->displayName,
                   int64_t(t->index));
    }

    // Folder times are set last: every file written into a folder changes its time.
    void restoreFolderTimes()
    {
        for (const auto &[parts, mtime] : m_folderTimes) {
            int err = 0;
            if (FolderRef f = folderFor(parts, parts.size(), &err)) {
                const timespec times[2] = {{time_t(mtime), 0}, {time_t(mtime), 0}};
                futimens(f->fd, times);
            }
        }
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
    Archive m_archive;
    bool m_test = false;
    std::string m_password, m_goodPassword;
    bool m_noMorePrompts = false;
    uint32_t m_action = 1, m_overwrite = 1;
    int m_allAnswer = 0;
    std::vector<size_t> m_selected;
    std::vector<uint64_t> m_limits;
    uint64_t m_totalBytes = 0, m_reportedBytes = 0;
    std::string m_destination;
    FolderRef m_root;
    std::unordered_map<std::string, std::pair<FolderRef, std::list<std::string>::iterator>>
        m_folders;
    std::list<std::string> m_folderUse;
    std::set<std::string> m_inFlight;
    DosNamer m_dos;
    std::vector<std::pair<std::vector<std::string>, int64_t>> m_folderTimes;
    mode_t m_umask = 022;
    ZipHandle m_mainZip;
    Shared m_shared;
    std::vector<std::unique_ptr<Helper>> m_helpers;
    std::vector<std::thread> m_threads;
    std::vector<Task *> m_running;
    size_t m_maxInFlight = 2;
    bool m_cancelled = false;
    int m_firstError = 0;
    size_t m_failures = 0;
};

} // namespace

int extractOrTest(HbZipCommand *command)
{
    Run run(command);
    return run.exec();
}

} // namespace hb::ziplib
