// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the zip library tests: calling libhbunzip32.so through its record, a tiny zip
// writer for archives no peer makes (hostile ones, codecs), folder comparison, running peers.
#pragma once

#include "platform/ziplib/include/hbziplib.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <string>
#include <vector>

namespace hb::ziptest {

struct Message
{
    int number = 0;
    int boxType = 0;
    int64_t param1 = 0, param2 = 0;
    std::string text;
};

// Answers a media question (HB_BOX_MEDIUM, HB_BOX_YESNO) with answers[next++] when there is
// one: 1 with *result set, the medium's path written into text ("" keeps the prefilled one,
// which starts at byte pathAt); else 0.
int answerMediaQuestion(const std::vector<std::pair<int, std::string>> &answers, size_t &next,
                        int boxType, int64_t pathAt, char *text, size_t textSize, int *result);

// One command record with recording callbacks. Answers are given to questions in order (button
// HB_ID_*, and a password for HB_BOX_PASSWORD, a path for HB_BOX_MEDIUM); then each box's
// default.
class Unzip
{
public:
    Unzip();
    ~Unzip();
    HbZipCommand c{};
    std::vector<Message> messages;
    std::vector<std::pair<int, std::string>> answers;
    std::vector<std::pair<std::string, int>> major, minor;
    std::function<bool(int percent)> cancelMajor; // answer of the major callback
    std::function<bool(int percent)> cancelMinor;
    bool callbacksOnOtherThread = false;

    int run(int operation);
    void setZip(const std::string &path);
    void setSpec(const std::string &items);
    void setDestination(const std::string &path);
    void setPassword(const std::string &password);
    std::vector<Message> errors() const; // messages 1 and 2
    std::string allText() const;

private:
    std::string m_zip, m_spec, m_dest, m_password;
    size_t m_nextAnswer = 0;
    uint64_t m_thread = 0;
};

// Raw entry for ZipWriter: data is stored as given (already compressed when method != 0).
struct RawEntry
{
    std::string name;
    std::string data;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t size = 0;
    uint16_t flags = 0;
    uint16_t madeBy = 0x0314; // Unix
    uint32_t external = 0100644u << 16;
    int shareLocalWith = -1;       // the central record points at that entry's local header
    int64_t cdCompressedSize = -1; // a compressed size in the central record other than the data's
    uint32_t dosTime = 0x5A210000; // 2025-01-01 00:00
};

// Builds entries for the usual cases.
RawEntry storedEntry(const std::string &name, const std::string &content);
RawEntry deflatedEntry(const std::string &name, const std::string &content);
RawEntry zstdEntry(const std::string &name, const std::string &content);
RawEntry xzEntry(const std::string &name, const std::string &content);
RawEntry lzmaEntry(const std::string &name, const std::string &content);
RawEntry folderEntry(const std::string &name);
RawEntry linkEntry(const std::string &name, const std::string &target);

std::string buildZip(const std::vector<RawEntry> &entries, const std::string &comment = {});

uint32_t crcOf(const std::string &data);
std::string deflateRaw(const std::string &data);

// Files and folders.
std::string makeTempFolder(); // inside $TMPDIR, ending without "/"
void writeFile(const std::string &path, const std::string &content);
std::string readFile(const std::string &path);
void removeTree(const std::string &path);
// Empty when both trees hold the same folders, files (content) and links (targets); otherwise
// the first difference.
std::string compareTrees(const std::string &a, const std::string &b);
// Every path below root, relative, sorted ("a/", "a/b.txt").
std::vector<std::string> listTree(const std::string &root);

// Runs a shell command line (test fixtures only); returns its exit status.
int sh(const std::string &command);
bool haveProgram(const std::string &name);

// A pause gate that throws std::bad_alloc on every thread but the one that installed it: the
// pause gate is the one callback a library's helper threads make, so this stands for any failure
// of a helper between their start and their end.
struct ThrowingGate
{
    std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> thrown{0};
    void install(HbZipCommand &c);
};

// The folder of test data this run makes once (a small tree with text, binary, empty file,
// empty folder, nested folders, a UTF-8 name).
std::string sampleTree();

} // namespace hb::ziptest
