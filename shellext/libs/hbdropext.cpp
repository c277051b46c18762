// SPDX-License-Identifier: GPL-3.0-or-later
// libhbdropext.so: makes a zip file a drop target. Files dropped onto it start the quick compress
// dialog in drop mode ("$", the zip, the paths); the shell is told the drop moved nothing.
#include "shellext/frame/droplist.h"
#include "shellext/frame/launch.h"
#include "shellext/frame/server.h"
#include "platform/filenames.h"
#include "platform/messagebox.h"
#include "platform/process.h"

#include <cstdlib>
#include <cstring>

namespace {

using namespace hb::shellext;

// Class identifier of this drop handler; GetClassID hands it out and the export macro at the end
// registers it.
constexpr Guid kClass{0xB3DF3351, 0x4F87, 0x11D2, {0xB8, 0xCE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};

// The shell calls Load with the zip that is the drop target, then the drag methods. Drop reads the
// dropped paths and launches the quick compress program with that zip. One object serves both
// interfaces through a single reference count.
class DropHandler final : public IPersistFile, public IDropTarget
{
public:
    HResult QueryInterface(const Guid &iid, void **object) override
    {
        if (!object)
            return E_Pointer;
        // IUnknown is answered through the IPersistFile base, so every query for it yields the
        // same pointer.
        if (iid == IID_IUnknown || iid == IID_IPersistFile)
            return handOut(static_cast<IPersistFile *>(this), object);
        if (iid == IID_IDropTarget)
            return handOut(static_cast<IDropTarget *>(this), object);
        *object = nullptr;
        return E_NoInterface;
    }
    std::uint32_t AddRef() override { return ++m_references; }
    std::uint32_t Release() override
    {
        // The decremented count is kept in a local because the member can no longer be read after
        // delete this.
        const std::uint32_t left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

    // File persistence: only Load matters, it names the zip dropped onto.
    HResult GetClassID(Guid *clsid) override
    {
        if (clsid)
            *clsid = kClass;
        return S_Ok;
    }
    HResult IsDirty() override { return S_Ok; }
    HResult Load(const char *fileName, std::uint32_t) override
    {
        if (!fileName)
            return E_InvalidArg;
        // The bytes are copied, so the name outlives the caller's buffer. Drop later turns them
        // back into a file name for the command line.
        m_zip = QByteArray(fileName);
        return S_Ok;
    }
    HResult Save(const char *, int) override { return S_Ok; }
    HResult SaveCompleted(const char *) override { return S_Ok; }
    HResult GetCurFile(char **fileName) override
    {
        if (fileName)
            *fileName = nullptr;
        return S_Ok;
    }

    HResult DragEnter(IDataObject *, std::uint32_t, Point, std::uint32_t *effect) override
    {
        // Copy is offered on entry. DragOver leaves whatever effect the shell passes untouched.
        if (effect)
            *effect = DropEffect_Copy;
        return S_Ok;
    }
    HResult DragOver(std::uint32_t, Point, std::uint32_t *) override { return S_Ok; }
    HResult DragLeave() override { return S_Ok; }

    HResult Drop(IDataObject *data, std::uint32_t, Point, std::uint32_t *effect) override
    {
        if (!data)
            return E_Fail;
        StgMedium medium{};
        // A data object that cannot supply the drop list format makes Drop return that error, and
        // nothing is launched.
        const HResult r = data->GetData(dropListFormat(), &medium);
        if (!succeeded(r))
            return r;
        m_arguments = quotedPaths(dropFiles(medium.global));
        // The paths are already quoted into m_arguments, so the medium is released before the
        // launch.
        releaseStgMedium(&medium);
        // The shell neither moves nor deletes the sources.
        if (effect)
            *effect = DropEffect_None;
        // For a zip /home/a/b.zip with /tmp/x dropped, the line is <root>hbquickpack, " $ ", the
        // zip, a blank and /tmp/x, each part passed through quoteArgument. With no paths, the line
        // ends after the zip.
        const QString line =
            hb::platform::quoteArgument(installationRoot() + QStringLiteral("hbquickpack")) +
            QStringLiteral(" $ ") +
            hb::platform::quoteArgument(hb::platform::fileNameFromBytes(m_zip)) +
            (m_arguments.isEmpty() ? QString() : QLatin1Char(' ') + m_arguments);
        if (!launchCommandLine(line))
            hb::platform::messageBox(
                QStringLiteral("Error launching compression engine. Please re-install Harbel."),
                QStringLiteral("Orvanta Drag and Drop"), hb::platform::MsgIcon::Error);
        // Success is returned even when the launch failed; the message box is then the only sign
        // of it.
        return S_Ok;
    }

private:
    // The destructor is private, so the object ends only through Release reaching zero.
    ~DropHandler() = default;
    LiveObject m_live;
    std::atomic<std::uint32_t> m_references{1};
    QByteArray m_zip;
    QString m_arguments;
};

} // namespace

// The factory hands out a new handler as IPersistFile; std::nothrow makes a failed allocation
// yield null instead of throwing.
HB_SHELL_SERVER_EXPORTS(kClass, QStringLiteral("Orvanta Drop Handler"),
                        static_cast<IPersistFile *>(new (std::nothrow) DropHandler))
