// SPDX-License-Identifier: GPL-3.0-or-later
// The UU/XX decoder (TUUDecode) on one encoded file: the header scan, "table" and "charmap" lines,
// data lines, the end and the output name from the "begin" line. Further volumes are refused
// (the question for the next one is cancelled). Checks that nothing is written outside ExtractDir.
#include "studio/packaging/uu/uudecode.h"

#include "tests/fuzz/fuzzsupport.h"

#include <sys/stat.h>

using namespace hb::fuzz;
using hb::packaging::TUUDecode;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PrivateFolder folder;
    const std::string in = folder.write("in.uue", data, size);
    const std::string out = folder.path() + "/out";
    if (::mkdir(out.c_str(), 0700) != 0)
        fail("cannot create the destination");

    TUUDecode decoder;
    decoder.setArchiveFile(QString::fromStdString(in));
    decoder.setArcType(hb::packaging::atUUE);
    decoder.setExtractDir(QString::fromStdString(out));
    decoder.OnNextVolume = [](TUUDecode *, QString &, QString &, const QString &, bool &cancel) {
        cancel = true;
    };
    decoder.Extract();

    if (folderNames(folder.path()) != std::vector<std::string>{"in.uue", "out"})
        fail("the decoder wrote beside its destination");
    return 0;
}
