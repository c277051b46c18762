// SPDX-License-Identifier: GPL-3.0-or-later
// The settings-file reader: the input read as compression settings and as decompression
// settings. What a read gives, written and read again, must read the same the next time round
// (the editors rewrite the files the engines read).
#include "common/settingsfile.h"

#include "tests/fuzz/fuzzsupport.h"

using namespace hb::fuzz;
using namespace hb::common;

namespace {

template <typename Settings, typename Read, typename Write>
void roundTrip(const PrivateFolder &folder, const QString &path, Read read, Write write)
{
    Settings first;
    if (!read(path, &first, nullptr))
        return;
    const QString again = QString::fromStdString(folder.path() + "/again.hbs");
    Settings second, third;
    if (!write(again, first, nullptr) || !read(again, &second, nullptr))
        fail("settings that were read cannot be written and read back");
    if (!write(again, second, nullptr) || !read(again, &third, nullptr) || !(second == third))
        fail("settings read back differently after a second rewrite");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PrivateFolder folder;
    const QString path = QString::fromStdString(folder.write("in.hbs", data, size));
    roundTrip<CompressionSettings>(folder, path, readCompressionSettings, writeCompressionSettings);
    roundTrip<DecompressionSettings>(folder, path, readDecompressionSettings,
                                     writeDecompressionSettings);
    return 0;
}
