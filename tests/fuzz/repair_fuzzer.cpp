// SPDX-License-Identifier: GPL-3.0-or-later
// First-Aid and Surgery (hbzip operation 3 with FixFlag, then FixHarderFlag), each on its own copy
// of the input in a private folder. Checks that a repair that reports success leaves a zip the
// reader opens, and that no temporary file stays beside it.
#include "tests/fuzz/fuzzsupport.h"

using namespace hb::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (uint32_t fix : {HB_OPT_FIX, HB_OPT_FIX_HARDER}) {
        PrivateFolder folder;
        const std::string zip = folder.write("in.zip", data, size);
        HbZipCommand c = zipCommand(zip.c_str());
        c.Options |= fix;
        const int rc = hbzip(&c, HB_OP_ADD_EXISTING);
        if (folderNames(folder.path()) != std::vector<std::string>{"in.zip"})
            fail("repair left a file beside the zip");
        if (rc != HB_ZE_OK)
            continue;
        HbZipCommand r = zipCommand(zip.c_str());
        const int read = hbunzip(&r, HB_OP_COUNT);
        hbunzip(&r, HB_OP_RELEASE);
        if (read != HB_ZE_OK)
            fail("the repaired zip cannot be read (code " + std::to_string(read) + ")");
    }
    return 0;
}
