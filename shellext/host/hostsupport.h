// SPDX-License-Identifier: GPL-3.0-or-later
// What the host's commands share: its error box, interface references, the paths of a command
// line, and a class of the store made into an instance.
#pragma once

#include "shellext/frame/shellabi.h"
#include "shellext/host/extensionlibrary.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <utility>

namespace hb::shellext::host {

// Shows text in the host's error box; returns the exit code 1.
int fail(const QString &text);

// "0x80004005".
QString hresultText(HResult r);

// One reference to an interface, released at the end of the scope.
template <typename T> class Ref
{
public:
    Ref() = default;
    explicit Ref(T *p) : m_p(p) {}
    ~Ref() { reset(); }
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
    Ref(Ref &&other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    Ref &operator=(Ref &&other) noexcept
    {
        reset();
        m_p = std::exchange(other.m_p, nullptr);
        return *this;
    }
    void reset()
    {
        if (m_p)
            m_p->Release();
        m_p = nullptr;
    }
    T *get() const { return m_p; }
    T *operator->() const { return m_p; }
    void **out()
    {
        reset();
        return reinterpret_cast<void **>(&m_p);
    }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T *m_p = nullptr;
};

// The paths made absolute against the current folder, as bytes.
QList<QByteArray> absolutePaths(const QList<QByteArray> &arguments);

// The arguments after the command: an optional "--" first.
QList<QByteArray> pathArguments(QList<QByteArray> rest);

// A class of the store, loaded: its library and a new instance asked for iid.
struct Instance
{
    std::unique_ptr<ExtensionLibrary> library;
    Ref<IUnknown> object;
    QString problem; // set when it could not be made: the box text
};

// A new instance of the class (asked for IUnknown) from the library the store names, loaded from
// folder; problem says why when it cannot be made.
Instance makeInstance(const QString &folder, const QString &clsidText, const Guid &clsid);

} // namespace hb::shellext::host
