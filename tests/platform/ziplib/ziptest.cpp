// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/platform/ziplib/ziptest.h"

#include <dlfcn.h>
#include <lzma.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace hb::ziptest {

namespace {

// Loads the library on the first call only, through a function-local static; the handle is never
// closed, so the pointer stays valid for the process. A failed load throws, and the next call
// tries again.
HbZipEntry entry()
{
    static HbZipEntry e = [] {
        void *lib = dlopen(HB_UNZIP_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            throw std::runtime_error(dlerror());
        return reinterpret_cast<HbZipEntry>(dlsym(lib, "hbunzip"));
    }();
    return e;
}

// Callbacks compare this value with the one taken in the constructor to detect a call from another
// thread.
uint64_t threadId()
{
    return uint64_t(pthread_self());
}

// Little-endian: 0x1234 becomes the bytes 0x34, then 0x12.
void put16(std::string &s, uint32_t v)
{
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
void put32(std::string &s, uint32_t v)
{
    put16(s, v);
    put16(s, v >> 16);
}

} // namespace

// Answers only medium and yes/no boxes, and only while scripted answers remain; otherwise it
// returns 0 and leaves the box unanswered. Each answer is used once, in order, and its button goes
// to *result. For a medium box with an empty scripted path, the path already in text from offset
// pathAt is kept. It is copied into chosen first because it overlaps the snprintf destination.
int answerMediaQuestion(const std::vector<std::pair<int, std::string>> &answers, size_t &next,
                        int boxType, int64_t pathAt, char *text, size_t textSize, int *result)
{
    if ((boxType != HB_BOX_MEDIUM && boxType != HB_BOX_YESNO) || next >= answers.size())
        return 0;
    const auto &[button, path] = answers[next++];
    *result = button;
    if (boxType == HB_BOX_MEDIUM) {
        const std::string chosen =
            path.empty() && pathAt >= 0 && size_t(pathAt) <= std::strlen(text) ? text + pathAt
                                                                               : path;
        std::snprintf(text, textSize, "%s", chosen.c_str());
    }
    return 1;
}

// c.user holds this, so the captureless lambdas, which convert to plain function pointers, reach
// the object only while it stays at this address.
Unzip::Unzip()
{
    c.structSize = sizeof c;
    c.version = HB_ZIP_COMMAND_VERSION;
    c.preserveFolders = 1;
    c.user = this;
    m_thread = threadId();
    // Records every message, then answers medium, overwrite and password boxes from one shared
    // queue, in the order the questions come.
    c.onMessage = [](void *user, int number, int boxType, int64_t p1, int64_t p2, char *text,
                     size_t textSize, char *title, size_t titleSize, int *result) -> int {
        auto *self = static_cast<Unzip *>(user);
        if (threadId() != self->m_thread)
            self->callbacksOnOtherThread = true;
        self->messages.push_back({number, boxType, p1, p2, text});
        if (boxType == HB_BOX_MEDIUM)
            return answerMediaQuestion(self->answers, self->m_nextAnswer, boxType, p2, text,
                                       textSize, result);
        if ((boxType == HB_BOX_OVERWRITE || boxType == HB_BOX_PASSWORD) &&
            self->m_nextAnswer < self->answers.size()) {
            const auto &a = self->answers[self->m_nextAnswer++];
            *result = a.first;
            std::snprintf(text, textSize, "%s", a.second.c_str());
            return 1;
        }
        return 0;
    };
    c.onMajor = [](void *user, const char *text, int percent) -> int {
        auto *self = static_cast<Unzip *>(user);
        if (threadId() != self->m_thread)
            self->callbacksOnOtherThread = true;
        self->major.emplace_back(text, percent);
        // Returns nonzero, which the library takes as cancel, only when cancelMajor is set and
        // returns true for this percent.
        return self->cancelMajor && self->cancelMajor(percent);
    };
    c.onMinor = [](void *user, const char *text, int percent) -> int {
        auto *self = static_cast<Unzip *>(user);
        if (threadId() != self->m_thread)
            self->callbacksOnOtherThread = true;
        self->minor.emplace_back(text, percent);
        return self->cancelMinor && self->cancelMinor(percent);
    };
}

// Releases the library's state tied to this command block; the strings that c points into are
// still alive here.
Unzip::~Unzip()
{
    entry()(&c, HB_OP_RELEASE);
}

int Unzip::run(int operation)
{
    return entry()(&c, operation);
}

// Each setter keeps its own copy in a member, so the pointer stored in c stays valid until the
// same field is set again or the object is destroyed.
void Unzip::setZip(const std::string &path)
{
    m_zip = path;
    c.lpszZipFile = m_zip.c_str();
}
void Unzip::setSpec(const std::string &items)
{
    m_spec = items;
    c.lpszFileSpec = m_spec.c_str();
}
void Unzip::setDestination(const std::string &path)
{
    m_dest = path;
    c.lpszDestination = m_dest.c_str();
}
void Unzip::setPassword(const std::string &password)
{
    m_password = password;
    c.lpszEncryptCode = m_password.c_str();
}

std::vector<Message> Unzip::errors() const
{
    std::vector<Message> out;
    for (const auto &m : messages)
        if (m.number == HB_MSG_ERROR || m.number == HB_MSG_WARNING)
            out.push_back(m);
    return out;
}

std::string Unzip::allText() const
{
    std::string s;
    for (const auto &m : messages)
        s += std::to_string(m.number) + ": " + m.text + "\n";
    return s;
}

uint32_t crcOf(const std::string &data)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef *>(data.data()), uInt(data.size())));
}

// Window bits -15 give raw deflate with no zlib header or trailer. The output is sized from
// deflateBound plus a margin so that one Z_FINISH call completes, then cut to total_out.
std::string deflateRaw(const std::string &data)
{
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// crc and size describe the uncompressed content; the other builders keep them and replace method
// and data.
RawEntry storedEntry(const std::string &name, const std::string &content)
{
    RawEntry e;
    e.name = name;
    e.data = content;
    e.crc = crcOf(content);
    e.size = content.size();
    return e;
}

RawEntry deflatedEntry(const std::string &name, const std::string &content)
{
    RawEntry e = storedEntry(name, content);
    e.method = 8;
    e.data = deflateRaw(content);
    return e;
}

RawEntry zstdEntry(const std::string &name, const std::string &content)
{
    RawEntry e = storedEntry(name, content);
    e.method = 93;
    std::string out(ZSTD_compressBound(content.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), content.data(), content.size(), 3));
    e.data = out;
    return e;
}

RawEntry xzEntry(const std::string &name, const std::string &content)
{
    RawEntry e = storedEntry(name, content);
    e.method = 95;
    std::string out(lzma_stream_buffer_bound(content.size()), '\0');
    size_t pos = 0;
    // pos starts at 0 and ends as the number of bytes written, which sets the final length.
    lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr,
                            reinterpret_cast<const uint8_t *>(content.data()), content.size(),
                            reinterpret_cast<uint8_t *>(out.data()), &pos, out.size());
    out.resize(pos);
    e.data = out;
    return e;
}

RawEntry lzmaEntry(const std::string &name, const std::string &content)
{
    RawEntry e = storedEntry(name, content);
    e.method = 14;
    e.flags = 2; // end-of-stream marker present
    lzma_options_lzma opt;
    lzma_lzma_preset(&opt, 6);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    uint8_t props[5];
    lzma_properties_encode(&filters[0], props);
    std::string out(content.size() + content.size() / 2 + 1024, '\0');
    size_t pos = 0;
    lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const uint8_t *>(content.data()),
                           content.size(), reinterpret_cast<uint8_t *>(out.data()), &pos,
                           out.size());
    out.resize(pos);
    // Four header bytes come first; the last two are a little-endian 5, the length of the property
    // bytes appended next. The raw LZMA1 stream follows.
    std::string header;
    header += char(16);
    header += char(2);
    header += char(5);
    header += char(0);
    header.append(reinterpret_cast<const char *>(props), 5);
    e.data = header + out;
    return e;
}

RawEntry folderEntry(const std::string &name)
{
    RawEntry e = storedEntry(name, "");
    // The high half holds a Unix directory mode, and the low byte sets the DOS directory
    // attribute.
    e.external = (040755u << 16) | 0x10;
    return e;
}

RawEntry linkEntry(const std::string &name, const std::string &target)
{
    RawEntry e = storedEntry(name, target);
    e.external = 0120777u << 16;
    return e;
}

// Writes every local record with its data first, noting each entry's offset, then the central
// directory, then the end record. An entry with shareLocalWith writes no local record: its
// directory record points at the other entry's offset and takes that entry's method and compressed
// size, but keeps its own name, crc, size and flags.
std::string buildZip(const std::vector<RawEntry> &entries, const std::string &comment)
{
    std::string out, cd;
    std::vector<uint32_t> offsets;
    for (const auto &e : entries) {
        // Pushed even for sharing entries, so that offsets[i] always belongs to entry i.
        offsets.push_back(uint32_t(out.size()));
        if (e.shareLocalWith >= 0)
            continue; // no local header of its own
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, e.flags);
        put16(out, e.method);
        put32(out, e.dosTime);
        put32(out, e.crc);
        put32(out, uint32_t(e.data.size()));
        put32(out, uint32_t(e.size));
        put16(out, uint32_t(e.name.size()));
        put16(out, 0);
        out += e.name;
        out += e.data;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto &e = entries[i];
        const RawEntry &data = e.shareLocalWith >= 0 ? entries[size_t(e.shareLocalWith)] : e;
        put32(cd, 0x02014b50);
        put16(cd, e.madeBy);
        put16(cd, 20);
        put16(cd, e.flags);
        put16(cd, data.method);
        put32(cd, e.dosTime);
        put32(cd, e.crc);
        put32(cd,
              uint32_t(e.cdCompressedSize >= 0 ? uint64_t(e.cdCompressedSize) : data.data.size()));
        put32(cd, uint32_t(e.size));
        put16(cd, uint32_t(e.name.size()));
        // Zero lengths for the extra field and comment, then disk number and internal attributes.
        put16(cd, 0);
        put16(cd, 0);
        put16(cd, 0);
        put16(cd, 0);
        put32(cd, e.external);
        put32(cd, e.shareLocalWith >= 0 ? offsets[size_t(e.shareLocalWith)] : offsets[i]);
        cd += e.name;
    }
    const uint32_t cdOffset = uint32_t(out.size());
    out += cd;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint32_t(entries.size()));
    put16(out, uint32_t(entries.size()));
    put32(out, uint32_t(cd.size()));
    put32(out, cdOffset);
    put16(out, uint32_t(comment.size()));
    out += comment;
    return out;
}

std::string makeTempFolder()
{
    const char *tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp; mkdtemp replaces the XXXXXX in the buffer
    // itself.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ziptest.XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void writeFile(const std::string &path, const std::string &content)
{
    // Creates any missing parent folders; an existing file is truncated.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << content;
}

std::string readFile(const std::string &path)
{
    // A file that cannot be opened yields an empty string, not an error.
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void removeTree(const std::string &path)
{
    std::error_code ec;
    // Errors are swallowed, so a missing path is not a failure.
    fs::remove_all(path, ec);
}

std::vector<std::string> listTree(const std::string &root)
{
    std::vector<std::string> out;
    std::error_code ec;
    // symlink_status, so a root that is a dangling link still counts as present.
    if (!fs::exists(fs::symlink_status(root, ec)))
        return out;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Lexically: a name that is a link stays the link's name.
        std::string rel = it->path().lexically_relative(root).string();
        // A link to a folder keeps its bare name and is not descended into; real folders get a
        // trailing "/". Paths are sorted so two trees compare in order.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            rel += "/";
        out.push_back(rel);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Returns an empty string for matching trees, otherwise the first difference found. Entry sets
// come first ("-" only in a, "+" only in b), then links by target and regular files by bytes;
// folders count by presence only.
std::string compareTrees(const std::string &a, const std::string &b)
{
    const auto la = listTree(a), lb = listTree(b);
    if (la != lb) {
        std::string d = "different entries:";
        for (const auto &x : la)
            if (!std::count(lb.begin(), lb.end(), x))
                d += " -" + x;
        for (const auto &x : lb)
            if (!std::count(la.begin(), la.end(), x))
                d += " +" + x;
        return d;
    }
    for (const auto &rel : la) {
        const fs::path pa = fs::path(a) / rel, pb = fs::path(b) / rel;
        if (fs::is_symlink(pa) || fs::is_symlink(pb)) {
            if (!fs::is_symlink(pa) || !fs::is_symlink(pb) ||
                fs::read_symlink(pa) != fs::read_symlink(pb))
                return "link differs: " + rel;
        } else if (fs::is_regular_file(pa)) {
            if (readFile(pa) != readFile(pb))
                return "content differs: " + rel;
        }
    }
    return {};
}

int sh(const std::string &command)
{
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

bool haveProgram(const std::string &name)
{
    return sh("command -v " + name + " >/dev/null 2>&1") == 0;
}

std::string sampleTree()
{
    // Built once per process and reused. The fixed seed makes the random, hard-to-compress binary
    // the same on every run, beside a highly repetitive text file, an empty file, an empty folder
    // and a non-ASCII UTF-8 name with a space.
    static std::string root;
    if (!root.empty())
        return root;
    root = makeTempFolder() + "/tree";
    std::mt19937 rng(7);
    std::string binary(200000, '\0');
    for (auto &ch : binary)
        ch = char(rng());
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "line " + std::to_string(i) + " of a compressible text file\n";
    writeFile(root + "/readme.txt", "hello\n");
    writeFile(root + "/data/binary.bin", binary);
    writeFile(root + "/data/text.txt", text);
    writeFile(root + "/data/deep/er/nested.txt", "nested\n");
    writeFile(root + "/empty.dat", "");
    writeFile(root + "/caf\xC3\xA9 \xE2\x82\xAC.txt", "utf-8 name\n");
    fs::create_directories(root + "/emptyfolder");
    return root;
}

// On the thread stored in caller the gate returns 1. On any other thread it counts the call in
// thrown and throws std::bad_alloc out of the callback.
void ThrowingGate::install(HbZipCommand &c)
{
    c.pauseGate = this;
    c.onGate = [](void *g) -> int {
        auto *gate = static_cast<ThrowingGate *>(g);
        if (std::this_thread::get_id() != gate->caller) {
            ++gate->thrown;
            throw std::bad_alloc();
        }
        return 1;
    };
}

} // namespace hb::ziptest
