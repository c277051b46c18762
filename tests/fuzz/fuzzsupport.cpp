// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/fuzz/fuzzsupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hb::fuzz {

namespace {

// Adds owner read, write and search bits to every folder, including ones that could not be read,
// and keeps its other mode bits, so that the removal walk can enter and empty folders an input
// locked.
int openUp(const char *path, const struct stat *st, int type, struct FTW *)
{
    if (type == FTW_D || type == FTW_DNR)
        ::chmod(path, (st->st_mode & 07777) | S_IRWXU);
    return 0;
}

// This runs in a depth-first walk, so a folder (FTW_DP) arrives after its contents. Everything
// else, links included under FTW_PHYS, is unlinked. Returning 0 keeps the walk going past
// failures.
int removeOne(const char *path, const struct stat *, int type, struct FTW *)
{
    if (type == FTW_DP)
        ::rmdir(path);
    else
        ::unlink(path);
    return 0;
}

// Overwrite questions get Yes, No and Rename in turn (by entry index), so that every way of
// meeting an existing file is taken; a password question is cancelled (the record already holds
// the corpus password, so a question means it did not fit).
int answerQuestion(void *, int number, int, int64_t param1, int64_t, char *text, size_t textSize,
                   char *, size_t, int *result)
{
    if (number == HB_MSG_OVERWRITE) {
        static const int answers[] = {HB_ID_YES, HB_ID_NO, HB_ID_RENAME};
        *result = answers[uint64_t(param1) % 3];
        return 1;
    }
    if (number == HB_MSG_PASSWORD) {
        // This blanks the password text only when there is room for the terminator.
        if (textSize)
            text[0] = 0;
        *result = HB_ID_CANCEL;
        return 1;
    }
    *result = HB_ID_OK;
    return 1;
}

} // namespace

void fail(const std::string &what)
{
    std::fprintf(stderr, "harness property failed: %s\n", what.c_str());
    std::abort();
}

// lstat means a link given as the path is itself unlinked. A path that does not exist counts as
// removed. Success is judged only by whether the path is gone after both walks.
bool removeTree(const std::string &path)
{
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) != 0)
        return true;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(path.c_str()) == 0;
    // The walk that opens folders must come first, or the depth-first removal could not list
    // folders without search permission.
    nftw(path.c_str(), openUp, 16, FTW_PHYS);
    nftw(path.c_str(), removeOne, 16, FTW_PHYS | FTW_DEPTH);
    return ::lstat(path.c_str(), &st) != 0;
}

PrivateFolder::PrivateFolder()
{
    const char *tmp = std::getenv("TMPDIR");
    // An empty TMPDIR falls back to /tmp. mkdtemp replaces the XXXXXX in the string's own buffer,
    // so pattern ends up holding the created path.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/hbfuzz-XXXXXX";
    if (!mkdtemp(pattern.data()))
        fail("cannot create a private folder in " + pattern);
    m_path = pattern;
}

PrivateFolder::~PrivateFolder()
{
    if (!removeTree(m_path))
        fail("cannot remove " + m_path);
}

std::string PrivateFolder::write(const std::string &name, const uint8_t *data, size_t size) const
{
    const std::string path = m_path + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        fail("cannot create " + path);
    // write may accept fewer bytes than asked for, so the loop resumes at the offset reached. A
    // zero or failed write fails the harness.
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0)
            fail("cannot write " + path);
        done += size_t(n);
    }
    ::close(fd);
    return path;
}

std::vector<std::string> folderNames(const std::string &path)
{
    std::vector<std::string> out;
    // A folder that cannot be opened gives an empty list. The sort lets callers compare the list
    // with a fixed sorted vector.
    if (DIR *d = ::opendir(path.c_str())) {
        while (const dirent *e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                out.emplace_back(e->d_name);
        ::closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

HbZipCommand zipCommand(const char *zipPath)
{
    // Zero-initialising the record means every field not set here starts at zero. Harnesses then
    // add flags such as HB_OPT_TEST with |=, which keeps HB_OPT_QUIET set.
    HbZipCommand c{};
    c.structSize = sizeof c;
    c.version = HB_ZIP_COMMAND_VERSION;
    c.lpszZipFile = zipPath;
    c.lpszEncryptCode = kPassword;
    c.Options = HB_OPT_QUIET;
    c.maxThreads = 1;
    c.onMessage = answerQuestion;
    return c;
}

} // namespace hb::fuzz
