// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/packaging/sfx/packagefactory.h"

#include "platform/pkfactory/include/pkfactory.h"

namespace hb::studio::sfx {

// QByteArray keeps its data zero-terminated, so constData() works as a C string for the library.
// The library's code is returned unchanged.
int TPkctrl::setPkInt(const QByteArray &script, int key, int value)
{
    return SetPkInt(script.constData(), key, value);
}

int TPkctrl::setPkString(const QByteArray &script, int key, const QByteArray &value)
{
    // value is passed the same way, as a zero-terminated byte string.
    return SetPkString(script.constData(), key, value.constData());
}

int TPkctrl::removePkKey(const QByteArray &script, int key)
{
    return RemovePkKey(script.constData(), key);
}

int TPkctrl::createPkPackage(const QByteArray &script, int flags)
{
    return CreatePkPackage(script.constData(), flags);
}

} // namespace hb::studio::sfx
