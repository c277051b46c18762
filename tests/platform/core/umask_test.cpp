// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/umask.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(Umask, ReadsTheMaskWithoutChangingIt)
{
    const mode_t saved = ::umask(027);
    EXPECT_EQ(hb::core::currentUmask(), mode_t(027));
    EXPECT_EQ(hb::core::currentUmask(), mode_t(027)); // the first read left it as it was
    ::umask(0);
    EXPECT_EQ(hb::core::currentUmask(), mode_t(0));
    ::umask(saved);
}
