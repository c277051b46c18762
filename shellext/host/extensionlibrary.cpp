// SPDX-License-Identifier: GPL-3.0-or-later
#include "shellext/host/extensionlibrary.h"

#include "platform/filenames.h"

#include <dlfcn.h>

namespace hb::shellext {

ExtensionLibrary::ExtensionLibrary(const QString &folder, const QString &fileName)
    : m_fileName(fileName)
{
    // Only a bare file name is accepted, so the library can come only from folder itself. folder
    // is joined as given and needs its own trailing '/'.
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/'))) {
        m_error = QStringLiteral("not a library name");
        return;
    }
    const QByteArray path = platform::fileNameBytes(QString(folder + fileName));
    // RTLD_NOW makes an unresolved symbol fail here, with dlerror as the reason, instead of at a
    // later call. RTLD_LOCAL keeps the library's symbols from serving later loads.
    m_handle = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        m_error = QString::fromLocal8Bit(::dlerror());
}

ExtensionLibrary::~ExtensionLibrary()
{
    if (!m_handle)
        return;
    auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(m_handle, "DllCanUnloadNow"));
    // A library without DllCanUnloadNow is always closed. One that answers anything but S_Ok stays
    // loaded until the process ends.
    if (!canUnload || canUnload() == S_Ok)
        ::dlclose(m_handle);
}

void *ExtensionLibrary::symbol(const char *name)
{
    if (!m_handle)
        return nullptr;
    void *s = ::dlsym(m_handle, name);
    // A failed lookup overwrites error(); a successful one leaves an earlier message in place.
    if (!s)
        m_error = QStringLiteral("it has no entry \"") + QLatin1String(name) + QLatin1Char('"');
    return s;
}

IClassFactory *ExtensionLibrary::classObject(const Guid &clsid, HResult *result)
{
    auto get = reinterpret_cast<DllGetClassObjectFn>(symbol("DllGetClassObject"));
    // A missing DllGetClassObject is reported to the caller as E_Fail.
    if (!get) {
        *result = E_Fail;
        return nullptr;
    }
    void *object = nullptr;
    *result = get(&clsid, &IID_IClassFactory, &object);
    return succeeded(*result) ? static_cast<IClassFactory *>(object) : nullptr;
}

} // namespace hb::shellext
