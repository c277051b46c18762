// SPDX-License-Identifier: GPL-3.0-or-later
// The directory reader through hbunzip: count the members, read each one's information, read the
// comment. Checks that the iteration gives exactly the counted members with zero-ended names, and
// that the comment fits the size the library gave for it.
#include "tests/fuzz/fuzzsupport.h"

#include <cstring>
#include <vector>

using namespace hb::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PrivateFolder folder;
    const std::string zip = folder.write("in.zip", data, size);

    HbZipCommand c = zipCommand(zip.c_str());
    if (hbunzip(&c, HB_OP_COUNT) == HB_ZE_OK) {
        const int64_t count = c.count;
        int64_t seen = 0;
        while (hbunzip(&c, HB_OP_NEXT_MEMBER) == HB_ZE_OK) {
            if (!c.memberName)
                fail("a member without a name");
            if (!std::memchr(c.memberInfo + 38, 0, HB_MEMBER_NAME_SIZE))
                fail("a member name that is not zero-ended");
            if (c.memberIndex != uint32_t(seen))
                fail("members out of order");
            ++seen;
        }
        if (seen != count)
            fail("the iteration gave " + std::to_string(seen) + " of " + std::to_string(count) +
                 " members");
    }
    hbunzip(&c, HB_OP_RELEASE);

    HbZipCommand k = zipCommand(zip.c_str());
    if (hbunzip(&k, HB_OP_COMMENT_SIZE) == HB_ZE_OK) {
        const size_t length = size_t(k.count);
        std::vector<char> text(length + 1, '\xFF');
        k.lpszReturnString = text.data();
        k.returnStringSize = text.size();
        if (hbunzip(&k, HB_OP_COMMENT) == HB_ZE_OK &&
            (size_t(k.count) != length || std::strlen(text.data()) > length))
            fail("the comment does not fit the size given for it");
    }
    return 0;
}
