// SPDX-License-Identifier: GPL-3.0-or-later
// Taking the registration back when a user's installation is removed: the registry keys the
// registration's rows wrote (the zip file type, the extension classes and their handler keys, the
// Find-menu entry, the product key), with every parent key they leave empty and a hive left empty
// as a whole; the Studio's desktop entry; and the Studio's entry name in the zip lines of the
// user's mimeapps.list. Whatever else those files hold stays as it was.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace hb::common {

// Removes the registration. Returns a text for each part that could not be removed (empty when
// everything went).
QStringList removeRegistration();

// The mimeapps.list text without entryName in the lines of the given MIME types (in any
// section): a line left without an application is dropped, a "[Default Applications]" section
// left without a line goes with the blank line before it; every other line keeps its bytes.
QByteArray withoutDefaultApplication(const QByteArray &mimeapps, const QString &entryName,
                                     const QStringList &mimeTypes);

} // namespace hb::common
