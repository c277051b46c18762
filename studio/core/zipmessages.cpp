// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/core/zipmessages.h"

namespace hb::studio {

int mainWindowZipMessage(int number, int, qint64, qint64, QString &text, QString &title, int &)
{
    if (number == 13)
        return 0;
    title = QStringLiteral("Orvanta Harbix");
    const qsizetype at = text.indexOf(QLatin1String("ZIPCORE"), 0, Qt::CaseInsensitive);
    if (at >= 0) {
        // The word and the character after it; our library writes "ZIPCORE: ", so the blanks
        // that follow go too and the text starts with its first word.
        text.remove(at, 8);
        while (at < text.size() && text[at] == u' ')
            text.remove(at, 1);
    }
    return 0;
}

} // namespace hb::studio
