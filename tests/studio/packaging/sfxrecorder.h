// SPDX-License-Identifier: GPL-3.0-or-later
// A package factory that records the builder's calls ("I 0=0", "S 100=<path>", "R 70400",
// "C"), answers each with a code a test gives, and may run a hook when the build is asked for.
#pragma once

#include "studio/packaging/sfx/packagefactory.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>

namespace hb::sfxtest {

class RecordingFactory : public studio::sfx::PackageFactory
{
public:
    QStringList calls;
    QByteArray script;              // the script every call named (the first one)
    QHash<QString, int> failures;   // "I 700" / "S 703" / "R 70400" / "C" -> code
    QHash<int, QByteArray> strings; // the last string set for each key
    std::function<int()> onCreate;  // the build; 0 when not set

    int setPkInt(const QByteArray &s, int key, int value) override
    {
        return note(s, QStringLiteral("I %1").arg(key), QStringLiteral("=%1").arg(value));
    }
    int setPkString(const QByteArray &s, int key, const QByteArray &value) override
    {
        strings[key] = value;
        return note(s, QStringLiteral("S %1").arg(key), QString());
    }
    int removePkKey(const QByteArray &s, int key) override
    {
        return note(s, QStringLiteral("R %1").arg(key), QString());
    }
    int createPkPackage(const QByteArray &s, int flags) override
    {
        const int failed = note(s, QStringLiteral("C"), QString());
        if (failed || flags != 0)
            return failed ? failed : 8;
        return onCreate ? onCreate() : 0;
    }

private:
    int note(const QByteArray &s, const QString &call, const QString &value)
    {
        if (script.isEmpty())
            script = s;
        calls << call + value;
        return failures.value(call, 0);
    }
};

// The wizard makes a factory for each build; this one forwards every call to a recorder that
// outlives the builds, where a test or a screenshot program looks.
class ForwardingFactory : public studio::sfx::PackageFactory
{
public:
    explicit ForwardingFactory(RecordingFactory *to) : m_to(to) {}
    int setPkInt(const QByteArray &s, int k, int v) override { return m_to->setPkInt(s, k, v); }
    int setPkString(const QByteArray &s, int k, const QByteArray &v) override
    {
        return m_to->setPkString(s, k, v);
    }
    int removePkKey(const QByteArray &s, int k) override { return m_to->removePkKey(s, k); }
    int createPkPackage(const QByteArray &s, int f) override { return m_to->createPkPackage(s, f); }

private:
    RecordingFactory *m_to;
};

inline std::function<std::unique_ptr<studio::sfx::PackageFactory>()>
forwardingMaker(RecordingFactory *to)
{
    return [to] { return std::make_unique<ForwardingFactory>(to); };
}

} // namespace hb::sfxtest
