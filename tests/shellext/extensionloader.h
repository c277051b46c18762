// SPDX-License-Identifier: GPL-3.0-or-later
// Loads an extension library in the test process as the shell does, and makes its objects.
#pragma once

#include "shellext/frame/shellabi.h"

#include <QFile>
#include <QList>
#include <QString>

#include <dlfcn.h>

#include <utility>

namespace hb::test {

using namespace hb::shellext;

class LoadedLibrary
{
public:
    explicit LoadedLibrary(const QString &path)
        : m_handle(::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL))
    {
    }
    ~LoadedLibrary()
    {
        if (m_handle)
            ::dlclose(m_handle);
    }
    LoadedLibrary(const LoadedLibrary &) = delete;
    LoadedLibrary &operator=(const LoadedLibrary &) = delete;
    bool isLoaded() const { return m_handle != nullptr; }
    template <typename Fn> Fn entry(const char *name) const
    {
        return m_handle ? reinterpret_cast<Fn>(::dlsym(m_handle, name)) : nullptr;
    }
    HResult canUnloadNow() const { return entry<DllCanUnloadNowFn>("DllCanUnloadNow")(); }

    // A new instance of clsid asked for interface iid (null when any step fails, *result why).
    template <typename T>
    T *create(const Guid &clsid, const Guid &iid, HResult *result = nullptr) const
    {
        HResult r = E_Fail;
        void *factory = nullptr;
        void *object = nullptr;
        if (auto get = entry<DllGetClassObjectFn>("DllGetClassObject")) {
            r = get(&clsid, &IID_IClassFactory, &factory);
            if (succeeded(r)) {
                r = static_cast<IClassFactory *>(factory)->CreateInstance(nullptr, iid, &object);
                static_cast<IClassFactory *>(factory)->Release();
            }
        }
        if (result)
            *result = r;
        return succeeded(r) ? static_cast<T *>(object) : nullptr;
    }

private:
    void *m_handle;
};

// The shell's menu in a test: the entries inserted, with their positions and command numbers.
class RecordingMenu final : public IMenu
{
public:
    struct Entry
    {
        std::uint32_t position;
        std::uint32_t command;
        QString text;
    };
    bool InsertItem(std::uint32_t position, std::uint32_t command, const char *text) override
    {
        entries.append({position, command, QString::fromUtf8(text)});
        return true;
    }
    QList<Entry> entries;
};

} // namespace hb::test
