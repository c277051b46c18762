// SPDX-License-Identifier: GPL-3.0-or-later
#include "shellext/host/shellstore.h"

#include "platform/registry.h"

#include <sys/stat.h>

namespace hb::shellext {

using platform::Hive;
using platform::KeyAccess;
using platform::RegistryKey;

namespace {

// An empty string stands alike for a missing key, an unreadable value and an empty value.
QString defaultValue(Hive hive, const QString &key)
{
    const auto k = RegistryKey::open(hive, key, KeyAccess::Read);
    QString value;
    if (!k || !k->readString({}, &value))
        return {};
    return value;
}

QString findExtensionsKey()
{
    return QStringLiteral(
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FindExtensions\\Static");
}

// A folder is a mount point when it is "/" or lies on another device than its parent.
bool isMountPoint(const QByteArray &path, const struct stat &st)
{
    struct stat parent
    {
    };
    // For "/" this gives "/..", which is "/" itself, so the same inode marks the root. A path
    // ending in '/' gets no second one.
    const QByteArray up = path + (path.endsWith('/') ? QByteArray("..") : QByteArray("/.."));
    // A parent that cannot be read makes the folder an ordinary one.
    if (::stat(up.constData(), &parent) != 0)
        return false;
    return parent.st_dev != st.st_dev || parent.st_ino == st.st_ino;
}

bool sameClass(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QString serverLibraryName(const QString &clsid)
{
    const QString value = defaultValue(Hive::ClassesRoot, QStringLiteral("CLSID\\") + clsid +
                                                              QStringLiteral("\\InProcServer32"));
    // Only the file name counts: libraries load from the host's own folder, never from a path the
    // store names.
    const QString name = value.mid(value.lastIndexOf(QLatin1Char('/')) + 1);
    // These would name the folder itself or its parent, so they count as unregistered.
    if (name == QStringLiteral(".") || name == QStringLiteral(".."))
        return {};
    return name;
}

QStringList shellTypesOf(const QByteArray &path)
{
    struct stat st
    {
    };
    // A folder has exactly one type, Drives or Folder, and never the catch-all "*". A path that
    // cannot be read is treated as a file.
    if (::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return {isMountPoint(path, st) ? QStringLiteral("Drives") : QStringLiteral("Folder")};
    QStringList types;
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    const qsizetype dot = name.lastIndexOf('.');
    if (dot >= 0) {
        // Extensions are ASCII in practice; one that is not simply has no class.
        const QString extension = QString::fromUtf8(name.mid(dot));
        const QString fileClass = defaultValue(Hive::ClassesRoot, extension);
        // A class name holding a backslash is ignored, since it would reach into another key path
        // when joined.
        if (!fileClass.isEmpty() && !fileClass.contains(QLatin1Char('\\')))
            types.append(fileClass);
    }
    // The catch-all comes last, so a type's own handlers are found first.
    types.append(QStringLiteral("*"));
    return types;
}

QStringList contextMenuHandlers(const QString &type)
{
    const QString base = type + QStringLiteral("\\shellex\\ContextMenuHandlers");
    const auto key = RegistryKey::open(Hive::ClassesRoot, base, KeyAccess::Read);
    if (!key)
        return {};
    QStringList classes;
    for (const QString &handler : key->subKeyNames()) {
        QString clsid = defaultValue(Hive::ClassesRoot, base + QLatin1Char('\\') + handler);
        if (clsid.isEmpty())
            clsid = handler; // a handler may be named by its class identifier
        classes.append(clsid);
    }
    return classes;
}

// The offer is the intersection over all items, compared ignoring case and kept in the first
// item's order. For items offering {A,B} and {B,C}, only B remains. The loop stops early once
// nothing is left.
QStringList offeredClasses(const QList<QByteArray> &selection)
{
    if (selection.isEmpty())
        return {};
    // An item's handlers over all its types, each class once even when several types name it.
    auto handlersOf = [](const QByteArray &item) {
        QStringList all;
        for (const QString &type : shellTypesOf(item))
            for (const QString &clsid : contextMenuHandlers(type))
                if (!all.contains(clsid, Qt::CaseInsensitive))
                    all.append(clsid);
        return all;
    };
    QStringList offered = handlersOf(selection.first());
    for (qsizetype i = 1; i < selection.size() && !offered.isEmpty(); ++i) {
        const QStringList handlers = handlersOf(selection.at(i));
        offered.removeIf(
            [&](const QString &clsid) { return !handlers.contains(clsid, Qt::CaseInsensitive); });
    }
    return offered;
}

QString dropHandlerOf(const QByteArray &file)
{
    // The first type with a drop handler wins, so the extension's class comes before "*"; a folder
    // never reaches the catch-all.
    for (const QString &type : shellTypesOf(file)) {
        const QString clsid =
            defaultValue(Hive::ClassesRoot, type + QStringLiteral("\\shellex\\DropHandler"));
        if (!clsid.isEmpty())
            return clsid;
    }
    return {};
}

// Find extensions are matched by each subkey's default value, not by the subkey's name, ignoring
// case.
bool isFindExtension(const QString &clsid)
{
    const auto key = RegistryKey::open(Hive::LocalMachine, findExtensionsKey(), KeyAccess::Read);
    if (!key)
        return false;
    for (const QString &name : key->subKeyNames())
        if (sameClass(
                defaultValue(Hive::LocalMachine, findExtensionsKey() + QLatin1Char('\\') + name),
                clsid))
            return true;
    return false;
}

} // namespace hb::shellext
