// SPDX-License-Identifier: GPL-3.0-or-later
// The package factory as the builder sees it: the four calls of libpkfactry.so
// (platform/pkfactory/include/pkfactory.h) behind an interface, so that tests can record them.
#pragma once

#include <QByteArray>

namespace hb::studio::sfx {

class PackageFactory
{
public:
    virtual ~PackageFactory() = default;
    // Each returns 0 or the factory's code. Paths and texts are bytes (file names as the file
    // system holds them).
    virtual int setPkInt(const QByteArray &script, int key, int value) = 0;
    virtual int setPkString(const QByteArray &script, int key, const QByteArray &value) = 0;
    virtual int removePkKey(const QByteArray &script, int key) = 0;
    virtual int createPkPackage(const QByteArray &script, int flags) = 0;
};

// TPkctrl: forwards each call to the library, one to one.
class TPkctrl : public PackageFactory
{
public:
    int setPkInt(const QByteArray &script, int key, int value) override;
    int setPkString(const QByteArray &script, int key, const QByteArray &value) override;
    int removePkKey(const QByteArray &script, int key) override;
    int createPkPackage(const QByteArray &script, int flags) override;
};

} // namespace hb::studio::sfx
