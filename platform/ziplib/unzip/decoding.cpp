// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ziplib/unzip/decoding.h"

#include "platform/ziplib/include/hbziplib.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <new>
#include <optional>

namespace hb::ziplib {

namespace {

constexpr size_t kWholeLimit = kWholeDecodeLimit;
// Link targets longer than this are refused by LinkTargetOutput as data longer than its header
// says.
constexpr size_t kLinkTargetLimit = 4096;
// LZMA, xz and Zstandard decoders of large entries may keep up to this much each (their
// dictionary, at most the entry's size).
constexpr uint64_t kDictionaryShareMax = 80ull << 20;

// A share of the dictionary budget for the life of one decoder (or of the buffers of one
// entry decoded whole).
class DictionaryShare
{
public:
    // Blocks in take until the budget has room or stop is set; when stopping, the share holds 0,
    // which the destructor releases harmlessly.
    DictionaryShare(DictionaryBudget &budget, uint64_t amount, const std::atomic<bool> &stop)
        : m_budget(budget), m_amount(budget.take(amount, stop))
    {
    }
    // A share taken already (tryTake).
    DictionaryShare(DictionaryBudget &budget, uint64_t taken) : m_budget(budget), m_amount(taken) {}
    // Releasing in the destructor returns the share on every way out of the decoder's scope, early
    // returns included.
    ~DictionaryShare() { m_budget.release(m_amount); }
    // Not copyable, so each share is released exactly once.
    DictionaryShare(const DictionaryShare &) = delete;
    DictionaryShare &operator=(const DictionaryShare &) = delete;

private:
    DictionaryBudget &m_budget;
    uint64_t m_amount;
};

} // namespace

// ---- Sources -------------------------------------------------------------------------------

long StoredBytes::read(unsigned char *buffer, size_t size)
{
    // m_left caps reading at the entry's stored size; 0 is returned once it is used up, or for a
    // zero size.
    const size_t n = size_t(std::min<uint64_t>(m_left, size));
    if (n == 0)
        return 0;
    if (!readFully(m_fd, m_pos, buffer, n)) {
        // errno is saved at once so failure() reports this error, not one left by a later call.
        m_errno = errno;
        return -1;
    }
    m_pos += n;
    m_left -= n;
    return long(n);
}

ZipError StoredBytes::failure() const
{
    return {HB_ZE_READ, m_errno, "cannot read " + m_name};
}

namespace {

// Reads exactly size bytes; false when the source fails or ends first (*ended tells which).
bool readExactly(Source &source, unsigned char *buffer, size_t size, bool *ended)
{
    *ended = false;
    for (size_t got = 0; got < size;) {
        const long n = source.read(buffer + got, size - got);
        // A negative return is a read failure, zero the end of the data; ended tells the caller
        // which error to report.
        if (n <= 0) {
            *ended = n == 0;
            return false;
        }
        got += size_t(n);
    }
    return true;
}

ZipError tooShort(const std::string &name)
{
    return {HB_ZE_FORM, 0, "encrypted data shorter than its encryption header: " + name};
}

} // namespace

ZipError PkwareDecryption::start(const CentralEntry &e, bool *wrongPassword)
{
    *wrongPassword = false;
    unsigned char header[core::PkwareCipher::kHeaderSize];
    bool ended = false;
    if (!readExactly(*m_inner, header, sizeof header, &ended))
        return ended ? tooShort(e.name) : m_inner->failure();
    m_cipher.decrypt(header, sizeof header);
    // The last decrypted header byte must match the high byte of the CRC or of the DOS time;
    // either is accepted, so a wrong password passes this check by chance about twice in 256.
    const unsigned char check = header[sizeof header - 1];
    if (check != uint8_t(e.crc >> 24) && check != uint8_t(e.dosTime >> 8)) {
        *wrongPassword = true;
        return {HB_ZE_OPEN, 0, "wrong password for " + e.name};
    }
    return {};
}

long PkwareDecryption::read(unsigned char *buffer, size_t size)
{
    // Only the bytes actually read are decrypted; the cipher state advances with every byte, so
    // data must pass through in order.
    const long n = m_inner->read(buffer, size);
    if (n > 0)
        m_cipher.decrypt(buffer, size_t(n));
    return n;
}

ZipError AesDecryption::start(const CentralEntry &e, std::string_view password, bool *wrongPassword)
{
    using Aes = core::WinZipAesDecryptor;
    *wrongPassword = false;
    m_name = e.name;
    // saltSize is 0 for an unknown strength, which is refused like an unknown aesVersion.
    const size_t saltSize = Aes::saltSize(e.aesStrength);
    if (e.aesVersion == 0 || saltSize == 0)
        return {HB_ZE_FORM, 0, "unknown AES encryption: " + e.name};
    // There must be room for salt, verifier and the trailing authentication code; zero bytes of
    // data between them is allowed.
    if (m_inner->remaining() < saltSize + Aes::kVerifierSize + Aes::kCodeSize)
        return tooShort(e.name);
    unsigned char head[16 + Aes::kVerifierSize];
    bool ended = false;
    if (!readExactly(*m_inner, head, saltSize + Aes::kVerifierSize, &ended))
        return ended ? tooShort(e.name) : m_inner->failure();
    // m_aes.start gets the password, the salt and the verifier that follows it; false from it is
    // taken as a wrong password.
    if (!m_aes.start(password, e.aesStrength, head, head + saltSize)) {
        *wrongPassword = true;
        return {HB_ZE_OPEN, 0, "wrong password for " + e.name};
    }
    // m_dataLeft stops short of the authentication code, so read never hands the code to a
    // decoder.
    m_dataLeft = m_inner->remaining() - Aes::kCodeSize;
    return {};
}

long AesDecryption::read(unsigned char *buffer, size_t size)
{
    size = size_t(std::min<uint64_t>(size, m_dataLeft));
    if (size == 0)
        return 0;
    const long n = m_inner->read(buffer, size);
    if (n > 0) {
        m_aes.decrypt(buffer, size_t(n));
        m_dataLeft -= uint64_t(n);
    }
    return n;
}

ZipError AesDecryption::finish()
{
    // The code covers all of the data, also what a decoder whose stream has an end mark left.
    unsigned char rest[4096];
    // n starts at 1 so that when no data is left the loop is skipped and ended starts false; if
    // the loop ends on 0 with data left, the data is too short, and on -1 the inner source's
    // failure is reported.
    long n = 1;
    while (m_dataLeft > 0 && (n = read(rest, sizeof rest)) > 0) {
    }
    unsigned char code[core::WinZipAesDecryptor::kCodeSize];
    bool ended = n == 0;
    if (m_dataLeft > 0 || !readExactly(*m_inner, code, sizeof code, &ended))
        return ended ? tooShort(m_name) : m_inner->failure();
    if (!m_aes.authentic(code))
        return {HB_ZE_TEST, 0, "authentication code mismatch (data damaged): " + m_name};
    return Source::finish();
}

ZipError openDecrypted(int fd, const CentralEntry &e, uint64_t dataStart,
                       const std::string &password, std::unique_ptr<Source> *out,
                       bool *wrongPassword)
{
    *wrongPassword = false;
    // Bit 6: PKWARE's strong encryption, which no open description covers.
    if (e.flags & 0x40)
        return {HB_ZE_FORM, 0, "encryption method not supported: " + e.name};
    // The stored bytes span the whole compressed size, encryption header, salt and authentication
    // code included.
    auto stored = std::make_unique<StoredBytes>(fd, dataStart, e.compressedSize, e.name);
    // Method 99 marks WinZip AES; every other method here is read with the traditional PKWARE
    // cipher.
    if (e.method == 99) {
        auto aes = std::make_unique<AesDecryption>(std::move(stored));
        if (ZipError err = aes->start(e, password, wrongPassword))
            return err;
        *out = std::move(aes);
        return {};
    }
    auto pkware = std::make_unique<PkwareDecryption>(std::move(stored), password);
    if (ZipError err = pkware->start(e, wrongPassword))
        return err;
    *out = std::move(pkware);
    return {};
}

bool decryptsToItsCrc(int fd, const CentralEntry &e, uint64_t dataStart,
                      const std::string &password)
{
    // Only stored or deflate entries up to 1 MiB stored and 16 MiB plain are test-decoded;
    // anything else returns true unchecked.
    constexpr uint64_t kStoredLimit = 1u << 20, kPlainLimit = 16u << 20;
    if (e.method == 99 || (e.realMethod != 0 && e.realMethod != 8) ||
        e.compressedSize > kStoredLimit || e.size > kPlainLimit)
        return true;
    auto source = std::make_unique<PkwareDecryption>(
        std::make_unique<StoredBytes>(fd, dataStart, e.compressedSize, e.name), password);
    bool wrong = false;
    // A start failure counts against the password only when it is the wrong-password case; other
    // failures return true.
    if (source->start(e, &wrong))
        return !wrong;
    SizeAndCrcCheck check(nullptr, e);
    // With a zero budget tryTake fails for any nonzero amount, so deflate entries above the
    // whole-decode limit stream rather than wait.
    DictionaryBudget noBudget(0); // stored and deflate data up to the limits need none
    const std::atomic<bool> stop{false};
    EntryDecoder decoder;
    const ZipError err = decoder.decode(e, *source, check, noBudget, stop);
    // Only test errors, a CRC or size mismatch or invalid compressed data, count as a wrong
    // password; read errors do not.
    return err.code != HB_ZE_TEST;
}

// ---- Sinks ---------------------------------------------------------------------------------

bool SizeAndCrcCheck::write(const unsigned char *data, size_t size)
{
    // Written as a subtraction so the sum cannot overflow, since m_produced never exceeds the
    // entry size; with size 10 and 8 produced, a 3-byte write is refused.
    if (size > m_entry.size - m_produced) {
        m_tooLong = true;
        return false;
    }
    m_crc = crc32Update(m_crc, data, size);
    m_produced += size;
    return Sink::write(data, size);
}

ZipError SizeAndCrcCheck::finish()
{
    if (m_produced != m_entry.size)
        return {HB_ZE_TEST, 0,
                "size mismatch (data shorter than its header says): " + m_entry.name};
    if (m_crc != m_entry.crc && m_entry.aesVersion != 2)
        return {HB_ZE_TEST, 0, "CRC error: " + m_entry.name};
    return Sink::finish();
}

ZipError SizeAndCrcCheck::failure() const
{
    // An overlong write shows as a test error rather than the base sink failure.
    if (m_tooLong)
        return {HB_ZE_TEST, 0, "data longer than its header says: " + m_entry.name};
    return Sink::failure();
}

bool FileOutput::write(const unsigned char *data, size_t size)
{
    size_t off = 0;
    while (off < size) {
        // Loops on short writes and retries a write interrupted by a signal.
        const ssize_t w = ::write(m_fd, data + off, size - off);
        if (w < 0 && errno == EINTR)
            continue;
        // Other failures, and a write of 0 bytes, end the output and keep errno for failure().
        if (w <= 0) {
            m_errno = errno;
            m_failed = true;
            return false;
        }
        off += size_t(w);
    }
    return Sink::write(data, size);
}

ZipError FileOutput::failure() const
{
    if (m_failed)
        return {HB_ZE_WRITE, m_errno, "cannot write " + m_shown};
    return Sink::failure();
}

bool LinkTargetOutput::write(const unsigned char *data, size_t size)
{
    if (m_target->size() + size > kLinkTargetLimit) {
        m_tooLong = true;
        return false;
    }
    m_target->append(reinterpret_cast<const char *>(data), size);
    return Sink::write(data, size);
}

ZipError LinkTargetOutput::failure() const
{
    if (m_tooLong)
        return {HB_ZE_TEST, 0, "data longer than its header says: " + m_name};
    return Sink::failure();
}

// ---- The dictionary budget -----------------------------------------------------------------

uint64_t DictionaryBudget::take(uint64_t amount, const std::atomic<bool> &stop)
{
    // Waits until the whole amount fits; a part is never handed out.
    std::unique_lock lock(m_mutex);
    // The stop flag is not announced: it is looked at every 100 ms.
    while (m_left < amount && !stop.load())
        m_freed.wait_for(lock, std::chrono::milliseconds(100));
    // 0 means nothing was taken; the caller's share then releases 0.
    if (m_left < amount)
        return 0; // stopping anyway
    m_left -= amount;
    return amount;
}

// Never waits: 0 when the amount does not fit now, which is also the result for an amount of 0.
uint64_t DictionaryBudget::tryTake(uint64_t amount)
{
    std::lock_guard lock(m_mutex);
    if (m_left < amount)
        return 0;
    m_left -= amount;
    return amount;
}

void DictionaryBudget::release(uint64_t amount)
{
    {
        std::lock_guard lock(m_mutex);
        m_left += amount;
    }
    // Notified after unlocking, and to all waiters, since one release may satisfy several takes.
    m_freed.notify_all();
}

bool waitsForBudget(const CentralEntry &e)
{
    const int method = e.realMethod;
    // Methods 14, 93 and 95 are LZMA, Zstandard and xz; their entries up to kWholeLimit take no
    // share.
    return (method == 14 || method == 93 || method == 95) && e.size > kWholeLimit;
}

// ---- Inflating ahead -----------------------------------------------------------------------

InflatedAhead::~InflatedAhead()
{
    // The plain data is freed before its share is returned, so the budget never counts memory
    // still held as free.
    m_plain.reset();
    if (m_budget && m_taken)
        m_budget->release(m_taken);
}

void EntryDecoder::inflateAhead(const CentralEntry &e, Source &source, DictionaryBudget &budget,
                                InflatedAhead &ahead)
{
    {
        // The state goes Waiting to Running to Done here, or Waiting to TakenOver in claim;
        // whichever locks first decides who decodes.
        std::lock_guard lock(ahead.m_mutex);
        if (ahead.m_state != InflatedAhead::State::Waiting)
            return; // taken over by the entry's own decode
        ahead.m_state = InflatedAhead::State::Running;
    }
    std::unique_ptr<unsigned char[]> plain;
    const uint64_t stored = source.remaining();
    uint64_t taken = 0;
    // Only deflate data is inflated ahead, and only when the stored and plain data fit in the
    // budget together right now.
    if (e.realMethod == 8 && e.size > 0 && stored > 0)
        taken = budget.tryTake(e.size + stored);
    if (taken) {
        // nothrow allocation: failing to get memory just leaves the entry without plain data.
        std::unique_ptr<unsigned char[]> in(new (std::nothrow) unsigned char[size_t(stored)]);
        plain.reset(new (std::nothrow) unsigned char[size_t(e.size)]);
        size_t got = 0;
        long n = 1;
        while (in && got < stored && (n = source.read(in.get() + got, size_t(stored) - got)) > 0)
            got += size_t(n);
        // Any short read, failed allocation or inflate error discards the plain data and returns
        // the whole share.
        if (!in || !plain || got < stored ||
            m_inflater.inflate(in.get(), size_t(stored), plain.get(), size_t(e.size)) !=
                DecodeStatus::Ok)
            plain.reset();
        in.reset();
        if (!plain) {
            budget.release(taken);
            taken = 0;
        } else {
            // Example: 10 MiB plain from 4 MiB stored takes 14 MiB, then returns 4, keeping 10
            // until the InflatedAhead is destroyed.
            budget.release(stored); // the stored data is gone; the plain data stays
            taken = e.size;
        }
    }
    // Done is published under the lock even with no plain data, so a waiting claim wakes and gets
    // null.
    std::lock_guard lock(ahead.m_mutex);
    ahead.m_plain = std::move(plain);
    ahead.m_budget = &budget;
    ahead.m_taken = taken;
    ahead.m_state = InflatedAhead::State::Done;
    ahead.m_done.notify_all();
}

const unsigned char *EntryDecoder::claim(InflatedAhead &ahead, const std::atomic<bool> &stop)
{
    std::unique_lock lock(ahead.m_mutex);
    if (ahead.m_state == InflatedAhead::State::Waiting) {
        // Taken over: inflateAhead will then return without work, and the caller decodes the entry
        // itself.
        ahead.m_state = InflatedAhead::State::TakenOver;
        return nullptr;
    }
    // The stop flag is not announced: it is looked at every 100 ms.
    while (ahead.m_state == InflatedAhead::State::Running && !stop.load())
        ahead.m_done.wait_for(lock, std::chrono::milliseconds(100));
    // Null when stop came while running or when the ahead attempt kept no plain data.
    return ahead.m_state == InflatedAhead::State::Done ? ahead.m_plain.get() : nullptr;
}

// ---- The decoder ---------------------------------------------------------------------------

namespace {

// Pushes plain data into sink in the pieces a streaming decoder would give.
DecodeStatus writePieces(const unsigned char *data, size_t size, Sink &sink)
{
    for (size_t off = 0; off < size;) {
        // kDecodePiece pieces make a sink see the same write sizes whether the entry was decoded
        // whole or streamed; a refused write becomes Stopped.
        const size_t piece = std::min(kDecodePiece, size - off);
        if (!sink.write(data + off, piece))
            return DecodeStatus::Stopped;
        off += piece;
    }
    return DecodeStatus::Ok;
}

// The end of a decode: the checks of source and sink after the data, or the failure.
ZipError finishDecode(const CentralEntry &e, Source &source, Sink &sink, DecodeStatus status,
                      const std::string &detail)
{
    switch (status) {
    case DecodeStatus::Ok:
        // The source finishes before the sink, so an AES authentication failure is reported before
        // the size and CRC checks.
        if (ZipError err = source.finish())
            return err;
        return sink.finish();
    case DecodeStatus::DataError:
        return {HB_ZE_TEST, 0,
                (detail.empty() ? "invalid compressed data" : detail) + ": " + e.name};
    case DecodeStatus::InputError:
        return source.failure();
    case DecodeStatus::Unsupported:
        return {HB_ZE_COMPERR, 0, detail + ": " + e.name};
    case DecodeStatus::Stopped:
        // A stop caused by the sink reports the sink's error; otherwise it is an abort with no
        // text.
        if (ZipError err = sink.failure())
            return err;
        return {HB_ZE_ABORT, 0, {}};
    }
    return {HB_ZE_LOGIC, 0, "unknown decoding state: " + e.name};
}

} // namespace

ZipError EntryDecoder::decode(const CentralEntry &e, Source &source, Sink &sink,
                              DictionaryBudget &budget, const std::atomic<bool> &stop,
                              InflatedAhead *ahead)
{
    const int method = e.realMethod;
    std::string detail;
    DecodeStatus status;
    // Plain data from the ahead pass is written as e.size bytes; the source is not read here but
    // is still finished.
    if (const unsigned char *plain = ahead ? claim(*ahead, stop) : nullptr) {
        status = writePieces(plain, size_t(e.size), sink);
        return finishDecode(e, source, sink, status, detail);
    }
    // Deflate data of up to 8 MiB is read whole and inflated in one call, in the decoder's own
    // buffers. Larger deflate entries are too, in buffers of their own, when the shared budget
    // has room for both at once now; else they stream.
    const uint64_t stored = source.remaining();
    bool whole = method == 8 && e.size <= kWholeLimit && stored <= kWholeLimit;
    std::optional<DictionaryShare> wholeShare;
    std::unique_ptr<unsigned char[]> largeIn, largeOut;
    // Example: 20 MiB plain from 5 MiB stored asks for 25 MiB without waiting; if the budget lacks
    // it or an allocation fails, the share is returned and the entry streams.
    if (!whole && method == 8 && e.size > 0 && stored > 0) {
        if (const uint64_t taken = budget.tryTake(e.size + stored)) {
            wholeShare.emplace(budget, taken);
            largeIn.reset(new (std::nothrow) unsigned char[size_t(stored)]);
            largeOut.reset(new (std::nothrow) unsigned char[size_t(e.size)]);
            whole = largeIn && largeOut;
            if (!whole) {
                largeIn.reset();
                largeOut.reset();
                wholeShare.reset();
            }
        }
    }
    if (whole) {
        // Entries within the limit reuse the decoder's m_in and m_out across calls.
        if (!largeIn) {
            m_in.resize(size_t(stored));
            m_out.resize(size_t(e.size));
        }
        unsigned char *const in = largeIn ? largeIn.get() : m_in.data();
        unsigned char *const out = largeOut ? largeOut.get() : m_out.data();
        const size_t inSize = size_t(stored), outSize = size_t(e.size);
        size_t got = 0;
        long n = 1;
        while (got < inSize && (n = source.read(in + got, inSize - got)) > 0)
            got += size_t(n);
        // The source ending early or failing is an input error; finishDecode reports the source's
        // failure.
        if (got < inSize) {
            status = DecodeStatus::InputError;
        } else if (m_inflater.inflate(in, inSize, out, outSize) != DecodeStatus::Ok) {
            status = DecodeStatus::DataError;
            detail = "invalid deflate data, or data longer or shorter than its header says";
        } else {
            status = writePieces(out, outSize, sink);
        }
        // Buffers grown past half the limit are dropped after the entry, so a decoder does not
        // keep large buffers between entries.
        if (m_in.capacity() > kWholeLimit / 2 || m_out.capacity() > kWholeLimit / 2) {
            m_in = {};
            m_out = {};
        }
    } else {
        // Streaming path: the decoder pulls from source and pushes into sink through these
        // callbacks.
        const RawInput in = [&](unsigned char *buf, size_t size) -> long {
            return source.read(buf, size);
        };
        const PlainOutput out = [&](const unsigned char *data, size_t size) {
            return sink.write(data, size);
        };
        std::optional<DictionaryShare> share;
        // The share is held until the else block ends, for the whole of decodeStream, and may
        // block here until the budget has room or stop is set.
        if (waitsForBudget(e))
            share.emplace(budget, std::min<uint64_t>(e.size, kDictionaryShareMax), stop);
        status = decodeStream(method, in, out, e.size, &detail);
    }
    return finishDecode(e, source, sink, status, detail);
}

} // namespace hb::ziplib
