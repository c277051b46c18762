// SPDX-License-Identifier: GPL-3.0-or-later
// The setup programs' picture panel: a sky turning to sea, with the Studio's zip folder riding a
// wave. Drawn at any size.
#pragma once

#include <QWidget>

namespace hb::setup {

class SetupPicture : public QWidget
{
public:
    explicit SetupPicture(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace hb::setup
