// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/platform/ziplib/zipwrite.h"

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace hb::ziptest {

namespace {

// Loads the library once per process, on first use, through a static initializer, and keeps the
// handle open; if loading fails, a std::runtime_error carrying dlerror()'s text is thrown.
HbZipEntry zipEntry()
{
    static HbZipEntry e = [] {
        void *lib = dlopen(HB_ZIP_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            throw std::runtime_error(dlerror());
        return reinterpret_cast<HbZipEntry>(dlsym(lib, "hbzip"));
    }();
    return e;
}

uint64_t threadId()
{
    return uint64_t(pthread_self());
}

// Runs a shell command through popen and collects only its standard output, so callers add
// 2>/dev/null or 2>&1 themselves.
std::string output(const std::string &command, int *status)
{
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        // The status is the exit code. It is -1 when popen fails or when the child did not exit
        // normally, for example when a signal killed it.
        const int rc = pclose(p);
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    } else {
        *status = -1;
    }
    return out;
}

} // namespace

// Wraps s in single quotes for the shell. Each embedded quote becomes '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s'.
std::string quote(const std::string &s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

std::string growthJournalFolder()
{
    // XDG_STATE_HOME is used only when it is an absolute path; otherwise the folder falls back to
    // $HOME/.local/state.
    const char *state = std::getenv("XDG_STATE_HOME");
    const std::string base =
        state && *state == '/' ? state : std::string(std::getenv("HOME")) + "/.local/state";
    return base + "/Orvanta";
}

std::string randomBytes(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    // The seed is mixed and 1 is added so the state starts nonzero for seed 0. A xorshift state of
    // 0 would stay 0 and give all-zero bytes.
    uint32_t x = seed * 2654435761u + 1;
    for (auto &c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return s;
}

Zip::Zip()
{
    // structSize and version let the library check which record layout it was given.
    c.structSize = sizeof c;
    c.version = HB_ZIP_COMMAND_VERSION;
    c.CompFactor = 5;
    // The callbacks are captureless lambdas, so they can convert to plain function pointers, and
    // they find this object through c.user. c.user and the string pointers set below point into
    // this object, so a copy's record would still refer to the original.
    c.user = this;
    m_thread = threadId();
    c.onMessage = [](void *user, int number, int boxType, int64_t p1, int64_t p2, char *text,
                     size_t textSize, char *, size_t, int *result) -> int {
        auto *self = static_cast<Zip *>(user);
        if (threadId() != self->m_thread)
            self->callbacksOnOtherThread = true;
        // The text is recorded before answerMediaQuestion may overwrite the buffer with an answer,
        // and p2 is passed on as the offset of the prefilled path.
        self->messages.push_back({number, boxType, p1, p2, text});
        return answerMediaQuestion(self->answers, self->m_nextAnswer, boxType, p2, text, textSize,
                                   result);
    };
    c.onMajor = [](void *user, const char *text, int percent) -> int {
        auto *self = static_cast<Zip *>(user);
        if (threadId() != self->m_thread)
            self->callbacksOnOtherThread = true;
        self->major.emplace_back(text, percent);
        // A nonzero return asks the library to cancel; it is nonzero only when cancelMajor is set
        // and returns true.
        return self->cancelMajor && self->cancelMajor(percent);
    };
    c.onMinor = [](void *user, const char *text, int percent) -> int {
        auto *self = static_cast<Zip *>(user);
        if (threadId() != self->m_thread)
            self->callbacksOnOtherThread = true;
        self->minor.emplace_back(text, percent);
        return self->cancelMinor && self->cancelMinor(text, percent);
    };
}

int Zip::run(int operation)
{
    // Resetting the answer index and the recordings makes each run start from the first answer and
    // hold only its own messages and progress.
    m_nextAnswer = 0;
    messages.clear();
    major.clear();
    minor.clear();
    return zipEntry()(&c, operation);
}

void Zip::setZip(const std::string &path)
{
    m_zip = path;
    // The string is kept in a member so the pointer in the record stays valid until the same
    // setter is called again.
    c.lpszZipFile = m_zip.c_str();
}
void Zip::setItems(const std::string &items)
{
    m_items = items;
    c.lpszItemList = m_items.c_str();
}
void Zip::setPassword(const std::string &password)
{
    m_password = password;
    c.lpszEncryptCode = m_password.c_str();
    // Setting a password also turns on encryption in ZipFormats.
    c.ZipFormats |= HB_FMT_ENCRYPT;
}
void Zip::setComment(const std::string &comment)
{
    m_comment = comment;
    c.lpszComment = m_comment.c_str();
}
void Zip::setSuffixes(const std::string &suffixes)
{
    m_suffixes = suffixes;
    c.lpszStoreSuffixes = m_suffixes.c_str();
    c.ZipFormats |= HB_FMT_DONT_COMPRESS_SUFFIXES;
}

std::vector<Message> Zip::errors() const
{
    std::vector<Message> out;
    for (const Message &m : messages)
        if (m.number == HB_MSG_ERROR || m.number == HB_MSG_WARNING)
            out.push_back(m);
    return out;
}

std::string Zip::allText() const
{
    std::string s;
    for (const Message &m : messages)
        s += std::to_string(m.number) + ": " + m.text + "\n";
    return s;
}

std::vector<std::string> zipNames(const std::string &zip)
{
    int status = 0;
    const std::string out = output("python3 -c \"import sys,zipfile;[print(n) for n in "
                                   "zipfile.ZipFile(sys.argv[1]).namelist()]\" " +
                                       quote(zip) + " 2>/dev/null",
                                   &status);
    std::vector<std::string> names;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos)
            end = out.size();
        names.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    // Python prints one name per line, so "a\nb\n" gives ["a", "b"]. Any failure exit gives an
    // empty list, and the archive's order is kept.
    return status == 0 ? names : std::vector<std::string>{};
}

std::vector<std::string> unzipNames(const std::string &zip)
{
    int status = 0;
    const std::string out = output("unzip -Z1 " + quote(zip) + " 2>/dev/null", &status);
    std::vector<std::string> names;
    // Output is parsed only when unzip succeeded. The names are then sorted, unlike zipNames.
    for (size_t start = 0, end; status == 0 && start < out.size(); start = end + 1) {
        end = out.find('\n', start);
        if (end == std::string::npos)
            end = out.size();
        names.push_back(out.substr(start, end - start));
    }
    std::sort(names.begin(), names.end());
    return names;
}

int entriesTestingOk(const std::string &zip, const std::string &password)
{
    int status = 0;
    const std::string out =
        output("unzip -t " + (password.empty() ? std::string() : "-P " + quote(password) + " ") +
                   quote(zip) + " 2>/dev/null",
               &status);
    int ok = 0;
    size_t pos = 0;
    // Only lines that begin at "testing: " and end in "OK" are counted, and unzip's exit status is
    // ignored.
    while ((pos = out.find("testing: ", pos)) != std::string::npos) {
        const size_t end = out.find('\n', pos);
        const std::string line = out.substr(pos, end - pos);
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, "OK") == 0)
            ++ok;
        pos = end == std::string::npos ? out.size() : end;
    }
    return ok;
}

std::string peersAccept(const std::string &zip, const std::string &password)
{
    const std::string q = quote(zip);
    const std::string pw = quote(password);
    struct Check
    {
        std::string program, command;
    };
    // Tools that are not installed are skipped, so an empty result also comes back when none is
    // present. The Python check always gets the password argument, even when it is empty, and
    // bsdtar is only asked to list.
    const std::vector<Check> checks = {
        {"unzip", "unzip -tq " + (password.empty() ? std::string() : "-P " + pw + " ") + q},
        {"7zz", "7zz t -bso0 -bsp0 " + (password.empty() ? std::string() : "-p" + pw + " ") + q},
        {"python3",
         "python3 -c \"import sys,zipfile;z=zipfile.ZipFile(sys.argv[1]);"
         "z.setpassword(sys.argv[2].encode());r=z.testzip();sys.exit(0 if r is None else 1)\" " +
             q + " " + pw},
        {"bsdtar", "LC_ALL=C.UTF-8 bsdtar -tf " + q},
    };
    for (const Check &c : checks) {
        if (!haveProgram(c.program))
            continue;
        int status = 0;
        // stderr is merged so the complaint holds the tool's message, cut to 500 characters. The
        // first tool that fails ends the check.
        const std::string out = output(c.command + " 2>&1", &status);
        if (status != 0)
            return c.program + " rejects " + zip + ": " + out.substr(0, 500);
    }
    return {};
}

} // namespace hb::ziptest
