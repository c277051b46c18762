// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pkfactory/script/packagescript.h"

#include "platform/core/filelock.h"
#include "platform/core/fileio.h"
#include "platform/core/uniquefd.h"
#include "platform/pkfactory/include/pkfactory.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hb::pkfactory {

namespace {

// Reads, edits and writes the package script: "HBPKS 1", then key=kind value lines with escaped
// strings. PackageScript keeps the entries as an ordered list of key and value pairs, so a set
// changes the line in place and a new key goes last. loadScript reads a script without changing
// it. editScript locks the file, parses it, applies a caller's change, serializes, and replaces
// the file through a temporary file renamed over it.
constexpr char kHeader[] = "HBPKS 1";

// from_chars must consume the whole text, so "12a", "+5", " 5" and 3000000000 (out of 32-bit
// range) all fail.
bool parseInt32(std::string_view text, int32_t *out)
{
    if (text.empty())
        return false;
    const char *end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, *out);
    return ec == std::errc() && ptr == end;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

// Only "%", control bytes and 0x7F are escaped, so "a%b" followed by a line feed becomes
// "a%25b%0A". Other bytes, including non-UTF-8 ones, pass through unchanged.
std::string escapeValue(const std::string &raw)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(raw.size());
    for (unsigned char c : raw) {
        if (c == '%' || c < 0x20 || c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

// Lower-case hex is accepted too. A "%" without two more characters, or followed by a non-hex
// character, fails.
bool unescapeValue(const std::string &escaped, std::string *raw)
{
    raw->clear();
    for (size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        if (c != '%') {
            raw->push_back(c);
            continue;
        }
        if (i + 2 >= escaped.size())
            return false;
        const int hi = hexDigit(escaped[i + 1]);
        const int lo = hexDigit(escaped[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        raw->push_back(char(hi * 16 + lo));
        i += 2;
    }
    return true;
}

// The first line must be the header exactly. A duplicate key, a line without "=", a kind other
// than i or s, or a bad value fails the whole script, leaving m_values partly filled.
bool PackageScript::parse(const std::string &content)
{
    m_values.clear();
    size_t pos = 0;
    bool first = true;
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(pos, end - pos);
        // pos moves past the LF; after a last line without one it lands beyond the end, which ends
        // the loop.
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (first) {
            if (line != kHeader)
                return false;
            first = false;
            continue;
        }
        if (line.empty())
            continue;
        const size_t eq = line.find('=');
        int32_t key = 0;
        if (eq == std::string::npos || eq + 1 >= line.size() ||
            !parseInt32(std::string_view(line).substr(0, eq), &key) || find(key))
            return false;
        ScriptValue value;
        const char kind = line[eq + 1];
        // rest may be empty: "5=s" gives an empty string, while "5=i" fails because parseInt32
        // rejects empty text.
        const std::string rest = line.substr(eq + 2);
        if (kind == 'i') {
            value.isInt = true;
            if (!parseInt32(rest, &value.number))
                return false;
        } else if (kind != 's' || !unescapeValue(rest, &value.text)) {
            return false;
        }
        m_values.emplace_back(key, std::move(value));
    }
    // Empty content never reaches the header and fails here.
    return !first;
}

// Writes CR LF line endings and keeps the list's order.
std::string PackageScript::serialize() const
{
    std::string out = std::string(kHeader) + "\r\n";
    for (const auto &[key, value] : m_values) {
        out += std::to_string(key);
        out += value.isInt ? "=i" + std::to_string(value.number) : "=s" + escapeValue(value.text);
        out += "\r\n";
    }
    return out;
}

const ScriptValue *PackageScript::find(int32_t key) const
{
    for (const auto &[k, v] : m_values)
        if (k == key)
            return &v;
    return nullptr;
}

// A key stored with the other kind reads as absent.
std::optional<std::string> PackageScript::text(int32_t key) const
{
    const ScriptValue *v = find(key);
    if (!v || v->isInt)
        return std::nullopt;
    return v->text;
}

std::optional<int32_t> PackageScript::number(int32_t key) const
{
    const ScriptValue *v = find(key);
    if (!v || !v->isInt)
        return std::nullopt;
    return v->number;
}

void PackageScript::set(int32_t key, ScriptValue value)
{
    for (auto &[k, v] : m_values) {
        if (k == key) {
            v = std::move(value);
            return;
        }
    }
    m_values.emplace_back(key, std::move(value));
}

// Removing an absent key changes nothing.
void PackageScript::remove(int32_t key)
{
    for (auto it = m_values.begin(); it != m_values.end(); ++it) {
        if (it->first == key) {
            m_values.erase(it);
            return;
        }
    }
}

namespace {

// Retries reads interrupted by signals. Content over 64 MiB is rejected as a bad script rather
// than read on.
int readAll(int fd, std::string *out)
{
    out->clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return PK_E_READ;
        if (n == 0)
            return PK_OK;
        out->append(buffer, size_t(n));
        if (out->size() > (64u << 20))
            return PK_E_SCRIPT; // no script is that large
    }
}

} // namespace

int loadScript(const std::string &path, PackageScript *script)
{
    core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return errno == ENOENT || errno == ENOTDIR ? PK_E_NOSCRIPT : PK_E_OPEN;
    struct stat st
    {
    };
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return PK_E_OPEN;
    std::string content;
    if (int rc = readAll(fd.get(), &content))
        return rc;
    return script->parse(content) ? PK_OK : PK_E_SCRIPT;
}

// The exclusive lock is held across read, change and rename, so a second editor waits and then
// reads the already changed file.
int editScript(const std::string &path, void (*change)(PackageScript &, const void *),
               const void *context)
{
    if (path.empty())
        return PK_E_NOSCRIPT;
    core::FileLock lock;
    const core::LockResult locked = lock.acquire(path, core::LockKind::Exclusive, true, {});
    if (locked.status == core::LockResult::Missing)
        return PK_E_NOSCRIPT;
    if (locked.status != core::LockResult::Locked)
        return locked.sysErrno == ENOENT ? PK_E_NOSCRIPT : PK_E_OPEN;
    if (!S_ISREG(lock.file().st_mode))
        return PK_E_OPEN;
    std::string content;
    if (int rc = readAll(lock.fd(), &content))
        return rc;
    PackageScript script;
    if (!script.parse(content))
        return PK_E_SCRIPT;
    change(script, context);
    const std::string text = script.serialize();

    // The temporary file sits beside the script, so rename replaces the script in one step on the
    // same file system. mkostemp fills in the X characters.
    std::string temp = path + ".XXXXXX";
    core::UniqueFd out(::mkostemp(temp.data(), O_CLOEXEC));
    if (!out)
        return PK_E_WRITE;
    // The new file takes the old permission bits and is synced before the rename, so the name
    // never points at partial content.
    const bool written = core::writeFully(out.get(), 0, text.data(), text.size()) &&
                         ::fchmod(out.get(), lock.file().st_mode & 07777) == 0 &&
                         ::fsync(out.get()) == 0 && out.close();
    if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return PK_E_WRITE;
    }
    // The rename changes the folder rather than the file, so the file's own fsync does not cover
    // it.
    core::syncFolder(folderOf(path));
    return PK_OK;
}

} // namespace hb::pkfactory
