// SPDX-License-Identifier: GPL-3.0-or-later
// zipcmd as a child process whose output the test reads line by line: to hold a run mid-way
// (--holdAt), start another beside it, release it, or kill it there.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace hb::ziptest {

class ZipcmdChild
{
public:
    // Starts HB_ZIPCMD with the arguments (no shell). fileSizeLimit >= 0 sets RLIMIT_FSIZE in
    // bytes: a write past it ends the child by SIGXFSZ, at an exact place in its output.
    explicit ZipcmdChild(const std::vector<std::string> &arguments, long long fileSizeLimit = -1);
    ~ZipcmdChild(); // a child still running is killed
    ZipcmdChild(const ZipcmdChild &) = delete;
    ZipcmdChild &operator=(const ZipcmdChild &) = delete;

    // Reads output until a whole line starting with prefix has come; false when the output ends
    // first (or nothing comes for a minute: a safety net against a hang, not a measure).
    bool waitForLine(const std::string &prefix);
    // Reads the rest of the output and reaps the child: its exit status, or 128 + the signal
    // that ended it.
    int finish();
    void kill(int signal);
    const std::string &output() const { return m_output; }

private:
    bool readSome();

    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_output;
    size_t m_scanned = 0;
    int m_status = -1;
};

// Runs zipcmd to its end: its exit status; *output gets what it printed.
int runZipcmd(const std::vector<std::string> &arguments, std::string *output = nullptr);

} // namespace hb::ziptest
