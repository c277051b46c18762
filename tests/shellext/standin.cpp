// SPDX-License-Identifier: GPL-3.0-or-later
// Stands in for a program the extensions start (hbquickpack, hbquickunpack, hbstudio, the
// preference editors): appends one record of its arguments to "<its path>.record" and ends.
// A record is "<count>\n" and, for each argument, "<length>\n<bytes>\n", written with one call
// so that records of programs started together never mix.
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    std::string record = std::to_string(argc - 1) + "\n";
    for (int i = 1; i < argc; ++i) {
        const size_t length = std::strlen(argv[i]);
        record += std::to_string(length) + "\n";
        record.append(argv[i], length);
        record += "\n";
    }
    const std::string path = std::string(argv[0]) + ".record";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return 1;
    const bool written = ::write(fd, record.data(), record.size()) == ssize_t(record.size());
    return ::close(fd) == 0 && written ? 0 : 1;
}
