// SPDX-License-Identifier: GPL-3.0-or-later
// What every extension library's server shares: the count of live objects and of server locks
// (one per library: this code is linked into each library with hidden symbols), the class object,
// and self-registration in the classes hive.
#pragma once

#include "shellext/frame/shellabi.h"

#include <QString>

#include <atomic>
#include <functional>

namespace hb::shellext {

// The library's live objects (instances and class objects); changed atomically, as the shell may
// make and release objects on several threads.
std::atomic<long> &liveObjects();
std::atomic<long> &serverLocks();

// Counts one live object for its lifetime: a member of every object the library hands out.
class LiveObject
{
public:
    LiveObject() { ++liveObjects(); }
    ~LiveObject() { --liveObjects(); }
    LiveObject(const LiveObject &) = delete;
    LiveObject &operator=(const LiveObject &) = delete;
};

// DllCanUnloadNow: S_Ok when no object lives and no class object is locked, else S_False.
HResult canUnloadNow();

// The class object of a library: makes a new instance for every request. create() returns a new
// instance holding one reference, or null when memory runs out.
class ClassFactory final : public IClassFactory
{
public:
    using Create = std::function<IUnknown *()>;
    explicit ClassFactory(Create create) : m_create(std::move(create)) {}

    HResult QueryInterface(const Guid &iid, void **object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    HResult CreateInstance(IUnknown *outer, const Guid &iid, void **object) override;
    HResult LockServer(int lock) override;

private:
    ~ClassFactory() = default;
    LiveObject m_live;
    std::atomic<std::uint32_t> m_references{1};
    Create m_create;
};

// DllGetClassObject for a library serving one class.
HResult getClassObject(const Guid *requested, const Guid *iid, void **object, const Guid &served,
                       ClassFactory::Create create);

// The full path of the library holding address (dladdr, links resolved); empty when unknown.
QString libraryPathOf(const void *address);

// DllRegisterServer: "CLSID\{id}" with the description as default value and its subkey
// "InprocServer32" with the library's full path. DllUnregisterServer deletes the two keys.
// S_Ok, or E_Fail when anything fails.
HResult registerServer(const Guid &clsid, const QString &description, const QString &libraryPath);
HResult unregisterServer(const Guid &clsid);

// The COM rule for QueryInterface on a pointer the caller gives: null output is E_Pointer.
template <typename Interface> HResult handOut(Interface *self, void **object)
{
    *object = self;
    self->AddRef();
    return S_Ok;
}

} // namespace hb::shellext

// The four exports of a library serving one class; Create makes an instance (IUnknown *, one
// reference).
#define HB_SHELL_SERVER_EXPORTS(clsidValue, descriptionText, createExpression)                     \
    extern "C" __attribute__((visibility("default"))) hb::shellext::HResult DllGetClassObject(     \
        const hb::shellext::Guid *clsid, const hb::shellext::Guid *iid, void **object)             \
    {                                                                                              \
        return hb::shellext::getClassObject(                                                       \
            clsid, iid, object, clsidValue,                                                        \
            []() -> hb::shellext::IUnknown * { return createExpression; });                        \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"))) hb::shellext::HResult DllCanUnloadNow()      \
    {                                                                                              \
        return hb::shellext::canUnloadNow();                                                       \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"))) hb::shellext::HResult DllRegisterServer()    \
    {                                                                                              \
        return hb::shellext::registerServer(                                                       \
            clsidValue, descriptionText,                                                           \
            hb::shellext::libraryPathOf(reinterpret_cast<const void *>(&DllCanUnloadNow)));        \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"))) hb::shellext::HResult DllUnregisterServer()  \
    {                                                                                              \
        return hb::shellext::unregisterServer(clsidValue);                                         \
    }
