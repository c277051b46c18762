// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/bytes.h"
#include "platform/ziplib/zip/repair.h"

#include "platform/ziplib/codecs/decoders.h"
#include "platform/ziplib/common/ziplock.h"
#include "platform/ziplib/common/zipformat.h"
#include "platform/ziplib/zip/newzipfile.h"
#include "platform/ziplib/zip/sources.h"
#include "platform/ziplib/zip/zipwriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <tuple>

namespace hb::ziplib {

namespace {

using core::le16;
using core::le32;
using core::le64;

constexpr uint32_t kDescriptorSig = 0x08074b50;
constexpr size_t kScanStep = 1u << 20;

// A central directory record found anywhere in the file.
struct FoundCentral
{
    CentralEntry entry;
    CentralExtras extras;
    uint16_t localNameLength = 0;
};

// One entry as recovered: where its compressed data lies and what describes it.
struct Recovered
{
    uint64_t headerPos = 0;
    uint64_t dataStart = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint32_t crc = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t dosTime = 0;
    std::string rawName;
    std::string localExtra; // without Zip64
    const FoundCentral *central = nullptr;
    uint64_t end = 0; // after the data and its descriptor
};

struct LocalHeader
{
    uint16_t flags = 0, method = 0, nameLength = 0, extraLength = 0;
    uint32_t dosTime = 0, crc = 0;
    uint64_t compressedSize = 0, size = 0;
    std::string rawName, extra;
    bool zip64 = false;
};

std::string withoutZip64(const std::string &extra, LocalHeader *h)
{
    std::string out;
    size_t p = 0;
    while (p + 4 <= extra.size()) {
        const auto *d = reinterpret_cast<const unsigned char *>(extra.data() + p);
        const uint16_t id = le16(d), len = le16(d + 2);
        if (p + 4 + len > extra.size())
            break;
        if (id == 0x0001) {
            if (h) {
                h->zip64 = true;
                size_t f = 0;
                if (h->size == 0xFFFFFFFFu && f + 8 <= len) {
                    h->size = le64(d + 4 + f);
                    f += 8;
                }
                if (h->compressedSize == 0xFFFFFFFFu && f + 8 <= len)
                    h->compressedSize = le64(d + 4 + f);
            }
        } else {
            out.append(extra, p, 4 + len);
        }
        p += 4 + len;
    }
    return out;
}

// How often the bytes of the file may be decoded in one repair. Records can point at the same
// bytes from any number of places (thousands of headers in front of one stream, each starting a
// little further on); whatever they claim, each piece of the file is decoded at most kPasses
// times over, so a repair costs at most a few times what reading the file once does. A check
// that would go past it fails, and its entry counts as lost. An honest damaged file never comes
// near it: each entry's data is decoded once, and a few times more only where its header is
// damaged and the directory's description is tried in its place.
class DecodeBudget
{
public:
    static constexpr uint64_t kPiece = 64u << 10;
    static constexpr uint64_t kPasses = 4;

    explicit DecodeBudget(uint64_t fileSize) : m_used(size_t(fileSize / kPiece + 1), 0) {}

    // Counts [pos, pos + n) as decoded; false when a piece of it has no budget left.
    bool charge(uint64_t pos, uint64_t n)
    {
        bool within = true;
        while (n > 0) {
            const size_t index = size_t(pos / kPiece);
            if (index >= m_used.size())
                return false;
            const uint64_t take = std::min(n, kPiece - pos % kPiece);
            m_used[index] += take;
            within = within && m_used[index] <= kPasses * kPiece;
            pos += take;
            n -= take;
        }
        return within;
    }
    bool exhausted(uint64_t pos) const
    {
        const size_t index = size_t(pos / kPiece);
        return index >= m_used.size() || m_used[index] >= kPasses * kPiece;
    }

private:
    std::vector<uint64_t> m_used; // bytes decoded in each piece of the file
};

// Where recovered entries lie, from their local header to the end of their data: an entry that
// overlaps one already kept is a second record of the same data, or a header inside it.
class Extents
{
public:
    bool overlaps(uint64_t begin, uint64_t end) const
    {
        auto it = m_spans.upper_bound(begin);
        if (it != m_spans.end() && it->first < end)
            return true;
        return it != m_spans.begin() && std::prev(it)->second > begin;
    }
    void add(uint64_t begin, uint64_t end) { m_spans[begin] = std::max(end, begin + 1); }

private:
    std::map<uint64_t, uint64_t> m_spans; // begin -> end
};

class Repair
{
public:
    Repair(HbZipCommand *cmd, Messenger &msg, int fd, uint64_t fileSize)
        : m_cmd(cmd), m_msg(msg), m_fd(fd), m_size(fileSize), m_budget(fileSize), m_in(256u << 10),
          m_out(256u << 10)
    {
    }

    bool cancelled(uint64_t position)
    {
        const int percent = m_size ? int(position * 100 / m_size) : 100;
        if (m_msg.major(m_cmd->lpszZipFile, std::min(percent, 100)))
            return true;
        return m_cmd->onGate && !m_cmd->onGate(m_cmd->pauseGate);
    }

    // Every position of a signature in the file.
    std::vector<uint64_t> findSignatures(uint32_t sig)
    {
        std::vector<uint64_t> out;
        std::vector<unsigned char> buf(kScanStep + 3);
        for (uint64_t pos = 0; pos < m_size; pos += kScanStep) {
            const size_t n = size_t(std::min<uint64_t>(kScanStep + 3, m_size - pos));
            if (!readFully(m_fd, pos, buf.data(), n))
                break;
            for (size_t i = 0; i + 4 <= n; ++i)
                if (buf[i] == 'P' && buf[i + 1] == 'K' && le32(&buf[i]) == sig && (i < kScanStep))
                    out.push_back(pos + i);
        }
        return out;
    }

    void readCentralRecords()
    {
        for (uint64_t pos : findSignatures(kCentralSig)) {
            unsigned char h[46];
            if (pos + 46 > m_size || !readFully(m_fd, pos, h, 46))
                continue;
            const size_t nameLen = le16(h + 28), extraLen = le16(h + 30), commentLen = le16(h + 32);
            if (nameLen == 0 || pos + 46 + nameLen + extraLen + commentLen > m_size)
                continue;
            std::string rest(nameLen + extraLen + commentLen, '\0');
            if (!readFully(m_fd, pos + 46, rest.data(), rest.size()))
                continue;
            FoundCentral f;
            CentralEntry &e = f.entry;
            e.madeBy = le16(h + 4);
            e.flags = le16(h + 8);
            e.method = le16(h + 10);
            e.dosTime = le32(h + 12);
            e.crc = le32(h + 16);
            e.compressedSize = le32(h + 20);
            e.size = le32(h + 24);
            e.internalAttributes = le16(h + 36);
            e.externalAttributes = le32(h + 38);
            e.localOffset = le32(h + 42);
            e.rawName = rest.substr(0, nameLen);
            f.extras.versionNeeded = le16(h + 6);
            LocalHeader z64;
            z64.size = e.size;
            z64.compressedSize = e.compressedSize;
            f.extras.extra = withoutZip64(rest.substr(nameLen, extraLen), &z64);
            // The Zip64 field of a central record also holds the offset.
            if (z64.zip64) {
                e.size = z64.size;
                e.compressedSize = z64.compressedSize;
                const std::string x = rest.substr(nameLen, extraLen);
                size_t p = 0;
                while (p + 4 <= x.size()) {
                    const auto *d = reinterpret_cast<const unsigned char *>(x.data() + p);
                    const uint16_t id = le16(d), len = le16(d + 2);
                    if (id == 0x0001) {
                        size_t f8 = 0;
                        if (le32(h + 24) == 0xFFFFFFFFu)
                            f8 += 8;
                        if (le32(h + 20) == 0xFFFFFFFFu)
                            f8 += 8;
                        if (e.localOffset == 0xFFFFFFFFu && f8 + 8 <= len)
                            e.localOffset = le64(d + 4 + f8);
                    }
                    p += 4 + len;
                }
            }
            f.extras.comment = rest.substr(nameLen + extraLen);
            m_central.push_back(std::move(f));
        }
        for (const FoundCentral &f : m_central)
            m_centralByName.emplace(f.entry.rawName, &f);
    }

    std::optional<LocalHeader> readLocal(uint64_t pos)
    {
        unsigned char h[30];
        if (pos + 30 > m_size || !readFully(m_fd, pos, h, 30) || le32(h) != kLocalSig)
            return std::nullopt;
        LocalHeader l;
        l.flags = le16(h + 6);
        l.method = le16(h + 8);
        l.dosTime = le32(h + 10);
        l.crc = le32(h + 14);
        l.compressedSize = le32(h + 18);
        l.size = le32(h + 22);
        l.nameLength = le16(h + 26);
        l.extraLength = le16(h + 28);
        if (l.nameLength == 0 || pos + 30 + l.nameLength + l.extraLength > m_size)
            return std::nullopt;
        std::string rest(size_t(l.nameLength) + l.extraLength, '\0');
        if (!readFully(m_fd, pos + 30, rest.data(), rest.size()))
            return std::nullopt;
        l.rawName = rest.substr(0, l.nameLength);
        l.extra = withoutZip64(rest.substr(l.nameLength), &l);
        return l;
    }

    // Decodes [start, start + csize) (with known false, deflate only: up to the stream's end),
    // returns true with the sizes and CRC when the data decodes completely.
    //
    // Records may claim the same data any number of times, so each outcome is kept: a deflate
    // stream is decoded once from a given start, up to its end, and that one decode answers every
    // compressed size claimed for it; stored data and the other methods are kept by start and
    // claimed sizes. What no record can make repeat is limited by the budget below.
    bool check(uint16_t method, uint64_t start, bool known, uint64_t *csize, uint64_t *size,
               uint32_t *crc)
    {
        const uint64_t limit = known ? start + *csize : m_size;
        if (limit > m_size || start > limit)
            return false;
        if (method != 8 && (!known || (method != 0 && !canDecode(method))))
            return false;
        const DecodeKey key = method == 8   ? DecodeKey{8, start, 0, 0}
                              : method == 0 ? DecodeKey{0, start, *csize, 0}
                                            : DecodeKey{method, start, *csize, *size};
        auto [it, fresh] = m_decoded.try_emplace(key);
        if (fresh)
            it->second = method == 8   ? inflateFrom(start)
                         : method == 0 ? storedCrc(start, limit)
                                       : decodeOther(method, start, limit, *size);
        const Decoded &d = it->second;
        if (!d.ok || (method == 8 && known && d.used != *csize))
            return false;
        *csize = d.used;
        *size = d.produced;
        *crc = d.crc;
        return true;
    }

    // One decode's outcome: the compressed bytes it used, the plain bytes and their CRC.
    struct Decoded
    {
        bool ok = false;
        uint64_t used = 0, produced = 0;
        uint32_t crc = 0;
    };
    using DecodeKey = std::tuple<uint16_t, uint64_t, uint64_t, uint64_t>;

    Decoded storedCrc(uint64_t start, uint64_t limit)
    {
        Decoded d;
        for (uint64_t p = start; p < limit;) {
            const size_t n = size_t(std::min<uint64_t>(m_in.size(), limit - p));
            if (!m_budget.charge(p, n) || !readFully(m_fd, p, m_in.data(), n))
                return {};
            d.crc = uint32_t(crc32Update(d.crc, m_in.data(), n));
            p += n;
        }
        d.ok = true;
        d.used = d.produced = limit - start;
        return d;
    }

    // A deflate stream from start up to its end, wherever that is in the file.
    Decoded inflateFrom(uint64_t start)
    {
        z_stream zs{};
        if (inflateInit2(&zs, -15) != Z_OK)
            return {};
        Decoded d;
        uint64_t p = start, charged = 0;
        int rc = Z_OK;
        // Reads grow from a small first piece, so that a short entry reads little past its end.
        size_t piece = 4u << 10;
        while (rc != Z_STREAM_END) {
            if (zs.avail_in == 0) {
                if (p >= m_size || m_budget.exhausted(p))
                    break;
                const size_t n =
                    size_t(std::min<uint64_t>(std::min(piece, m_in.size()), m_size - p));
                piece *= 2;
                if (!readFully(m_fd, p, m_in.data(), n))
                    break;
                p += n;
                zs.next_in = m_in.data();
                zs.avail_in = uInt(n);
            }
            zs.next_out = m_out.data();
            zs.avail_out = uInt(m_out.size());
            rc = inflate(&zs, Z_NO_FLUSH);
            const size_t got = m_out.size() - zs.avail_out;
            d.crc = uint32_t(crc32Update(d.crc, m_out.data(), got));
            d.produced += got;
            // Only what the decoder took counts against the budget, not what was read ahead.
            const bool within = m_budget.charge(start + charged, zs.total_in - charged);
            charged = zs.total_in;
            if ((rc != Z_OK && rc != Z_STREAM_END) || !within)
                break;
        }
        d.used = zs.total_in;
        inflateEnd(&zs);
        d.ok = rc == Z_STREAM_END;
        return d;
    }

    Decoded decodeOther(uint16_t method, uint64_t start, uint64_t limit, uint64_t expectedSize)
    {
        Decoded d;
        uint64_t p = start;
        RawInput input = [&](unsigned char *b, size_t n) -> long {
            n = size_t(std::min<uint64_t>(n, limit - p));
            if (n == 0)
                return 0;
            if (!m_budget.charge(p, n) || !readFully(m_fd, p, b, n))
                return -1;
            p += n;
            return long(n);
        };
        PlainOutput output = [&](const unsigned char *data, size_t n) {
            d.crc = uint32_t(crc32Update(d.crc, data, n));
            d.produced += n;
            return true;
        };
        std::string detail;
        d.ok = decodeStream(method, input, output, expectedSize, &detail) == DecodeStatus::Ok;
        d.used = limit - start;
        return d;
    }

    // The data descriptor after an entry's data, when it agrees with what was found.
    bool descriptorAt(uint64_t pos, const Recovered &r, bool wide, uint64_t *length)
    {
        unsigned char d[24];
        const size_t need = wide ? 24 : 16;
        const size_t have = size_t(std::min<uint64_t>(need, m_size > pos ? m_size - pos : 0));
        if (have < (wide ? 20u : 12u) || !readFully(m_fd, pos, d, have))
            return false;
        size_t o = 0;
        if (have >= 4 && le32(d) == kDescriptorSig)
            o = 4;
        if (o + (wide ? 20u : 12u) > have)
            return false;
        if (le32(d + o) != r.crc)
            return false;
        const uint64_t cs = wide ? le64(d + o + 4) : le32(d + o + 4);
        if (cs != r.compressedSize)
            return false;
        *length = o + (wide ? 20 : 12);
        return true;
    }

    // The first signed data descriptor behind dataStart whose compressed size is the distance
    // from dataStart to it; false when none of the next few descriptor signatures is one.
    bool signedDescriptorAfter(uint64_t dataStart, bool wide, uint64_t *csize, uint64_t *size,
                               uint32_t *crc)
    {
        if (!m_descriptorsFound) {
            m_descriptors = findSignatures(kDescriptorSig);
            m_descriptorsFound = true;
        }
        // A few candidates each: real data holds the signature by chance only rarely, and a
        // crafted file full of signatures must not make the repair quadratic.
        constexpr int kCandidates = 16;
        auto it = std::lower_bound(m_descriptors.begin(), m_descriptors.end(), dataStart);
        for (int n = 0; it != m_descriptors.end() && n < kCandidates; ++it, ++n) {
            unsigned char d[24];
            const size_t need = wide ? 24 : 16;
            if (*it + need > m_size || !readFully(m_fd, *it, d, need))
                continue;
            const uint64_t cs = wide ? le64(d + 8) : le32(d + 8);
            if (cs != *it - dataStart)
                continue;
            *crc = le32(d + 4);
            *csize = cs;
            *size = wide ? le64(d + 16) : le32(d + 12);
            return true;
        }
        return false;
    }

    // An entry whose local header lies at pos, checked; nullopt when it does not check out.
    // Examined once: every later record that names the same header gets the same answer.
    std::optional<Recovered> entryAt(uint64_t pos)
    {
        auto [it, fresh] = m_entries.try_emplace(pos);
        if (fresh)
            it->second = examine(pos);
        return it->second;
    }

    std::optional<Recovered> examine(uint64_t pos)
    {
        std::optional<LocalHeader> l = readLocal(pos);
        if (!l)
            return std::nullopt;
        Recovered r;
        r.headerPos = pos;
        r.dataStart = pos + 30 + l->nameLength + l->extraLength;
        r.flags = l->flags;
        r.method = l->method;
        r.dosTime = l->dosTime;
        r.rawName = l->rawName;
        r.localExtra = l->extra;
        if (auto it = m_centralByName.find(l->rawName); it != m_centralByName.end())
            r.central = it->second;
        uint64_t csize = l->compressedSize, size = l->size;
        uint32_t crc = l->crc;
        const bool descriptor = l->flags & 0x0008;
        if (descriptor && r.central) {
            csize = r.central->entry.compressedSize;
            size = r.central->entry.size;
            crc = r.central->entry.crc;
        } else if (descriptor) {
            csize = 0; // found by decoding
            size = 0;
        }
        if (l->flags & 0x0001) {
            // Encrypted: the data cannot be checked without decrypting; its extent must be known
            // and followed by what a zip holds next. Without a directory record (a growth killed
            // after it wrote over the old directory) the signed data descriptor that gives the
            // very length of the data before it marks the extent.
            if (descriptor && !r.central &&
                !signedDescriptorAfter(r.dataStart, l->zip64, &csize, &size, &crc))
                return std::nullopt;
            r.compressedSize = csize;
            r.size = size;
            r.crc = crc;
            if (r.dataStart + csize > m_size)
                return std::nullopt;
        } else {
            uint64_t cs = csize, sz = size;
            uint32_t c = 0;
            if (r.method == 0 && descriptor && !r.central)
                return std::nullopt;
            const bool known = !descriptor || r.central;
            if (!check(r.method, r.dataStart, known, &cs, &sz, &c))
                return std::nullopt;
            if ((!descriptor || r.central) && (c != crc || sz != size))
                return std::nullopt;
            r.compressedSize = cs;
            r.size = sz;
            r.crc = c;
        }
        r.end = r.dataStart + r.compressedSize;
        bool confirmed = false; // a descriptor that agrees with the sizes vouches for the extent
        if (descriptor) {
            uint64_t len = 0;
            const bool wide = l->zip64 || r.size >= 0xFFFFFFFFull;
            if (descriptorAt(r.end, r, wide, &len)) {
                r.end += len;
                confirmed = true;
            } else if (!r.central) {
                return std::nullopt;
            }
        } else if (r.central && r.central->entry.crc == l->crc &&
                   r.central->entry.compressedSize == l->compressedSize) {
            confirmed = true;
        }
        if ((l->flags & 0x0001) && !confirmed) {
            // What follows must be a header, the directory or the end of the file.
            unsigned char s[4];
            if (r.end < m_size) {
                if (r.end + 4 > m_size || !readFully(m_fd, r.end, s, 4))
                    return std::nullopt;
                const uint32_t v = le32(s);
                if (v != kLocalSig && v != kCentralSig && v != 0x06054b50 && v != 0x06064b50)
                    return std::nullopt;
            }
        }
        return r;
    }

    // An entry the central directory describes whose local header is damaged: its data is
    // found from the directory's name length and checked against the directory's CRC.
    std::optional<Recovered> entryFromCentral(const FoundCentral &f, uint64_t prefix)
    {
        const CentralEntry &e = f.entry;
        if (e.flags & 0x0001)
            return std::nullopt;
        const uint64_t pos = prefix + e.localOffset;
        if (pos + 30 > m_size)
            return std::nullopt;
        unsigned char h[30];
        if (!readFully(m_fd, pos, h, 30))
            return std::nullopt;
        std::vector<uint64_t> extraLengths = {le16(h + 28), f.extras.extra.size(), 0};
        for (uint64_t x : extraLengths) {
            Recovered r;
            r.headerPos = pos;
            r.dataStart = pos + 30 + e.rawName.size() + x;
            r.flags = e.flags & ~0x0008;
            r.method = e.method;
            r.dosTime = e.dosTime;
            r.rawName = e.rawName;
            r.central = &f;
            uint64_t cs = e.compressedSize, sz = e.size;
            uint32_t c = 0;
            if (r.dataStart + cs > m_size)
                continue;
            if (!check(e.method, r.dataStart, true, &cs, &sz, &c) || c != e.crc || sz != e.size)
                continue;
            r.compressedSize = cs;
            r.size = sz;
            r.crc = c;
            r.end = r.dataStart + cs;
            return r;
        }
        return std::nullopt;
    }

    int run(bool harder, std::vector<Recovered> *out, size_t *expected)
    {
        readCentralRecords();
        const std::vector<uint64_t> locals = findSignatures(kLocalSig);
        *expected = std::max(m_central.size(), locals.size());
        if (!harder) {
            ArchiveDirectory dir;
            if (!readArchiveDirectory(m_fd, &dir) && !dir.entries.empty()) {
                // First-Aid with a readable directory: every entry it names whose data is whole,
                // found at its recorded place or, when that moved, through its local header. A
                // record of data another record already gave is dropped, as readers refuse it.
                std::multimap<std::string, uint64_t> localByName;
                for (uint64_t pos : locals)
                    if (std::optional<LocalHeader> l = readLocal(pos))
                        localByName.emplace(l->rawName, pos);
                Extents kept;
                for (const CentralEntry &e : dir.entries) {
                    const uint64_t at = dir.prefix + e.localOffset;
                    if (cancelled(at))
                        return HB_ZE_ABORT;
                    std::optional<Recovered> r = entryAt(at);
                    if (r && r->rawName != e.rawName)
                        r.reset();
                    for (auto [it, end] = localByName.equal_range(e.rawName); !r && it != end; ++it)
                        r = entryAt(it->second);
                    for (auto [it, end] = m_centralByName.equal_range(e.rawName); !r && it != end;
                         ++it)
                        if (it->second->entry.localOffset == e.localOffset) {
                            r = entryFromCentral(*it->second, dir.prefix);
                            break;
                        }
                    if (r && !kept.overlaps(r->headerPos, r->end)) {
                        kept.add(r->headerPos, r->end);
                        out->push_back(std::move(*r));
                    }
                }
                *expected = dir.entries.size();
                return HB_ZE_OK;
            }
            // First-Aid without a directory (a broken download): from the first local header on,
            // entry after entry, up to the first one that is not whole.
            if (locals.empty())
                return HB_ZE_OK;
            uint64_t pos = locals.front();
            while (pos < m_size) {
                if (cancelled(pos))
                    return HB_ZE_ABORT;
                std::optional<Recovered> r = entryAt(pos);
                if (!r)
                    break;
                pos = r->end;
                out->push_back(std::move(*r));
            }
            return HB_ZE_OK;
        }
        // Surgery: every local header signature, in file order; an entry that checks out is
        // kept and the scan goes on behind it, so headers inside its data are never examined.
        Extents kept;
        uint64_t after = 0;
        for (uint64_t pos : locals) {
            if (pos < after)
                continue;
            if (cancelled(pos))
                return HB_ZE_ABORT;
            if (std::optional<Recovered> r = entryAt(pos)) {
                after = r->end;
                kept.add(r->headerPos, r->end);
                out->push_back(std::move(*r));
            }
        }
        // Entries the directory names that were not found through their local header.
        std::set<std::string> have;
        for (const Recovered &r : *out)
            have.insert(r.rawName);
        const uint64_t prefix = locals.empty() ? 0 : locals.front();
        for (const FoundCentral &f : m_central) {
            if (have.count(f.entry.rawName))
                continue;
            if (cancelled(prefix + f.entry.localOffset))
                return HB_ZE_ABORT;
            for (uint64_t p : {uint64_t(0), prefix}) {
                std::optional<Recovered> r = entryFromCentral(f, p);
                // It must not overlap an entry already recovered.
                if (r && !kept.overlaps(r->headerPos, r->end)) {
                    have.insert(f.entry.rawName);
                    kept.add(r->headerPos, r->end);
                    out->push_back(std::move(*r));
                    break;
                }
            }
        }
        std::sort(out->begin(), out->end(),
                  [](const Recovered &a, const Recovered &b) { return a.headerPos < b.headerPos; });
        return HB_ZE_OK;
    }

private:
    HbZipCommand *m_cmd;
    Messenger &m_msg;
    int m_fd;
    uint64_t m_size;
    DecodeBudget m_budget;
    std::vector<unsigned char> m_in, m_out;
    std::map<DecodeKey, Decoded> m_decoded;
    std::map<uint64_t, std::optional<Recovered>> m_entries; // entryAt by header position
    std::vector<FoundCentral> m_central;
    std::multimap<std::string, const FoundCentral *> m_centralByName;
    std::vector<uint64_t> m_descriptors; // positions of data descriptor signatures, found once
    bool m_descriptorsFound = false;
};

// Writes the recovered entries with fresh local headers and a new directory.
ZipError writeRecovered(int fd, const std::vector<Recovered> &entries, const std::string &comment,
                        ZipOutput &out)
{
    std::vector<OutEntry> central;
    std::string h;
    auto put16 = [&](uint32_t v) {
        h += char(v & 0xFF);
        h += char((v >> 8) & 0xFF);
    };
    auto put32 = [&](uint32_t v) {
        put16(v);
        put16(v >> 16);
    };
    for (const Recovered &r : entries) {
        OutEntry e;
        if (r.central) {
            CentralExtras x = r.central->extras;
            e = outEntryFor(r.central->entry, x, out.position());
        } else {
            e.rawName = r.rawName;
            e.madeBy = 0x0014; // DOS attributes: nothing is known about the file
            e.extra = r.localExtra;
            if (!r.rawName.empty() && r.rawName.back() == '/')
                e.externalAttributes = 0x10;
        }
        e.rawName = r.rawName;
        e.flags = r.flags;
        e.method = r.method;
        e.dosTime = r.dosTime;
        e.crc = r.crc;
        e.compressedSize = r.compressedSize;
        e.size = r.size;
        e.localOffset = out.position();
        const bool descriptor = r.flags & 0x0008;
        const bool zip64 = r.size >= 0xFFFFFFFFull || r.compressedSize >= 0xFFFFFFFFull;
        e.versionNeeded = zip64 ? 45 : 20;
        h.clear();
        put32(kLocalSig);
        put16(e.versionNeeded);
        put16(e.flags);
        put16(e.method);
        put32(e.dosTime);
        put32(descriptor ? 0 : e.crc);
        put32(zip64 ? 0xFFFFFFFFu : descriptor ? 0 : uint32_t(e.compressedSize));
        put32(zip64 ? 0xFFFFFFFFu : descriptor ? 0 : uint32_t(e.size));
        put16(uint32_t(e.rawName.size()));
        std::string extra = r.localExtra;
        if (zip64) {
            std::string z;
            std::swap(h, z);
            put16(0x0001);
            put16(16);
            put32(uint32_t(e.size));
            put32(uint32_t(e.size >> 32));
            put32(uint32_t(e.compressedSize));
            put32(uint32_t(e.compressedSize >> 32));
            std::swap(h, z);
            extra = z + extra;
        }
        put16(uint32_t(extra.size()));
        h += e.rawName;
        h += extra;
        if (ZipError err = out.write(h.data(), h.size()))
            return err;
        if (ZipError err = out.copyFrom(fd, r.dataStart, r.compressedSize))
            return err;
        if (descriptor) {
            h.clear();
            put32(kDescriptorSig);
            put32(e.crc);
            if (zip64) {
                put32(uint32_t(e.compressedSize));
                put32(uint32_t(e.compressedSize >> 32));
                put32(uint32_t(e.size));
                put32(uint32_t(e.size >> 32));
            } else {
                put32(uint32_t(e.compressedSize));
                put32(uint32_t(e.size));
            }
            if (ZipError err = out.write(h.data(), h.size()))
                return err;
        }
        central.push_back(std::move(e));
    }
    return writeCentralDirectory(out, central, comment);
}

// A self-extractor's program stays in front of the repaired archive: when the file starts as a
// program (ELF, or "MZ" for a Windows one), the bytes before the first recovered entry are kept and
// the new offsets count from the start of the file. Anything else in front is garbage and goes.
uint64_t programInFront(int fd, const std::vector<Recovered> &entries)
{
    unsigned char magic[4] = {};
    if (::pread(fd, magic, sizeof magic, 0) != ssize_t(sizeof magic))
        return 0;
    const bool program = std::memcmp(magic,
                                     "\x7f"
                                     "ELF",
                                     4) == 0 ||
                         std::memcmp(magic, "MZ", 2) == 0;
    if (!program)
        return 0;
    uint64_t first = UINT64_MAX;
    for (const Recovered &r : entries)
        first = std::min(first, r.headerPos);
    return first == UINT64_MAX ? 0 : first;
}

} // namespace

int repairArchive(HbZipCommand *cmd, Messenger &msg)
{
    if (!cmd->lpszZipFile || !*cmd->lpszZipFile) {
        msg.error(HB_ZE_PARMS, "no zip file given");
        return HB_ZE_PARMS;
    }
    char cwd[PATH_MAX];
    const std::string path = absolutePath(cmd->lpszZipFile, getcwd(cwd, sizeof cwd) ? cwd : "/");
    // The repair holds the zip alone from its first read to the replacement; a zip left by a
    // growth that died half way is restored from its journal first, when there is one.
    ZipLock lock;
    int openErrno = 0;
    if (const int rc = lock.acquire(cmd, msg, path, true, &openErrno); rc == HB_ZE_OPEN) {
        const int code = openErrno == ENOENT ? HB_ZE_NAME : HB_ZE_OPEN;
        msg.error(code, "cannot open the zip file " + path, openErrno);
        return code;
    } else if (rc) {
        return rc;
    }
    const int fd = lock.fd();
    struct stat st
    {
    };
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        msg.error(HB_ZE_OPEN, "not a regular file: " + path);
        return HB_ZE_OPEN;
    }
    if (!(st.st_mode & S_IWUSR)) {
        msg.error(HB_ZE_CREAT, "the zip file " + path + " is read-only");
        return HB_ZE_CREAT;
    }
    removeLeftovers(path);
    const bool harder = cmd->Options & HB_OPT_FIX_HARDER;
    Repair repair(cmd, msg, fd, uint64_t(st.st_size));
    std::vector<Recovered> entries;
    size_t expected = 0;
    if (int rc = repair.run(harder, &entries, &expected))
        return rc;
    if (entries.empty()) {
        msg.error(HB_ZE_FORM, "no entry could be recovered from " + path);
        return HB_ZE_FORM;
    }
    // The comment survives when the end record can still be read.
    std::string comment;
    ArchiveDirectory dir;
    if (!readArchiveDirectory(fd, &dir))
        comment = dir.comment;

    NewZipFile file;
    ZipError e = file.create(path);
    if (!e) {
        ZipOutput out(file.fd(), 0);
        if (const uint64_t program = programInFront(fd, entries))
            e = out.copyFrom(fd, 0, program);
        if (!e)
            e = writeRecovered(fd, entries, comment, out);
    }
    if (!e)
        e = file.replace(st.st_mode & 07777);
    if (e) {
        msg.error(e.code, e.text, e.sysErrno);
        return e.code;
    }
    const size_t lost = expected > entries.size() ? expected - entries.size() : 0;
    const std::string text =
        "recovered " + std::to_string(entries.size()) + " entries, lost " + std::to_string(lost);
    if (lost)
        msg.warning(HB_ZE_OK, text);
    else
        msg.info(HB_MSG_INFO, text, int64_t(entries.size()), 0);
    msg.major(cmd->lpszZipFile, 100);
    return HB_ZE_OK;
}

} // namespace hb::ziplib
