// SPDX-License-Identifier: GPL-3.0-or-later
#include "shellext/host/hostsupport.h"

#include "shellext/host/shellstore.h"
#include "platform/filenames.h"
#include "platform/messagebox.h"

namespace hb::shellext::host {

int fail(const QString &text)
{
    platform::messageBox(text, QStringLiteral("Orvanta Harbel"), platform::MsgIcon::Error);
    return 1;
}

QString hresultText(HResult r)
{
    // Formats as eight zero-padded hex digits. For example, "0x8000ffff" becomes "0X8000FFFF"
    // after toUpper. Since hex digits hold no X, the replace only restores the lower-case prefix,
    // giving "0x8000FFFF".
    return QStringLiteral("0x%1")
        .arg(quint32(r), 8, 16, QLatin1Char('0'))
        .toUpper()
        .replace(QStringLiteral("0X"), QStringLiteral("0x"));
}

QList<QByteArray> absolutePaths(const QList<QByteArray> &arguments)
{
    QList<QByteArray> paths;
    // Each argument goes from bytes to a file name, is made absolute and goes back to bytes, so
    // the count and order of arguments are kept.
    for (const QByteArray &a : arguments)
        paths.append(platform::fileNameBytes(
            QString(platform::absoluteFilePath(platform::fileNameFromBytes(a)))));
    return paths;
}

// The arguments after the command: an optional "--" first.
QList<QByteArray> pathArguments(QList<QByteArray> rest)
{
    // Only a leading "--" is dropped; any later one stays as a path.
    if (!rest.isEmpty() && rest.first() == "--")
        rest.removeFirst();
    return rest;
}

Instance makeInstance(const QString &folder, const QString &clsidText, const Guid &clsid)
{
    Instance result;
    // The store is checked before anything loads. An empty name means unregistered, which covers a
    // missing entry and a name of "." or "..".
    const QString name = serverLibraryName(clsidText);
    if (name.isEmpty()) {
        result.problem =
            QStringLiteral("The class ") + clsidText + QStringLiteral(" is not registered.");
        return result;
    }
    // The library is kept in the result. Instance declares it before object, so object is released
    // first and the library cannot unload under a live instance.
    result.library = std::make_unique<ExtensionLibrary>(folder, name);
    if (!result.library->isLoaded()) {
        result.problem = QStringLiteral("The library \"") + name +
                         QStringLiteral("\" of the class ") + clsidText +
                         QStringLiteral(" could not be loaded: ") + result.library->error();
        return result;
    }
    HResult r = S_Ok;
    Ref<IClassFactory> factory(result.library->classObject(clsid, &r));
    // With no factory, r still holds the DllGetClassObject result for the message.
    if (factory)
        r = factory->CreateInstance(nullptr, IID_IUnknown, result.object.out());
    // A success code with a null object still counts as failure.
    if (!succeeded(r) || !result.object)
        result.problem = QStringLiteral("The library \"") + name +
                         QStringLiteral("\" does not serve the class ") + clsidText +
                         QStringLiteral(" (error ") + hresultText(r) + QStringLiteral(").");
    return result;
}

} // namespace hb::shellext::host
