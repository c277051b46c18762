// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/cp437.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Python's own cp437 codec is the independent reference for the 128 upper characters.
std::string pythonCp437Upper()
{
    // Runs python3 through the shell and reads what it prints: the bytes 128 to 255 decoded as
    // cp437 and written as UTF-8.
    std::FILE *p = ::popen("python3 -c \"import sys; "
                           "sys.stdout.buffer.write(bytes(range(128, 256)).decode('cp437')"
                           ".encode('utf-8'))\"",
                           "r");
    std::string out;
    // If the pipe cannot be opened the result stays empty, which the test reports as python3
    // missing.
    if (!p)
        return out;
    char buffer[512];
    size_t n = 0;
    // Reads to end of file in blocks, since the output is longer than one buffer.
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    ::pclose(p);
    return out;
}

} // namespace

TEST(Cp437, UpperHalfEqualsPythonsCodec)
{
    std::string upper;
    // The bytes are laid out in the same order Python decodes them, so the two strings compare
    // character by character.
    for (int c = 128; c < 256; ++c)
        upper += char(c);
    const std::string expected = pythonCp437Upper();
    ASSERT_FALSE(expected.empty()) << "python3 is needed";
    EXPECT_EQ(hb::core::cp437ToUtf8(upper), expected);
}

TEST(Cp437, AsciiStaysAndEachByteIsOneCharacter)
{
    EXPECT_EQ(hb::core::cp437ToUtf8("a/B.txt"), "a/B.txt");
    EXPECT_EQ(hb::core::cp437ToUtf8(std::string("caf\x82", 4)), "caf\xC3\xA9"); // é
    EXPECT_EQ(hb::core::cp437ToUnicode(0x82), u'\u00E9');
    EXPECT_EQ(hb::core::cp437ToUnicode('A'), u'A');
    // A NUL byte maps to itself; the explicit lengths keep it inside both strings.
    EXPECT_EQ(hb::core::cp437ToUtf8(std::string("\0", 1)), std::string("\0", 1));
}
