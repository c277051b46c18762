// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ziplib/zip/pipeline.h"

#include "platform/ziplib/codecs/decoders.h"
#include "platform/ziplib/common/names.h"
#include "platform/ziplib/common/workerpool.h"
#include "platform/ziplib/zip/deflatejoin.h"

#include <fcntl.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <deque>
#include <memory>
#include <new>

namespace hb::ziplib {

namespace {

// Files up to the whole limit are one unit; larger ones are cut into pieces that are joined into
// one stream. The limit is set per run between these bounds, so that a run of a few large files
// still spreads over the helpers.
constexpr uint64_t kMinWholeLimit = 4ull << 20;
constexpr uint64_t kMaxWholeLimit = 16ull << 20;
constexpr uint64_t kPieceSize = 4ull << 20;
constexpr uint64_t kInFlightBudget = 96ull << 20;
// Large files are compressed ahead of their turn, largest first, so that the run ends on small
// files spread over every helper instead of one helper with the last large file. Their units wait,
// compressed, until the writer reaches them; these bytes bound that.
constexpr uint64_t kEarlyMin = 1ull << 20;
constexpr uint64_t kEarlyBudget = 64ull << 20;
constexpr size_t kReadStep = 64u << 10;
// Small files queue far ahead, so that a large file being compressed does not leave the other
// helpers idle; the byte budget bounds the memory.
constexpr size_t kMaxUnitsInFlight = 4096;
// Every file with units in flight stays open until it is written: at most this many, and at most
// a quarter of what the process may open (1,024 by default on a desktop), so that a tree of many
// small files never runs out of descriptors.
constexpr size_t kMaxOpenFiles = 1024;
constexpr size_t kMinOpenFiles = 16;

struct Unit : PoolJob
{
    size_t item = 0;
    int fd = -1;
    uint64_t offset = 0;
    uint64_t length = 0;
    bool piece = false; // part of a larger file (zlib, sync flush)
    bool last = true;
    bool store = false;
    int level = 6;
    int igzipLevel = -1; // 0 to 3: ISA-L's igzip at that level instead of libdeflate
    // results
    std::atomic<uint64_t> readBytes{0};
    std::vector<unsigned char> out;
    uint32_t crc = 0;
    uint64_t inSize = 0;
    bool stored = false; // a whole unit that did not shrink
    int code = 0;
    int sysErrno = 0;
    std::string text;
};

// A unit handed to the helpers, in the order of the file: watched while the pool has it, owned
// again once it is back.
struct UnitSlot
{
    const Unit *unit = nullptr;
    uint64_t length = 0;
    bool early = false;
    std::unique_ptr<Unit> back;
};

struct FileState
{
    int fd = -1;
    int openErrno = 0;
    uint64_t size = 0;
    bool store = false;
    uint64_t planned = 0; // bytes cut into units so far
    std::deque<UnitSlot> units;
    bool allPlanned = false;
    bool counted = false; // among the run's open files
    ~FileState()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool isValidUtf8Name(const std::string &s)
{
    return isValidUtf8(s);
}

bool isAscii(const std::string &s)
{
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

class CompressWorker : public WorkerPool::Worker
{
public:
    ~CompressWorker() override
    {
        for (auto *c : m_compressors)
            if (c)
                libdeflate_free_compressor(c);
    }

    void run(PoolJob &job, WorkerPool &pool) override
    {
        Unit &u = static_cast<Unit &>(job);
        if (pool.stopping())
            u.code = HB_ZE_ABORT;
        else
            process(u, pool);
    }

private:
    // Reads [offset, offset + length) into buf; the number of bytes read (fewer at the end).
    bool readRange(WorkerPool &pool, Unit &u, uint64_t offset, uint64_t length, unsigned char *buf,
                   uint64_t *got, bool count)
    {
        uint64_t done = 0;
        while (done < length) {
            if (!pool.passGate()) {
                u.code = HB_ZE_ABORT;
                return false;
            }
            const size_t step = size_t(std::min<uint64_t>(kReadStep, length - done));
            const ssize_t n = pread(u.fd, buf + done, step, off_t(offset + done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                u.code = HB_ZE_READ;
                u.sysErrno = errno;
                u.text = "cannot read the file";
                return false;
            }
            if (n == 0)
                break;
            done += uint64_t(n);
            if (count)
                u.readBytes.store(done, std::memory_order_relaxed);
        }
        *got = done;
        return true;
    }

    // A whole unit through igzip at its level: far less setting up per call than libdeflate's,
    // and several times its speed on data that does not compress. False when it did not shrink.
    bool compressFast(Unit &u, const unsigned char *in, size_t size)
    {
        constexpr size_t kLevelBuffer =
            std::max({ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT, ISAL_DEF_LVL3_DEFAULT});
        if (!m_igzip) {
            m_igzip = std::make_unique<isal_zstream>();
            m_igzipLevelBuffer.reset(new unsigned char[kLevelBuffer]);
        }
        isal_zstream &s = *m_igzip;
        isal_deflate_init(&s);
        s.level = uint32_t(std::clamp(u.igzipLevel, 0, 3));
        s.level_buf = s.level ? m_igzipLevelBuffer.get() : nullptr;
        s.level_buf_size = s.level ? uint32_t(kLevelBuffer) : 0;
        s.end_of_stream = 1;
        s.flush = NO_FLUSH;
        s.next_in = const_cast<unsigned char *>(in);
        s.avail_in = uint32_t(size);
        // Room for the input less one byte: what does not fit did not shrink.
        unsigned char *out = output(size);
        s.next_out = out;
        s.avail_out = uint32_t(size - 1);
        if (size < 2 || isal_deflate(&s) != COMP_OK || s.internal_state.state != ZSTATE_END)
            return false;
        u.out.assign(out, out + s.total_out);
        return true;
    }

    libdeflate_compressor *compressor(int level)
    {
        if (m_compressors.empty())
            m_compressors.assign(13, nullptr);
        level = std::clamp(level, 1, 12);
        if (!m_compressors[size_t(level)])
            m_compressors[size_t(level)] = libdeflate_alloc_compressor(level);
        return m_compressors[size_t(level)];
    }

    // The helper's input and output buffers, kept between units (at most one unit long and its
    // compressed bound): no allocation, page faults or zeroing per unit. A unit takes a copy of
    // what it produced, at its compressed size.
    struct Buffer
    {
        std::unique_ptr<unsigned char[]> data; // not zeroed: every use writes before it reads
        size_t size = 0;
        unsigned char *at_least(size_t length)
        {
            if (size < length) {
                data.reset(); // the old content is not needed
                const size_t grown = std::max(length, size + size / 2);
                data.reset(new unsigned char[grown]);
                size = grown;
            }
            return data.get();
        }
    };

    unsigned char *input(uint64_t length) { return m_input.at_least(size_t(length)); }
    unsigned char *output(size_t length) { return m_output.at_least(length); }

    void process(Unit &u, WorkerPool &pool)
    {
        unsigned char *in = input(u.length);
        uint64_t got = 0;
        if (!readRange(pool, u, u.piece ? u.offset : 0, u.length, in, &got, true))
            return;
        if (u.piece && got != u.length && !u.last) {
            u.code = HB_ZE_READ;
            u.text = "the file changed while it was read";
            return;
        }
        u.inSize = got;
        u.crc = uint32_t(crc32Update(0, in, size_t(got)));
        if (!u.piece) {
            if (!u.store && got > 0 && u.igzipLevel < 0 && looksCompressed(in, size_t(got)))
                u.igzipLevel = 1;
            if (!u.store && got > 0 && u.igzipLevel >= 0) {
                if (compressFast(u, in, size_t(got)))
                    return;
            } else if (!u.store && got > 0) {
                libdeflate_compressor *c = compressor(u.level);
                if (!c)
                    throw std::bad_alloc();
                const size_t bound = libdeflate_deflate_compress_bound(c, size_t(got));
                unsigned char *out = output(bound);
                const size_t n = libdeflate_deflate_compress(c, in, size_t(got), out, bound);
                if (n > 0 && n < got) {
                    u.out.assign(out, out + n);
                    return;
                }
            }
            u.stored = true;
            u.out.assign(in, in + got);
            return;
        }
        // A piece of a large file: compressed on its own and made to continue into the next.
        if (u.store) {
            u.out.assign(in, in + got);
            return;
        }
        libdeflate_compressor *c = compressor(u.level);
        if (!c)
            throw std::bad_alloc();
        const size_t bound = libdeflate_deflate_compress_bound(c, size_t(got));
        unsigned char *scratch = output(bound);
        const size_t n = libdeflate_deflate_compress(c, in, size_t(got), scratch, bound);
        std::vector<unsigned char> out;
        out.reserve(n + 16); // room for the bytes that make it continue
        out.assign(scratch, scratch + n);
        if (n > 0 && (u.last || makeJoinable(out))) {
            u.out = std::move(out);
            return;
        }
        // libdeflate's stream did not parse (never expected): zlib ends the piece instead.
        z_stream zs{};
        if (deflateInit2(&zs, std::clamp(u.level, 1, 9), Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) !=
            Z_OK)
            throw std::bad_alloc();
        out.assign(deflateBound(&zs, uLong(got)) + 64, 0);
        zs.next_in = in;
        zs.avail_in = uInt(got);
        zs.next_out = out.data();
        zs.avail_out = uInt(out.size());
        const int rc = deflate(&zs, u.last ? Z_FINISH : Z_SYNC_FLUSH);
        const bool ok = u.last ? rc == Z_STREAM_END : (rc == Z_OK && zs.avail_in == 0);
        out.resize(out.size() - zs.avail_out);
        deflateEnd(&zs);
        if (!ok) {
            u.code = HB_ZE_LOGIC;
            u.text = "compression failed";
            return;
        }
        u.out = std::move(out);
    }

    std::vector<libdeflate_compressor *> m_compressors;
    Buffer m_input;
    Buffer m_output;
    std::unique_ptr<isal_zstream> m_igzip;
    std::unique_ptr<unsigned char[]> m_igzipLevelBuffer;
};

class Pipeline
{
public:
    Pipeline(HbZipCommand *cmd, Messenger &msg, const PipelineSettings &settings,
             const std::vector<SourceItem> &items, ZipOutput &out, std::vector<OutEntry> &entries)
        : m_cmd(cmd), m_msg(msg), m_set(settings), m_items(items), m_out(out), m_entries(entries),
          m_files(items.size())
    {
        for (const SourceItem &it : items)
            m_total += it.size;
    }

    PipelineResult run()
    {
        PipelineResult r;
        r.written.assign(m_items.size(), false);
        startHelpers();
        for (size_t i = 0; i < m_items.size(); ++i) {
            const SourceItem &item = m_items[i];
            const std::string itemText = "Adding:  " + item.name;
            if (report(itemText, 0)) {
                r.error = {HB_ZE_ABORT, 0, "cancelled"};
                return r;
            }
            ZipError e;
            bool skipped = false;
            switch (item.kind) {
            case SourceItem::Kind::Folder:
                e = writeSmall(item, std::string());
                break;
            case SourceItem::Kind::Link:
                e = writeSmall(item, item.linkTarget);
                break;
            case SourceItem::Kind::File:
                e = writeFile(i, &skipped);
                break;
            }
            if (e) {
                r.error = e;
                return r;
            }
            if (skipped) {
                ++r.skipped;
                continue;
            }
            r.written[i] = true;
            if (item.kind != SourceItem::Kind::File)
                m_done += item.size; // a file's bytes are counted as they are written
            if (cancelled(m_msg.minor(itemText, 100))) {
                r.error = {HB_ZE_ABORT, 0, "cancelled"};
                return r;
            }
        }
        if (cancelled(m_msg.major(m_set.zipPath, 100)))
            r.error = {HB_ZE_ABORT, 0, "cancelled"};
        return r;
    }

private:
    // Whether the run is to stop: answer (a progress callback's), the pause gate, a helper that
    // met the gate closed. A helper's exception is thrown here.
    bool cancelled(bool answer)
    {
        if (answer)
            m_stopped = true;
        if (m_cmd->onGate && !m_cmd->onGate(m_cmd->pauseGate))
            m_stopped = true;
        if (m_pool) {
            if (m_stopped)
                m_pool->stop();
            m_pool->throwIfFailed();
            if (m_pool->stopping())
                m_stopped = true;
        }
        return m_stopped;
    }

    // The overall percent: the bytes of the items done, and of the unit being waited for or
    // written. It never goes back, also when a file turns out shorter than the walk saw it.
    int percent()
    {
        if (m_total == 0)
            return 0;
        const int p = int(std::min<uint64_t>(100, (m_done + m_partial) * 100 / m_total));
        m_shownPercent = std::max(m_shownPercent, p);
        return m_shownPercent;
    }

    // The item percent and the overall percent; true when the run is to stop.
    bool report(const std::string &itemText, int itemPercent)
    {
        return cancelled(m_msg.minor(itemText, itemPercent)) ||
               cancelled(m_msg.major(m_set.zipPath, percent()));
    }

    // The part of the current unit counted as done: what was read while it is waited for, then
    // what is written; it only grows until the unit's bytes move into m_done.
    void countPartial(uint64_t bytes) { m_partial = std::max(m_partial, bytes); }

    void startHelpers()
    {
        uint64_t fileBytes = 0;
        size_t files = 0;
        for (const SourceItem &it : m_items)
            if (it.kind == SourceItem::Kind::File) {
                fileBytes += it.size;
                ++files;
            }
        if (files == 0)
            return;
        const uint64_t units = std::max<uint64_t>(files, fileBytes / kPieceSize);
        m_maxUnits = kMaxUnitsInFlight;
        const unsigned helpers = WorkerPool::helpersFor(m_cmd, units);
        struct rlimit limit
        {
        };
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            m_maxOpenFiles =
                std::clamp<size_t>(size_t(limit.rlim_cur / 4), kMinOpenFiles, kMaxOpenFiles);
        m_wholeLimit = std::clamp<uint64_t>(fileBytes / (2 * uint64_t(helpers)), kMinWholeLimit,
                                            kMaxWholeLimit);
        if (helpers > 1) {
            for (size_t i = 0; i < m_items.size(); ++i)
                if (m_items[i].kind == SourceItem::Kind::File && m_items[i].size >= kEarlyMin &&
                    !storeFor(m_items[i]))
                    m_early.push_back(i);
            std::stable_sort(m_early.begin(), m_early.end(), [this](size_t a, size_t b) {
                return m_items[a].size > m_items[b].size;
            });
        }
        m_pool = std::make_unique<WorkerPool>(m_cmd, helpers,
                                              [] { return std::make_unique<CompressWorker>(); });
    }

    bool storeFor(const SourceItem &item) const
    {
        if (m_set.compFactor <= 0)
            return true;
        return !m_set.storeSuffixes.empty() && hasStoreSuffix(item.name, m_set.storeSuffixes);
    }

    // Queues units while the budget allows: those of the largest files ahead of their turn
    // while the early budget allows, the others in item order.
    void topUp()
    {
        while (m_inFlightUnits < m_maxUnits &&
               (m_inFlightBytes < kInFlightBudget || m_inFlightUnits == 0)) {
            if (!planEarly() && !planInOrder())
                return;
        }
    }

    bool planEarly()
    {
        while (m_earlyNext < m_early.size()) {
            const size_t i = m_early[m_earlyNext];
            const Prepared p = prepare(i);
            if (p == Prepared::Blocked)
                return false;
            if (p == Prepared::Done) {
                ++m_earlyNext;
                continue;
            }
            const FileState &fs = *m_files[i];
            if (m_earlyBytes + std::min(nextUnitLength(fs), kPieceSize) > kEarlyBudget)
                return false;
            planUnit(i, true);
            return true;
        }
        return false;
    }

    bool planInOrder()
    {
        for (;;) {
            while (m_planItem < m_items.size() &&
                   (m_items[m_planItem].kind != SourceItem::Kind::File ||
                    (m_files[m_planItem] && m_files[m_planItem]->allPlanned)))
                ++m_planItem;
            if (m_planItem >= m_items.size())
                return false;
            const Prepared p = prepare(m_planItem);
            if (p == Prepared::Blocked)
                return false;
            if (p == Prepared::Ready) {
                planUnit(m_planItem, false);
                return true;
            }
        }
    }

    enum class Prepared { Ready, Done, Blocked };

    // Opens item i's file once: Ready when it has units left to plan, Done when not (or it could
    // not be opened), Blocked when as many files are open as the run keeps open at once (the
    // writer's own file is opened whatever the count: force).
    Prepared prepare(size_t i, bool force = false)
    {
        if (!m_files[i]) {
            if (!force && m_openFiles >= m_maxOpenFiles)
                return Prepared::Blocked;
            auto fs = std::make_unique<FileState>();
            fs->store = storeFor(m_items[i]);
            fs->fd = ::open(m_items[i].path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            struct stat st
            {
            };
            if (fs->fd < 0) {
                fs->openErrno = errno;
                fs->allPlanned = true;
            } else if (fstat(fs->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
                fs->openErrno = errno ? errno : EINVAL;
                fs->allPlanned = true;
                ::close(fs->fd);
                fs->fd = -1;
            } else {
                fs->size = uint64_t(st.st_size);
                fs->counted = true;
                ++m_openFiles;
            }
            m_files[i] = std::move(fs);
        }
        return m_files[i]->allPlanned ? Prepared::Done : Prepared::Ready;
    }

    // The file no longer counts as open: written (and closed), or given up (and closed once the
    // helpers are gone, since one may still be reading it).
    void finishFile(FileState &fs, bool close)
    {
        if (fs.counted) {
            fs.counted = false;
            --m_openFiles;
        }
        if (close && fs.fd >= 0) {
            ::close(fs.fd);
            fs.fd = -1;
        }
    }

    uint64_t nextUnitLength(const FileState &fs) const
    {
        return fs.size <= m_wholeLimit ? fs.size : std::min(kPieceSize, fs.size - fs.planned);
    }

    void planUnit(size_t i, bool early)
    {
        FileState &fs = *m_files[i];
        auto u = std::make_unique<Unit>();
        u->item = i;
        u->fd = fs.fd;
        u->store = fs.store;
        if (fs.size <= m_wholeLimit) {
            u->length = fs.size;
            fs.allPlanned = true;
        } else {
            u->piece = true;
            u->offset = fs.planned;
            u->length = std::min(kPieceSize, fs.size - fs.planned);
            fs.planned += u->length;
            u->last = fs.planned >= fs.size;
            fs.allPlanned = u->last;
        }
        u->level = libdeflateLevelFor(m_set.compFactor, u->length, u->piece);
        u->igzipLevel = igzipLevelFor(m_set.compFactor, u->length, u->piece);
        m_inFlightBytes += u->length;
        ++m_inFlightUnits;
        if (early)
            m_earlyBytes += u->length;
        fs.units.push_back(UnitSlot{u.get(), u->length, early, nullptr});
        m_pool->submit(std::move(u), early);
    }

    // Puts units the helpers finished back into their slots; a unit whose file gave up on it
    // (dropUnits) has none and goes.
    void receive(std::vector<std::unique_ptr<PoolJob>> jobs)
    {
        for (auto &job : jobs) {
            std::unique_ptr<Unit> u(static_cast<Unit *>(job.release()));
            for (UnitSlot &slot : m_files[u->item]->units) {
                if (slot.unit == u.get()) {
                    slot.back = std::move(u);
                    break;
                }
            }
        }
    }

    // Waits for a unit, making progress callbacks about every 100 ms while it waits. False on
    // cancel.
    bool waitFor(UnitSlot &slot, const std::string &itemText, uint64_t itemDone, uint64_t itemSize)
    {
        using Clock = std::chrono::steady_clock;
        constexpr auto kReport = std::chrono::milliseconds(100);
        auto next = Clock::now() + kReport;
        while (!slot.back) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
            receive(m_pool->collect(1, std::max(left, std::chrono::milliseconds(1))));
            topUp(); // units that came back make room: keep the helpers fed meanwhile
            if (slot.back || Clock::now() < next)
                continue;
            next = Clock::now() + kReport;
            countPartial(slot.unit->readBytes.load(std::memory_order_relaxed));
            const int itemPercent =
                itemSize ? int(std::min<uint64_t>(99, (itemDone + m_partial) * 100 / itemSize)) : 0;
            if (report(itemText, itemPercent))
                return false; // the helpers stop at their next gate
        }
        return true;
    }

    OutEntry newEntry(const SourceItem &item) const
    {
        OutEntry e;
        e.rawName = item.name;
        if (isValidUtf8Name(item.name) && !isAscii(item.name))
            e.flags |= 0x0800;
        e.dosTime = unixToDosTime(item.mtime);
        uint32_t dos = 0;
        if (item.kind == SourceItem::Kind::Folder)
            dos |= 0x10;
        if (!(item.mode & S_IWUSR))
            dos |= 0x01;
        e.externalAttributes = uint32_t(item.mode) << 16 | dos;
        return e;
    }

    ZipError writeSmall(const SourceItem &item, const std::string &content)
    {
        OutEntry e = newEntry(item);
        e.method = 0;
        const bool encrypt = m_set.password && !content.empty();
        EntryWriter w(m_out, e, item.mtime, content.size(), encrypt ? m_set.password : nullptr);
        if (ZipError err = w.begin())
            return err;
        const auto *p = reinterpret_cast<const unsigned char *>(content.data());
        if (!content.empty())
            if (ZipError err = w.data(p, content.size()))
                return err;
        if (ZipError err = w.finish(uint32_t(crc32Update(0, p, content.size())), content.size()))
            return err;
        m_entries.push_back(std::move(e));
        itemMessage(item, "stored", 0);
        return {};
    }

    void itemMessage(const SourceItem &item, const char *how, int saved)
    {
        if (m_msg.quiet())
            return;
        m_msg.info(HB_MSG_ITEM,
                   "  adding: " + item.name + " (" + how + " " + std::to_string(saved) + "%)",
                   int64_t(m_entries.size() - 1));
    }

    ZipError unreadable(const SourceItem &item, int code, int err, const std::string &text,
                        bool *skipped)
    {
        if (m_set.skipUnreadable) {
            m_msg.warning(code, "skipped, " + text + ": " + item.path, err);
            *skipped = true;
            return {};
        }
        return {code, err, text + ": " + item.path};
    }

    // A unit leaves the budgets: written, or given up.
    void release(const UnitSlot &slot)
    {
        m_inFlightBytes -= slot.length;
        --m_inFlightUnits;
        if (slot.early)
            m_earlyBytes -= slot.length;
    }

    // Gives up a file's units that are still queued or in flight (after a failure of one of
    // them): queued ones never run, running ones go when they come back.
    void dropUnits(size_t item, FileState &fs)
    {
        m_pool->takeQueued(
            [item](const PoolJob &job) { return static_cast<const Unit &>(job).item == item; });
        for (const UnitSlot &slot : fs.units)
            release(slot);
        fs.units.clear();
    }

    ZipError writeFile(size_t i, bool *skipped)
    {
        const SourceItem &item = m_items[i];
        const std::string itemText = "Adding:  " + item.name;
        prepare(i, true);
        FileState &fs = *m_files[i];
        if (fs.fd < 0 || fs.openErrno) {
            const int err = fs.openErrno;
            const int code =
                (err == ENOENT || err == EACCES || err == EPERM) ? HB_ZE_OPEN : HB_ZE_READ;
            return unreadable(item, code, err, "cannot open the file", skipped);
        }
        OutEntry e = newEntry(item);
        e.method = fs.store ? 0 : 8;
        const uint64_t entryStart = m_out.position();
        // The header is written once the first unit is back: a whole file that did not shrink
        // is stored, and its header says so from the start.
        std::unique_ptr<EntryWriter> w;
        const auto begin = [&]() -> ZipError {
            w = std::make_unique<EntryWriter>(m_out, e, item.mtime, fs.size, m_set.password);
            return w->begin();
        };
        uint32_t crc = 0;
        uint64_t size = 0;
        for (;;) {
            topUp();
            if (fs.units.empty()) {
                if (fs.allPlanned)
                    break;
                continue;
            }
            if (!waitFor(fs.units.front(), itemText, size, fs.size))
                return {HB_ZE_ABORT, 0, "cancelled"};
            Unit &u = *fs.units.front().back;
            if (u.code) {
                const int code = u.code, err = u.sysErrno;
                const std::string text = u.text;
                m_partial = 0;
                dropUnits(i, fs);
                finishFile(fs, false);
                if (code == HB_ZE_ABORT)
                    return {HB_ZE_ABORT, 0, "cancelled"};
                if (ZipError te = m_out.truncateTo(entryStart))
                    return te;
                return unreadable(item, code, err, text, skipped);
            }
            if (!w) {
                if (!u.piece && u.stored)
                    e.method = 0;
                if (ZipError err = begin())
                    return err;
            }
            // Written in steps of 64 KiB of the file's data, with a progress report after each.
            const uint64_t steps = std::max<uint64_t>(1, u.inSize / kReadStep);
            for (uint64_t k = 0; k < steps; ++k) {
                const size_t from = size_t(u.out.size() * k / steps);
                const size_t to = size_t(u.out.size() * (k + 1) / steps);
                if (to > from)
                    if (ZipError err = w->data(u.out.data() + from, to - from))
                        return err;
                if (k + 1 < steps) {
                    countPartial(u.inSize * (k + 1) / steps);
                    const int itemPercent =
                        fs.size ? int(std::min<uint64_t>(99, (size + m_partial) * 100 / fs.size))
                                : 0;
                    if (report(itemText, itemPercent))
                        return {HB_ZE_ABORT, 0, "cancelled"};
                }
            }
            m_partial = 0;
            crc = size == 0 ? u.crc : uint32_t(crc32_combine(crc, u.crc, z_off_t(u.inSize)));
            size += u.inSize;
            release(fs.units.front());
            m_done += u.inSize;
            fs.units.pop_front();
            if (report(itemText,
                       fs.size ? int(std::min<uint64_t>(100, size * 100 / fs.size)) : 100))
                return {HB_ZE_ABORT, 0, "cancelled"};
        }
        if (!w)
            if (ZipError err = begin())
                return err;
        const uint64_t overhead = m_set.password ? 12 : 0;
        if (e.method == 8 && w->dataWritten() >= size + overhead) {
            // A large file that did not shrink: stored instead, read again in order.
            if (ZipError err = rewriteStored(item, fs, entryStart, e, w, &crc, &size))
                return err;
        }
        if (ZipError err = w->finish(crc, size))
            return err;
        const int saved =
            size ? int(100 - std::min<uint64_t>(100, e.compressedSize * 100 / size)) : 0;
        m_entries.push_back(std::move(e));
        finishFile(fs, true);
        itemMessage(item, m_entries.back().method == 8 ? "deflated" : "stored", saved);
        return {};
    }

    ZipError rewriteStored(const SourceItem &item, FileState &fs, uint64_t entryStart, OutEntry &e,
                           std::unique_ptr<EntryWriter> &w, uint32_t *crc, uint64_t *size)
    {
        if (ZipError err = m_out.truncateTo(entryStart))
            return err;
        e = newEntry(item);
        e.method = 0;
        w = std::make_unique<EntryWriter>(m_out, e, item.mtime, fs.size, m_set.password);
        if (ZipError err = w->begin())
            return err;
        std::vector<unsigned char> buf(1u << 20);
        uint64_t done = 0;
        uint32_t c = 0;
        while (done < *size) {
            if (cancelled(false))
                return {HB_ZE_ABORT, 0, "cancelled"};
            const size_t step = size_t(std::min<uint64_t>(buf.size(), *size - done));
            if (!readFully(fs.fd, done, buf.data(), step))
                return {HB_ZE_READ, errno, "cannot read the file: " + item.path};
            c = uint32_t(crc32Update(c, buf.data(), step));
            if (ZipError err = w->data(buf.data(), step))
                return err;
            done += step;
        }
        if (c != *crc)
            return {HB_ZE_READ, 0, "the file changed while it was read: " + item.path};
        return {};
    }

    HbZipCommand *m_cmd;
    Messenger &m_msg;
    const PipelineSettings &m_set;
    const std::vector<SourceItem> &m_items;
    ZipOutput &m_out;
    std::vector<OutEntry> &m_entries;
    std::vector<std::unique_ptr<FileState>> m_files;
    size_t m_planItem = 0;
    uint64_t m_wholeLimit = kMinWholeLimit;
    size_t m_openFiles = 0;
    size_t m_maxOpenFiles = kMaxOpenFiles;
    std::vector<size_t> m_early; // large files, largest first
    size_t m_earlyNext = 0;
    uint64_t m_earlyBytes = 0;
    uint64_t m_inFlightBytes = 0;
    size_t m_inFlightUnits = 0;
    size_t m_maxUnits = 1;
    uint64_t m_total = 0;
    uint64_t m_done = 0;
    uint64_t m_partial = 0;
    int m_shownPercent = 0;
    bool m_stopped = false;
    // Last: its helpers end before the files they read are closed.
    std::unique_ptr<WorkerPool> m_pool;
};

} // namespace

int igzipLevelFor(int compFactor, uint64_t unitLength, bool piece)
{
    // Factor 1 on files under 16 KiB: igzip's level 2 costs half of libdeflate's fastest level
    // there, for archives about 1 % larger in that band; both corpora stay smaller than 7-Zip's.
    return compFactor == 1 && !piece && unitLength < (16u << 10) ? 2 : -1;
}

bool looksCompressed(const unsigned char *data, size_t size)
{
    // Two windows of 8 KiB, at the start and in the middle, whose bytes are spread almost evenly
    // over all 256 values (at least 7.9 bits of entropy a byte): compressed or encrypted data,
    // which no deflate level shrinks by more than a fraction of a percent.
    constexpr size_t kWindow = 8u << 10;
    if (size < (64u << 10))
        return false;
    for (const size_t at : {size_t(0), (size / 2) & ~size_t(63)}) {
        uint32_t counts[256] = {};
        for (size_t i = 0; i < kWindow; ++i)
            ++counts[data[at + i]];
        double bits = 0;
        for (const uint32_t c : counts)
            if (c)
                bits -= double(c) * std::log2(double(c) / kWindow);
        if (bits / kWindow < 7.9)
            return false;
    }
    return true;
}

int libdeflateLevelFor(int compFactor, uint64_t unitLength, bool piece)
{
    // Measured with bench/engines_bench.py on its two corpora (headers and documentation with
    // one large library; many small files with some large programs), every choice the fastest
    // that keeps the archive no larger than the peer's on both:
    //   factor 1 against 7-Zip's fastest deflate (7zz -mx=1): level 1 for units under 16 KiB
    //     (igzip takes most of them, igzipLevelFor), level 4 for whole files and for the pieces
    //     of files beyond the whole limit, level 2 for whole files from 4 MiB on (programs and
    //     libraries, where level 4 costs most per byte saved);
    //   factor 5 against Info-ZIP's zip -5: level 5 (lazy matching) for units under 256 KiB and
    //     level 4 from there on, where its gain costs most per byte.
    // Factors 2 and 3 take level 4 throughout, factor 4 the levels of factor 5; levels 6, 7, 9
    // and 10 (near-optimal parsing, smaller than zip -9 and still faster) serve factors 6 to 9.
    constexpr uint64_t kSmall = 16u << 10, kMedium = 256u << 10, kLarge = 4u << 20;
    switch (std::clamp(compFactor, 0, 9)) {
    case 0:
        return 0;
    case 1:
        if (unitLength < kSmall)
            return 1;
        return !piece && unitLength >= kLarge ? 2 : 4;
    case 2:
    case 3:
        return 4;
    case 4:
    case 5:
        return unitLength < kMedium ? 5 : 4;
    case 6:
        return 6;
    case 7:
        return 7;
    case 8:
        return 9;
    default:
        return 10;
    }
}

PipelineResult writeEntries(HbZipCommand *cmd, Messenger &msg, const PipelineSettings &settings,
                            const std::vector<SourceItem> &items, ZipOutput &out,
                            std::vector<OutEntry> &entries)
{
    // A helper's exception comes here through the pool; the writer's caller gets a code and puts
    // the zip back as after any failure.
    try {
        Pipeline p(cmd, msg, settings, items, out, entries);
        return p.run();
    } catch (...) {
        PipelineResult r;
        r.written.assign(items.size(), false);
        r.error = failureOf(std::current_exception());
        return r;
    }
}

} // namespace hb::ziplib
