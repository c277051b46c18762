// SPDX-License-Identifier: GPL-3.0-or-later
// The display texts of zip entries and zip files: size, ratio, CRC, attributes, type, dates.
//
// Sizes are 64-bit here. Where the values fit the 32-bit formulas the texts are theirs exactly;
// beyond that the same formulas are computed in 64 bits (a size text stays digits followed by
// "KB", so that sorting by size keeps working).
#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

namespace hb::studio {

// S div 1024 + 1, then "KB" (a 0-byte file shows 1KB).
QString sizeText(quint64 size);
// The number the size column sorts by: S div 1024 + 1.
quint64 sizeKb(quint64 size);
// (S + 1) * 10 div (C + 1) in tenths.
quint64 ratioTenths(quint64 size, quint64 packed);
// Tenths as "r div 10" "." "r mod 10" ":1", e.g. 3.4:1.
QString ratioText(quint64 tenths);
// 8 upper-case hexadecimal digits.
QString crcText(quint32 crc);
// "R" 1, "H" 2, "S" 4, "V" 8, "D" 16, "A" 32, in this order, then "E" for an encrypted entry.
QString attributeText(unsigned attributes, bool encrypted);
// The file name part of an entry name: after the last "/" (":" is an ordinary character).
QString entryFileName(const QString &entryName);
// The folder part of an entry name: up to and including the last "/"; empty without one.
QString entryFolderPath(const QString &entryName);
// The extension of a name with its dot ("" without one), as the type column uses it.
QString extensionOf(const QString &name);
// A file-system path's name (after the last "/").
QString fileNameOfPath(const QString &path);

// "The system's short date format and long time format" without the time zone.
QString shortDateLongTime(const QDateTime &when);

// Type names per extension: the MIME type's comment, or "XYZ File" / "File" for the generic type.
// Cached per extension (without regard to case). Used on the user-interface thread only.
class TypeNameCache
{
public:
    QString typeOf(const QString &fileName);
    // The uncached answer, for tests.
    static QString lookUp(const QString &extensionWithoutDot);

private:
    QHash<QString, QString> m_cache;
};

} // namespace hb::studio
