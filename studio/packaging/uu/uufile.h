// SPDX-License-Identifier: GPL-3.0-or-later
// File access of the UU/XX components: a buffered writer whose failures are seen where they
// happen, a reader of lines with bounded memory, and the two ways an output file is created.
// Every descriptor is close-on-exec. One object belongs to one run.
#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <string>
#include <string_view>

namespace hb::packaging::detail {

class OutputFile
{
public:
    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    ~OutputFile(); // closes without reporting

    void adopt(int fd);
    bool isOpen() const { return m_fd >= 0; }
    // Buffers the bytes; flushes when the buffer is full. False when a flush failed.
    bool write(std::string_view bytes);
    bool flush();
    // Flushes and closes; *flushFailed tells which of the two failed.
    bool close(bool *flushFailed = nullptr);

private:
    int m_fd = -1;
    std::string m_buffer;
};

class InputFile
{
public:
    InputFile() = default;
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;
    ~InputFile();

    // Opens a regular file for reading; false (errno kept) otherwise.
    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    long long size() const { return m_size; }
    long long position() const { return m_position; }
    // True when path names the open file itself (checked without following a last link).
    bool isSameFile(const QString &path) const;
    bool failed() const { return m_failed; } // a read error happened (it reads as the end)

    // The next byte without consuming it; -1 at the end.
    int peek();
    bool atEnd() { return peek() < 0; }

    // Reads one line up to and including its line feed, or to the end of the file. The first
    // maxKeep bytes are kept in line (without the line feed), the rest is read and dropped.
    // Returns false when the file was already at its end.
    bool readLine(std::string &line, std::size_t maxKeep, bool *hadLineFeed = nullptr);

    // Reads a piece of a line: carriage returns are dropped, and the piece ends at a line feed
    // (consumed, *endedLine true), at the end of the file, or after maxChars characters (a line
    // feed that follows at once, after carriage returns, is consumed too). False at the end.
    bool readPiece(std::string &piece, std::size_t maxChars, bool *endedLine);

private:
    bool fill();

    int m_fd = -1;
    long long m_size = 0;
    unsigned long long m_device = 0;
    unsigned long long m_inode = 0;
    long long m_position = 0;
    bool m_failed = false;
    std::string m_buffer;
    std::size_t m_begin = 0;
};

// Creates or truncates path for writing; its missing folders are created first. When creating
// fails and the file exists without its owner's write bit, the bit is added and creating is tried
// once more. Returns the descriptor, or -1 with errno set.
int createOutputFile(const QString &path);

// The output of a decode: written beside its target baseFolder/folders.../fileName under a fresh
// temporary name and put in the target's place only by commit(), so a run that fails leaves no
// partial file and an existing target as it was. No link is followed in the given components (a
// link, or anything else than a folder where a folder belongs, fails); missing folders are
// created, baseFolder too. Only a regular file in the target's place is ever replaced. Not
// committed, the temporary file is removed when the object goes.
class ReplacingOutput
{
public:
    ReplacingOutput() = default;
    ReplacingOutput(const ReplacingOutput &) = delete;
    ReplacingOutput &operator=(const ReplacingOutput &) = delete;
    ~ReplacingOutput();

    // The descriptor of the temporary file (the caller closes it), or -1 with errno set.
    int create(const QString &baseFolder, const QStringList &folders, const QString &fileName);
    // Renames the written file over the target; false with errno set (nothing is left then).
    bool commit();
    void discard();

private:
    int m_dir = -1;
    QByteArray m_temp;
    QByteArray m_name;
};

// True when both paths name the same existing file (links followed).
bool sameFile(const QString &a, const QString &b);

// Creates missing folders of path (following links: a folder the user named).
bool makeFolders(const QString &path);

} // namespace hb::packaging::detail
