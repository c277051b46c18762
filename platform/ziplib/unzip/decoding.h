// SPDX-License-Identifier: GPL-3.0-or-later
// The decoding of one entry, as layers. Its stored bytes are read from the archive and, for an
// encrypted entry, decrypted: sources, pulled by the decoder. The decoder pushes the plain data
// through sinks: the size and CRC check, then the output and the progress count. Each layer
// answers the calls that concern it and passes the others to the next one: read(), remaining()
// (the bytes still to come), finish() (the checks that need the whole stream, after its end) and
// failure() (what made the last call fail).
#pragma once

#include "platform/core/pkwarecipher.h"
#include "platform/core/winzipaes.h"
#include "platform/ziplib/codecs/decoders.h"
#include "platform/ziplib/common/zipformat.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace hb::ziplib {

class Source
{
public:
    Source() = default;
    explicit Source(std::unique_ptr<Source> inner) : m_inner(std::move(inner)) {}
    virtual ~Source() = default;
    Source(const Source &) = delete;
    Source &operator=(const Source &) = delete;

    // Up to size bytes; 0 at the end, -1 on a failure that failure() describes.
    virtual long read(unsigned char *buffer, size_t size) { return m_inner->read(buffer, size); }
    virtual uint64_t remaining() const { return m_inner->remaining(); }
    virtual ZipError finish() { return m_inner ? m_inner->finish() : ZipError{}; }
    virtual ZipError failure() const { return m_inner ? m_inner->failure() : ZipError{}; }

protected:
    std::unique_ptr<Source> m_inner;
};

// The stored bytes of an entry: [start, start + size) of the archive file.
class StoredBytes : public Source
{
public:
    StoredBytes(int fd, uint64_t start, uint64_t size, std::string name)
        : m_fd(fd), m_pos(start), m_left(size), m_name(std::move(name))
    {
    }
    long read(unsigned char *buffer, size_t size) override;
    uint64_t remaining() const override { return m_left; }
    ZipError failure() const override;

private:
    int m_fd;
    uint64_t m_pos, m_left;
    int m_errno = 0;
    std::string m_name;
};

// An entry under traditional PKWARE encryption: a 12-byte header that checks the password, then
// the data.
class PkwareDecryption : public Source
{
public:
    PkwareDecryption(std::unique_ptr<Source> inner, std::string_view password)
        : Source(std::move(inner)), m_cipher(password)
    {
    }
    // Reads and checks the header: its last byte is the high byte of the entry's CRC or, as
    // writers that put the CRC after the data make it, of its time. Both are taken, as other
    // readers do: one wrong password in 128 passes here and fails the CRC check later.
    ZipError start(const CentralEntry &entry, bool *wrongPassword);
    long read(unsigned char *buffer, size_t size) override;

private:
    core::PkwareCipher m_cipher;
};

// An entry under WinZip AES encryption: salt and password verifier, the data, the authentication
// code, which finish() checks.
class AesDecryption : public Source
{
public:
    explicit AesDecryption(std::unique_ptr<Source> inner) : Source(std::move(inner)) {}
    ZipError start(const CentralEntry &entry, std::string_view password, bool *wrongPassword);
    long read(unsigned char *buffer, size_t size) override;
    uint64_t remaining() const override { return m_dataLeft; }
    ZipError finish() override;

private:
    core::WinZipAesDecryptor m_aes;
    uint64_t m_dataLeft = 0;
    std::string m_name;
};

// The stored bytes of an encrypted entry, decrypted with password, for the decoder: its
// encryption header is read and checked. *wrongPassword tells a password that does not fit
// from other failures.
ZipError openDecrypted(int fd, const CentralEntry &entry, uint64_t dataStart,
                       const std::string &password, std::unique_ptr<Source> *out,
                       bool *wrongPassword);

// Whether a traditionally encrypted entry whose header check password passed decodes under it
// to its size and CRC. The check byte lets one wrong password in 128 through; stored and deflate
// entries small enough to decode twice are decoded once more here to tell such a password from
// the right one. True for every other entry (the check byte alone decides, as in other readers)
// and when the data cannot be read (the entry's own decode reports that).
bool decryptsToItsCrc(int fd, const CentralEntry &entry, uint64_t dataStart,
                      const std::string &password);

class Sink
{
public:
    Sink() = default;
    explicit Sink(std::unique_ptr<Sink> next) : m_next(std::move(next)) {}
    virtual ~Sink() = default;
    Sink(const Sink &) = delete;
    Sink &operator=(const Sink &) = delete;

    // Takes a piece of plain data; false stops decoding (failure() says why; nothing: a stop).
    virtual bool write(const unsigned char *data, size_t size)
    {
        return !m_next || m_next->write(data, size);
    }
    virtual ZipError finish() { return m_next ? m_next->finish() : ZipError{}; }
    virtual ZipError failure() const { return m_next ? m_next->failure() : ZipError{}; }

protected:
    std::unique_ptr<Sink> m_next;
};

// The plain data is no longer than the entry's size, and at its end exactly that long with the
// entry's CRC (AE-2 entries carry none).
class SizeAndCrcCheck : public Sink
{
public:
    SizeAndCrcCheck(std::unique_ptr<Sink> next, const CentralEntry &entry)
        : Sink(std::move(next)), m_entry(entry)
    {
    }
    bool write(const unsigned char *data, size_t size) override;
    ZipError finish() override;
    ZipError failure() const override;

private:
    const CentralEntry &m_entry;
    uint32_t m_crc = 0;
    uint64_t m_produced = 0;
    bool m_tooLong = false;
};

// Writes the plain data to a file.
class FileOutput : public Sink
{
public:
    FileOutput(std::unique_ptr<Sink> next, int fd, std::string shown)
        : Sink(std::move(next)), m_fd(fd), m_shown(std::move(shown))
    {
    }
    bool write(const unsigned char *data, size_t size) override;
    ZipError failure() const override;

private:
    int m_fd;
    int m_errno = 0;
    bool m_failed = false;
    std::string m_shown;
};

// Collects a link's target (at most 4 KiB).
class LinkTargetOutput : public Sink
{
public:
    LinkTargetOutput(std::unique_ptr<Sink> next, std::string *target, std::string name)
        : Sink(std::move(next)), m_target(target), m_name(std::move(name))
    {
    }
    bool write(const unsigned char *data, size_t size) override;
    ZipError failure() const override;

private:
    std::string *m_target;
    std::string m_name;
    bool m_tooLong = false;
};

// Deflate entries up to this size (stored and plain) decode in one libdeflate call in the
// decoder's own buffers.
constexpr size_t kWholeDecodeLimit = 8u << 20;

// Memory for the large dictionaries of LZMA, xz and Zstandard decoders, and for the buffers of
// large deflate entries decoded whole, shared by all helpers.
class DictionaryBudget
{
public:
    explicit DictionaryBudget(uint64_t total) : m_left(total) {}
    // Takes amount until release(); waits while others hold too much, unless stop is set (then
    // nothing is taken and 0 returned).
    uint64_t take(uint64_t amount, const std::atomic<bool> &stop);
    // Takes amount when that much is free now; else nothing (0), without waiting.
    uint64_t tryTake(uint64_t amount);
    void release(uint64_t amount);

private:
    std::mutex m_mutex;
    std::condition_variable m_freed;
    uint64_t m_left;
};

// Whether decoding the entry waits for a share of the budget (the dictionary of a large LZMA,
// xz or Zstandard entry); every other use of the budget takes only what is free at once.
bool waitsForBudget(const CentralEntry &entry);

// The plain data of a large deflate entry inflated ahead of its turn by one helper, for the
// helper that later writes (or tests) the entry. Whichever comes first decides: the entry's own
// decode, finding the inflation not started, takes the entry over (the inflation then does
// nothing); finding it running, it waits for it. Only a successful inflation is handed over:
// after any failure the entry is decoded again in the usual way, which reports it.
class InflatedAhead
{
public:
    ~InflatedAhead();

private:
    friend class EntryDecoder;
    enum class State { Waiting, Running, Done, TakenOver };
    std::mutex m_mutex;
    std::condition_variable m_done;
    State m_state = State::Waiting;
    std::unique_ptr<unsigned char[]> m_plain; // the entry's size, when inflated
    DictionaryBudget *m_budget = nullptr;
    uint64_t m_taken = 0;
};

// Decodes entries one after another on one thread, keeping its buffers between them.
class EntryDecoder
{
public:
    // Pulls the entry's stored (decrypted) bytes from source and pushes its plain data into
    // sink; runs the checks of both at the end. The failure, or HB_ZE_ABORT (without a text)
    // when a sink stopped without one, or nothing. With ahead, the plain data inflated there is
    // used when there is some.
    ZipError decode(const CentralEntry &entry, Source &source, Sink &sink, DictionaryBudget &budget,
                    const std::atomic<bool> &stop, InflatedAhead *ahead = nullptr);

    // Inflates a deflate entry larger than the whole-entry buffers into ahead, holding its
    // memory from the budget, unless the entry was taken over first or the budget has no room
    // now.
    void inflateAhead(const CentralEntry &entry, Source &source, DictionaryBudget &budget,
                      InflatedAhead &ahead);

private:
    // The inflated data of ahead once its inflation ended; null when there is none.
    const unsigned char *claim(InflatedAhead &ahead, const std::atomic<bool> &stop);

    WholeInflater m_inflater;
    std::vector<unsigned char> m_in, m_out;
};

} // namespace hb::ziplib
