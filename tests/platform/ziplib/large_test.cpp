// SPDX-License-Identifier: GPL-3.0-or-later
// An entry larger than 4 GiB (slow: it is made and decoded in full).
#include "tests/platform/ziplib/ziptest.h"

#include <gtest/gtest.h>

using namespace hb::ziptest;

TEST(ZipLarge, EntryOverFourGigabytesIsListedAndTested)
{
    const std::string dir = makeTempFolder();
    const std::string zip = dir + "/big.zip";
    // 4.5 GiB of zeros, deflated by Python's zipfile in pieces (the archive stays small).
    ASSERT_EQ(sh("python3 -c \"import zipfile; z=zipfile.ZipFile('" + zip +
                 "','w',zipfile.ZIP_DEFLATED); w=z.open('big.bin','w',force_zip64=True); "
                 "b=bytes(1<<24); [w.write(b) for i in range(288)]; w.close(); "
                 "z.writestr('small.txt','after'); z.close()\""),
              0);
    const uint64_t size = uint64_t(288) << 24;
    Unzip list;
    list.setZip(zip);
    ASSERT_EQ(list.run(HB_OP_COUNT), 0);
    ASSERT_EQ(list.run(HB_OP_NEXT_MEMBER), 0);
    EXPECT_EQ(list.c.memberSize, size);
    const unsigned char *r = list.c.memberInfo;
    EXPECT_EQ(uint32_t(r[2] | r[3] << 8 | r[4] << 16 | uint32_t(r[5]) << 24), 0xFFFFFFFFu);
    ASSERT_EQ(list.run(HB_OP_NEXT_MEMBER), 0);
    EXPECT_STREQ(list.c.memberName, "small.txt");

    Unzip test;
    test.setZip(zip);
    test.c.Options = HB_OPT_TEST;
    EXPECT_EQ(test.run(HB_OP_EXTRACT), 0) << test.allText();
    ASSERT_FALSE(test.major.empty());
    EXPECT_EQ(test.major.back().second, 100);
    removeTree(dir);
}
