// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/core/entrytexts.h"

#include <QLocale>
#include <QMimeDatabase>

namespace hb::studio {

// The +1 keeps an empty file from showing 0: 0 bytes gives 0 + 1 = 1, 1023 bytes gives 1, and 1024
// bytes gives 2.
quint64 sizeKb(quint64 size)
{
    return size / 1024 + 1;
}

QString sizeText(quint64 size)
{
    return QString::number(sizeKb(size)) + u"KB";
}

// Adding 1 to packed keeps a packed size of 0 from dividing by zero. For example, size 3399 and
// packed 999 give 3400 * 10 / 1000 = 34 tenths, which ratioText writes as "3.4:1".
quint64 ratioTenths(quint64 size, quint64 packed)
{
    // (S + 1) * 10 overflows only above 1.8e18 bytes; saturate rather than wrap.
    const quint64 top = size >= (~quint64(0) - 1) / 10 ? ~quint64(0) : (size + 1) * 10;
    return top / (packed + 1);
}

QString ratioText(quint64 tenths)
{
    // The whole part and a single tenth digit: 34 gives "3", ".", "4", ":1".
    return QString::number(tenths / 10) + u'.' + QString::number(tenths % 10) + u":1";
}

QString crcText(quint32 crc)
{
    // The CRC is padded with zeros to 8 digits, so 0xabc becomes "00000ABC".
    return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0')).toUpper();
}

QString attributeText(unsigned attributes, bool encrypted)
{
    static const char letters[] = {'R', 'H', 'S', 'V', 'D', 'A'};
    QString text;
    // Bit i of attributes picks letters[i], and bits above the sixth are ignored. For example,
    // 0x21 sets bits 0 and 5 and gives "RA".
    for (int bit = 0; bit < 6; ++bit)
        if (attributes & (1u << bit))
            text += QLatin1Char(letters[bit]);
    if (encrypted)
        text += u'E';
    return text;
}

QString entryFileName(const QString &entryName)
{
    // Without a "/", lastIndexOf gives -1 and mid(0) returns the whole name. A name that ends in
    // "/" gives an empty text.
    return entryName.mid(entryName.lastIndexOf(u'/') + 1);
}

QString entryFolderPath(const QString &entryName)
{
    // Without a "/", left(0) gives the empty text, which is the folder of a top-level entry.
    return entryName.left(entryName.lastIndexOf(u'/') + 1);
}

QString extensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // The text from the last dot on, dot included: "a.tar.gz" gives ".gz".
    return dot < 0 ? QString() : name.mid(dot);
}

QString fileNameOfPath(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString shortDateLongTime(const QDateTime &when)
{
    const QLocale locale = QLocale::system();
    // The long time format names the time zone ("t"); the Studio shows the time without it.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // Every 't' in the format is removed, then any space left at the ends is trimmed.
    timeFormat.remove(u't');
    timeFormat = timeFormat.trimmed();
    return locale.toString(when.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(when.time(), timeFormat);
}

QString TypeNameCache::lookUp(const QString &extensionWithoutDot)
{
    if (extensionWithoutDot.isEmpty())
        return QStringLiteral("File");
    // The database is built once, on the first lookup.
    static const QMimeDatabase db;
    // The invented name "x.ext" with MatchExtension makes the answer depend on the name alone,
    // without reading any file.
    const QMimeType type = db.mimeTypeForFile(QStringLiteral("x.") + extensionWithoutDot,
                                              QMimeDatabase::MatchExtension);
    // A default or comment-less type falls back to the upper-cased extension, so "zzq" gives "ZZQ
    // File".
    if (type.isValid() && !type.isDefault() && !type.comment().isEmpty())
        return type.comment();
    return extensionWithoutDot.toUpper() + u" File";
}

QString TypeNameCache::typeOf(const QString &fileName)
{
    // mid(1) drops the dot. A name ending in "." therefore has an empty extension and counts as a
    // plain "File".
    const QString ext = extensionOf(fileName).mid(1);
    if (ext.isEmpty())
        return QStringLiteral("File");
    // The key is lower-cased, so "TXT" and "txt" share one cache entry and the database is asked
    // only once for both.
    const QString key = ext.toLower();
    auto it = m_cache.constFind(key);
    if (it != m_cache.constEnd())
        return *it;
    const QString text = lookUp(ext);
    m_cache.insert(key, text);
    return text;
}

} // namespace hb::studio
