// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces the Studio's wizard windows share: their window flags (no border icons), a named
// push button, the large bold step title, showing a window centred on the screen.
#pragma once

#include <QString>
#include <Qt>

class QLabel;
class QPushButton;
class QWidget;

namespace hb::studio {

// A window with a title bar and no border icons (no close, minimise or maximise button).
Qt::WindowFlags wizardWindowFlags();
QPushButton *namedButton(const QString &objectName, const QString &caption, QWidget *parent);
// The step title ("StatusText"): bold and larger than the text around it.
QLabel *titleLabel(const QString &text, QWidget *parent);
// Shows the window, centred on the screen when it was hidden, and brings it to the front.
void showCentred(QWidget *window);

} // namespace hb::studio
