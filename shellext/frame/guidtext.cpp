// SPDX-License-Identifier: GPL-3.0-or-later
#include "shellext/frame/guidtext.h"

namespace hb::shellext {

namespace {

// value as at least digits upper-case hexadecimal digits, zero-padded; (0xAB, 4) gives "00AB".
QString hex(quint64 value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString guidText(const Guid &g)
{
    QString tail;
    // data4 bytes 2 to 7 make the last group of 12 digits; bytes 0 and 1 make the fourth group.
    for (int i = 2; i < 8; ++i)
        tail += hex(g.data4[i], 2);
    return QLatin1Char('{') + hex(g.data1, 8) + QLatin1Char('-') + hex(g.data2, 4) +
           QLatin1Char('-') + hex(g.data3, 4) + QLatin1Char('-') + hex(g.data4[0], 2) +
           hex(g.data4[1], 2) + QLatin1Char('-') + tail + QLatin1Char('}');
}

std::optional<Guid> parseGuid(const QString &text)
{
    // {8-4-4-4-12}
    if (text.size() != 38 || text.front() != QLatin1Char('{') || text.back() != QLatin1Char('}'))
        return std::nullopt;
    // The dash positions in the 38-character form "{8-4-4-4-12}".
    const int dashes[] = {9, 14, 19, 24};
    for (int d : dashes)
        if (text.at(d) != QLatin1Char('-'))
            return std::nullopt;
    // Each character is first checked to be an ASCII hex digit, and non-ASCII characters map to
    // 'x', which fails. Only then is the field converted.
    auto number = [&](int from, int length, quint64 *value) {
        for (int i = from; i < from + length; ++i)
            if (!isxdigit(text.at(i).unicode() < 128 ? text.at(i).toLatin1() : 'x'))
                return false;
        bool ok = false;
        *value = text.mid(from, length).toULongLong(&ok, 16);
        return ok;
    };
    Guid g{};
    quint64 v = 0;
    if (!number(1, 8, &v))
        return std::nullopt;
    g.data1 = quint32(v);
    if (!number(10, 4, &v))
        return std::nullopt;
    g.data2 = quint16(v);
    if (!number(15, 4, &v))
        return std::nullopt;
    g.data3 = quint16(v);
    // The start of each data4 byte: two per position, skipping the dash at 24.
    const int bytes[] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!number(bytes[i], 2, &v))
            return std::nullopt;
        g.data4[i] = quint8(v);
    }
    return g;
}

} // namespace hb::shellext
