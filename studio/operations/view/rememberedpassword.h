// SPDX-License-Identifier: GPL-3.0-or-later
// The remembered password: one text kept from the first use of the password dialog until the
// Studio ends, shared by the view and install tasks. It lives in memory only (never in a file,
// a setting or a log) and is read and written on the user-interface thread only.
#pragma once

#include <QString>

namespace hb::studio {

class RememberedPassword
{
public:
    RememberedPassword() = default;
    ~RememberedPassword() { m_text.fill(u'\0'); }
    RememberedPassword(const RememberedPassword &) = delete;
    RememberedPassword &operator=(const RememberedPassword &) = delete;

    const QString &text() const { return m_text; }
    void set(const QString &text) { m_text = text; }

private:
    QString m_text;
};

} // namespace hb::studio
