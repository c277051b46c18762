// SPDX-License-Identifier: GPL-3.0-or-later
#include "shellext/frame/server.h"

#include "shellext/frame/guidtext.h"
#include "platform/registry.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace hb::shellext {

using platform::Hive;
using platform::RegistryKey;

// A function-local static, created on first use, with initialization the language makes
// thread-safe.
std::atomic<long> &liveObjects()
{
    static std::atomic<long> count{0};
    return count;
}

std::atomic<long> &serverLocks()
{
    static std::atomic<long> count{0};
    return count;
}

HResult canUnloadNow()
{
    // Both counts must be zero at the moment of each load for the library to be unloadable.
    return liveObjects().load() == 0 && serverLocks().load() == 0 ? S_Ok : S_False;
}

HResult ClassFactory::QueryInterface(const Guid &iid, void **object)
{
    if (!object)
        return E_Pointer;
    // handOut stores the pointer and adds the caller's reference.
    if (iid == IID_IUnknown || iid == IID_IClassFactory)
        return handOut(static_cast<IClassFactory *>(this), object);
    *object = nullptr;
    return E_NoInterface;
}

std::uint32_t ClassFactory::AddRef()
{
    return ++m_references;
}

std::uint32_t ClassFactory::Release()
{
    const std::uint32_t left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

HResult ClassFactory::CreateInstance(IUnknown *outer, const Guid &iid, void **object)
{
    if (!object)
        return E_Pointer;
    *object = nullptr;
    if (outer)
        return Class_E_NoAggregation;
    // The instance starts with one reference. QueryInterface adds the caller's, and the Release
    // below drops the creation reference, so a failed QueryInterface destroys the instance.
    IUnknown *instance = m_create();
    if (!instance)
        return E_OutOfMemory;
    const HResult r = instance->QueryInterface(iid, object);
    instance->Release(); // the caller's reference, if any, is the one QueryInterface added
    return r;
}

HResult ClassFactory::LockServer(int lock)
{
    // A nonzero lock adds one server lock and zero removes one. Either way, canUnloadNow sees the
    // change.
    if (lock)
        ++serverLocks();
    else
        --serverLocks();
    return S_Ok;
}

HResult getClassObject(const Guid *requested, const Guid *iid, void **object, const Guid &served,
                       ClassFactory::Create create)
{
    if (!object)
        return E_Pointer;
    *object = nullptr;
    // Only the one served class is available. A null requested class or interface pointer is
    // refused the same way.
    if (!requested || !iid || !(*requested == served))
        return Class_E_ClassNotAvailable;
    auto *factory = new (std::nothrow) ClassFactory(std::move(create));
    if (!factory)
        return E_OutOfMemory;
    // Same pattern as CreateInstance: the creation reference is dropped after QueryInterface, so
    // the caller holds the only one, or the factory is destroyed on failure.
    const HResult r = factory->QueryInterface(*iid, object);
    factory->Release();
    return r;
}

QString libraryPathOf(const void *address)
{
    Dl_info info{};
    // dladdr names the shared object containing address. canonicalFilePath resolves links and
    // gives empty text if the file is gone.
    if (!::dladdr(address, &info) || !info.dli_fname)
        return {};
    return QFileInfo(QFile::decodeName(info.dli_fname)).canonicalFilePath();
}

namespace {
QString classKey(const Guid &clsid)
{
    return QStringLiteral("CLSID\\") + guidText(clsid);
}
} // namespace

HResult registerServer(const Guid &clsid, const QString &description, const QString &libraryPath)
{
    // An unknown library path is refused before any key is written.
    if (libraryPath.isEmpty())
        return E_Fail;
    auto key = RegistryKey::create(Hive::ClassesRoot, classKey(clsid));
    if (!key || !key->writeString({}, description))
        return E_Fail;
    auto server = RegistryKey::create(Hive::ClassesRoot,
                                      classKey(clsid) + QStringLiteral("\\InprocServer32"));
    if (!server || !server->writeString({}, libraryPath))
        return E_Fail;
    return S_Ok;
}

HResult unregisterServer(const Guid &clsid)
{
    auto root =
        RegistryKey::open(Hive::ClassesRoot, QStringLiteral("CLSID"), platform::KeyAccess::Full);
    if (!root)
        return E_Fail;
    const QString id = guidText(clsid);
    // InprocServer32 is deleted before its parent class key. If that first deletion fails, the
    // class key is not tried, and either failure gives E_Fail.
    if (!root->deleteSubKey(id + QStringLiteral("\\InprocServer32")) || !root->deleteSubKey(id))
        return E_Fail;
    return S_Ok;
}

} // namespace hb::shellext
