// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/zipitems.h"

// Name "a" then tree "" packs as kind,'a',0, kind,0, then the closing 0; an empty list packs as a
// single 0.
bool packZipItems(const TZipItems &items, QByteArray *packed)
{
    packed->clear();
    for (const TZipItem &item : items) {
        if (item.bytes.contains('\0'))
            return false;
        packed->append(item.kind);
        packed->append(item.bytes);
        packed->append('\0');
    }
    packed->append('\0');
    return true;
}
