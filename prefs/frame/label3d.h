// SPDX-License-Identifier: GPL-3.0-or-later
// A three-dimensional label: the text drawn raised, with a light edge above and a dark one below.
// Disabled, it shows in the greys of the face, the way the editors' "Orvanta" mark looks.
#pragma once

#include <QLabel>

namespace hb::prefs {

class Label3D : public QLabel
{
    Q_OBJECT
public:
    explicit Label3D(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace hb::prefs
