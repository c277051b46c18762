// SPDX-License-Identifier: GPL-3.0-or-later
// The decoding of one entry, as layers. Its stored bytes are read from the archive and, for an
// encrypted entry, decrypted: sources, pulled by the decoder. The decoder pushes the plain data
// through sinks: the size and CRC check, then the output and the progress count. Each layer
// answers the calls that concern it and passes the others to the next one: read(), finish()
// (the checks that need the whole stream, after its end) and failure() (what made the last call
// fail).
#pragma once

#include "platform/ziplib/codecs/decoders.h"
#include "platform/ziplib/common/zipformat.h"
#include "platform/ziplib/unzip/archive.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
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
    ZipError failure() const override;

private:
    int m_fd;
    uint64_t m_pos, m_left;
    int m_errno = 0;
    std::string m_name;
};

// An encrypted entry's data as libzip decrypts it (still compressed), at most limit bytes.
class LibzipDecrypted : public Source
{
public:
    LibzipDecrypted(ZipFileHandle file, uint64_t limit, std::string name)
        : m_file(std::move(file)), m_left(limit), m_name(std::move(name))
    {
    }
    long read(unsigned char *buffer, size_t size) override;
    ZipError failure() const override;

private:
    ZipFileHandle m_file;
    uint64_t m_left;
    std::string m_name;
};

// Checks the authentication code of a stored AE-2 entry after its end: such an entry carries no
// CRC, and libzip reports a wrong code of it exactly as the CRC error it cannot help finding.
class AesAuthentication : public Source
{
public:
    AesAuthentication(std::unique_ptr<Source> inner, int fd, uint64_t dataStart,
                      const CentralEntry &entry, std::string password)
        : Source(std::move(inner)), m_fd(fd), m_dataStart(dataStart), m_entry(entry),
          m_password(std::move(password))
    {
    }
    ZipError finish() override;

private:
    int m_fd;
    uint64_t m_dataStart;
    const CentralEntry &m_entry;
    std::string m_password;
};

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

// Memory for the large dictionaries of LZMA, xz and Zstandard decoders, shared by all helpers.
class DictionaryBudget
{
public:
    explicit DictionaryBudget(uint64_t total) : m_left(total) {}
    // Takes amount until release(); waits while others hold too much, unless stop is set (then
    // nothing is taken and 0 returned).
    uint64_t take(uint64_t amount, const std::atomic<bool> &stop);
    void release(uint64_t amount);

private:
    std::mutex m_mutex;
    std::condition_variable m_freed;
    uint64_t m_left;
};

// Decodes entries one after another on one thread, keeping its buffers between them.
class EntryDecoder
{
public:
    // Pulls the entry's stored (decrypted) bytes from source and pushes its plain data into
    // sink; runs the checks of both at the end. The failure, or HB_ZE_ABORT (without a text)
    // when a sink stopped without one, or nothing.
    ZipError decode(const CentralEntry &entry, Source &source, Sink &sink, DictionaryBudget &budget,
                    const std::atomic<bool> &stop);

private:
    WholeInflater m_inflater;
    std::vector<unsigned char> m_in, m_out;
};

} // namespace hb::ziplib
