// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/wizardviews/shellsort.h"

namespace hb::studio {

namespace {

QString upperAscii(const QString &text)
{
    QString out = text;
    // Only a to z change, by 32 in code ('a' 97 becomes 'A' 65); accented and other letters stay
    // as they are.
    for (QChar &c : out)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return out;
}

QString extension(const QString &upper)
{
    // The last dot decides: "DATA.TAR.GZ" gives ".GZ"; a name without a dot gives an empty
    // extension, which sorts before every other.
    const qsizetype dot = upper.lastIndexOf(u'.');
    return dot < 0 ? QString() : upper.mid(dot);
}

int compareCodes(const QString &a, const QString &b)
{
    return QStringView(a).compare(QStringView(b), Qt::CaseSensitive);
}

} // namespace

bool shellEntryLess(int sortKey, const ShellEntry &a, const ShellEntry &b)
{
    if (a.folder != b.folder)
        return a.folder;
    switch (sortKey) {
    case 2: {
        const QString ua = upperAscii(a.name);
        const QString ub = upperAscii(b.name);
        const int byType = compareCodes(extension(ua), extension(ub));
        return byType != 0 ? byType < 0 : compareCodes(ua, ub) < 0;
    }
    case 3:
        // Two folders reach here only together, so both orders give false and they stay equal.
        return !a.folder && a.size < b.size;
    case 4:
        return a.modified < b.modified;
    default:
        return compareCodes(upperAscii(a.name), upperAscii(b.name)) < 0;
    }
}

} // namespace hb::studio
