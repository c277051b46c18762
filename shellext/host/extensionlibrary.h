// SPDX-License-Identifier: GPL-3.0-or-later
// An extension library loaded the way the shell loads it: by file name, from the host's own folder
// only, and unloaded when the library says it may be.
#pragma once

#include "shellext/frame/shellabi.h"

#include <QString>

namespace hb::shellext {

class ExtensionLibrary
{
public:
    // Loads folder + fileName; a name holding "/" is refused.
    ExtensionLibrary(const QString &folder, const QString &fileName);
    ~ExtensionLibrary(); // unloads when DllCanUnloadNow agrees
    ExtensionLibrary(const ExtensionLibrary &) = delete;
    ExtensionLibrary &operator=(const ExtensionLibrary &) = delete;

    bool isLoaded() const { return m_handle != nullptr; }
    QString error() const { return m_error; } // why it did not load
    QString fileName() const { return m_fileName; }

    // A symbol of the library; null (and error() says why) when it has none.
    void *symbol(const char *name);

    // DllGetClassObject for the class, asking for the class factory; null when it fails (*result).
    IClassFactory *classObject(const Guid &clsid, HResult *result);

private:
    void *m_handle = nullptr;
    QString m_fileName;
    QString m_error;
};

} // namespace hb::shellext
