// SPDX-License-Identifier: GPL-3.0-or-later
// Extraction and test through hbunzip, every method the reader decodes (the seeds hold stored,
// deflate, Deflate64, bzip2, LZMA, xz, zstd, ZipCrypto and AES entries, encrypted with the corpus
// password). Each input is tested, then extracted twice into one destination (the second time
// with short names, meeting the files of the first), the overwrite questions answered in turn.
//
// Checks that nothing is written beside the destination and that no link made in it resolves
// outside it.
#include "tests/fuzz/fuzzsupport.h"

#include <ftw.h>
#include <limits.h>
#include <sys/stat.h>

#include <cstdlib>

using namespace hb::fuzz;

namespace {

std::string g_destination; // the real path of the destination, for the link check

int checkLink(const char *path, const struct stat *, int type, struct FTW *)
{
    if (type != FTW_SL)
        return 0;
    char resolved[PATH_MAX];
    if (!realpath(path, resolved))
        return 0; // a dangling link reaches nothing
    const std::string r = resolved;
    if (r != g_destination && r.compare(0, g_destination.size() + 1, g_destination + "/") != 0)
        fail(std::string("the link ") + path + " resolves outside the destination: " + r);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // fence/work/in.zip and fence/work/out: an entry that escapes the destination by a few
    // levels lands where the checks below see it.
    PrivateFolder fence;
    const std::string work = fence.path() + "/work";
    const std::string out = work + "/out";
    if (::mkdir(work.c_str(), 0700) != 0 || ::mkdir(out.c_str(), 0700) != 0)
        fail("cannot create the destination");
    const std::string zip = fence.write("work/in.zip", data, size);

    HbZipCommand t = zipCommand(zip.c_str());
    t.Options |= HB_OPT_TEST;
    hbunzip(&t, HB_OP_EXTRACT);

    for (uint32_t dosify : {0u, 1u}) {
        HbZipCommand x = zipCommand(zip.c_str());
        x.lpszDestination = out.c_str();
        x.overwrite = HB_OVERWRITE_ASK;
        x.overwriteReadOnly = 1;
        x.preserveFolders = 1;
        x.dosifyNames = dosify;
        hbunzip(&x, HB_OP_EXTRACT);
    }

    if (folderNames(fence.path()) != std::vector<std::string>{"work"} ||
        folderNames(work) != std::vector<std::string>{"in.zip", "out"})
        fail("a file was written beside the destination");
    char resolved[PATH_MAX];
    if (!realpath(out.c_str(), resolved))
        fail("the destination is gone");
    g_destination = resolved;
    nftw(out.c_str(), checkLink, 16, FTW_PHYS);
    return 0;
}
