// SPDX-License-Identifier: GPL-3.0-or-later
// What the shell reads from the classes hive to decide which extensions a selection gets: the
// library of a class, the handlers registered for the type of each selected item, the drop handler
// of a file's type, the Find-menu extensions.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace hb::shellext {

// The file-name part of the class's `InProcServer32` value; empty when the class or its value is
// missing, or when the value names no file.
QString serverLibraryName(const QString &clsid);

// The registry types of one item, most specific first: a mount point "Drives", another folder
// "Folder", a file the class of its extension (when registered) and "*".
QStringList shellTypesOf(const QByteArray &path);

// The context-menu handlers registered for a type, in key order (class identifiers as written).
QStringList contextMenuHandlers(const QString &type);

// The classes the shell offers for every item of the selection, in the order of the first item's
// types; none for an empty selection.
QStringList offeredClasses(const QList<QByteArray> &selection);

// The drop handler registered for the type of file; empty when there is none.
QString dropHandlerOf(const QByteArray &file);

// Whether the class is registered as an extension of the Find menu (offered without a selection).
bool isFindExtension(const QString &clsid);

} // namespace hb::shellext
