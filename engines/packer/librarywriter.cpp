// SPDX-License-Identifier: GPL-3.0-or-later
// The writing component (TZipFile on libhbzip32.so) is not part of the build yet: until it is, the
// engine ends exactly as the component does when the library is missing.
#include "engines/packer/zipwriter.h"

#include "common/zipmessagebox.h"

namespace hb::engines {

std::unique_ptr<ZipWriter> makeLibraryZipWriter()
{
    hb::ziplib::fatalLoadFailure(QStringLiteral("Could not load HBZIP32.DLL!"));
}

} // namespace hb::engines
