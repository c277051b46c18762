// SPDX-License-Identifier: GPL-3.0-or-later
// The zip-library message handler of the main window's reader and writer: every message but the
// per-item message 13 gets the title "Orvanta Harbix", and the library's brand word with the
// character after it is taken out of the text; the library then shows its box.
#pragma once

#include <QString>

namespace hb::studio {

// Matches TUnzipFile::OnMessageCallback; always returns 0 (the box is shown by the component).
int mainWindowZipMessage(int number, int boxType, qint64 param1, qint64 param2, QString &text,
                         QString &title, int &result);

} // namespace hb::studio
