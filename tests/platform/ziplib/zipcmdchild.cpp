// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/platform/ziplib/zipcmdchild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace hb::ziptest {

// argv points into args, so args must outlive the execv call. The pipe is close-on-exec, so only
// the dup2 copies on descriptors 1 and 2 reach the new program.
ZipcmdChild::ZipcmdChild(const std::vector<std::string> &arguments, long long fileSizeLimit)
{
    std::vector<std::string> args = {HB_ZIPCMD};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    m_pid = fork();
    if (m_pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        if (fileSizeLimit >= 0) {
            const rlimit r{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &r);
        }
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit leaves at once, so the forked copy runs no
        // destructors or exit handlers of the test process.
        _exit(127);
    }
    // The parent closes its write end so that read sees end of file once the child and its
    // descendants have closed theirs.
    close(fds[1]);
    m_out = fds[0];
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
}

ZipcmdChild::~ZipcmdChild()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        finish();
    }
    if (m_out >= 0)
        close(m_out);
}

// Returns true while more output may come; EINTR counts as "try again". After a minute of silence
// it returns false and leaves m_out open, and finish takes that as a hang. End of file closes the
// pipe.
bool ZipcmdChild::readSome()
{
    if (m_out < 0)
        return false;
    pollfd p{m_out, POLLIN, 0};
    const int ready = poll(&p, 1, 60000);
    if (ready < 0 && errno == EINTR)
        return true;
    if (ready <= 0)
        return false;
    char buf[4096];
    const ssize_t n = read(m_out, buf, sizeof buf);
    if (n < 0 && errno == EINTR)
        return true;
    if (n <= 0) {
        close(m_out);
        m_out = -1;
        return false;
    }
    m_output.append(buf, size_t(n));
    return true;
}

bool ZipcmdChild::waitForLine(const std::string &prefix)
{
    for (;;) {
        // m_scanned marks the first line not yet tested, so each line is checked once across
        // calls. A trailing partial line waits for more data.
        for (size_t end; (end = m_output.find('\n', m_scanned)) != std::string::npos;) {
            const bool hit = m_output.compare(m_scanned, prefix.size(), prefix) == 0;
            m_scanned = end + 1;
            if (hit)
                return true;
        }
        if (!readSome())
            return false;
    }
}

int ZipcmdChild::finish()
{
    while (readSome()) {
    }
    // m_out is still open only when readSome gave up on silence; killing the child first keeps
    // waitpid from blocking forever.
    if (m_out >= 0 && m_pid > 0)
        ::kill(m_pid, SIGKILL); // silent for a minute: hung
    if (m_pid > 0) {
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        // 128 + signal, as a shell reports it; a SIGXFSZ stop from the size limit shows up this
        // way.
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return m_status;
}

void ZipcmdChild::kill(int signal)
{
    if (m_pid > 0)
        ::kill(m_pid, signal);
}

int runZipcmd(const std::vector<std::string> &arguments, std::string *output)
{
    ZipcmdChild child(arguments);
    const int status = child.finish();
    if (output)
        *output = child.output();
    return status;
}

} // namespace hb::ziptest
