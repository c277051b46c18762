// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's writer: the TZipFile component on libhbzip32.so.
#include "engines/packer/zipwriter.h"

#include "common/zipfile.h"

namespace hb::engines {

namespace {

class LibraryZipWriter : public ZipWriter
{
public:
    explicit LibraryZipWriter(const QStringList &libraryFolders)
        : m_zip(libraryFolders.isEmpty() ? TZipFile() : TZipFile(libraryFolders))
    {
    }

    int run(int operation, const ZipWriterProperties &p, const ZipWriterCallbacks &callbacks,
            hb::platform::PauseGate *gate) override
    {
        // Every property is written again on each run, since m_zip persists across calls and would
        // otherwise keep the previous job's values.
        m_zip.lpszZipFile = p.lpszZipFile;
        m_zip.lpszItemList = p.lpszItemList;
        m_zip.exactItems = p.exactItems;
        m_zip.lpszEncryptCode = p.lpszEncryptCode;
        m_zip.lpszStoreSuffixes = p.lpszStoreSuffixes;
        // A negative factor becomes 0 before the unsigned conversion, so -1 gives 0 rather than a
        // huge value.
        m_zip.CompFactor = unsigned(std::max(0, p.CompFactor));
        m_zip.Options = p.Options;
        m_zip.ZipFormats = p.ZipFormats;
        m_zip.wZipSubOptions = p.wZipSubOptions;
        m_zip.wMultiVolControl = p.wMultiVolControl;
        // The gate pointer lets the library's own threads stop at their progress points while
        // paused.
        m_zip.pauseGate = gate;
        m_zip.OnMajorCallback = callbacks.major;
        m_zip.OnMinorCallback = callbacks.minor;
        m_zip.OnMessageCallback = callbacks.message;
        m_zip.Run(operation);
        // The result is read from the component after Run, not returned by it.
        return m_zip.returnCode();
    }

private:
    // Loaded once, when the engine makes its writer: a missing library ends the program there.
    TZipFile m_zip;
};

} // namespace

std::unique_ptr<ZipWriter> makeLibraryZipWriter(const QStringList &libraryFolders)
{
    return std::make_unique<LibraryZipWriter>(libraryFolders);
}

} // namespace hb::engines
